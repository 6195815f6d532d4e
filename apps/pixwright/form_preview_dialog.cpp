/*
 * Runs every preview computation through UpdatePreview, which clears any pending request, creates
 * the preview through MakePreview on its first run, times Compute, and refreshes the right-hand
 * view. RequestPreview only starts a zero-interval single-shot timer. Starting it again while it
 * is active restarts it, so a burst of requests produces one timeout.
 */
#include "apps/pixwright/form_preview_dialog.h"

#include "apps/pixwright/command_runner.h"
#include "apps/pixwright/dialog_buttons.h"
#include "imaging/components/dual_view.h"
#include "imaging/model/image.h"

#include <QHBoxLayout>
#include <QWidget>

TPreviewDialog::TPreviewDialog(QWidget* parent) : QDialog(parent), dualView_(new TzalImageDualView(this)) {
    dualView_->setObjectName(QStringLiteral("DualView"));
    // The view is placed by hand at the origin, with no layout, so each subclass sizes the client
    // area itself through PlaceButtons.
    dualView_->move(0, 0);
    pending_.setSingleShot(true);
    pending_.setInterval(0);
    connect(&pending_, &QTimer::timeout, this, &TPreviewDialog::UpdatePreview);
}

TPreviewDialog::~TPreviewDialog() {
    // The engine forgets the images before they go.
    engine_.SetResultImage(nullptr);
    engine_.SetSourceImage(0, nullptr);
}

// The button row spans the full width and sits 8 pixels above the bottom edge; for example, a
// height of 400 and a row height of 30 give y = 362.
void TPreviewDialog::PlaceButtons(int clientWidth, int clientHeight) {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("ButtonRow"));
    QHBoxLayout* buttons = OkCancelRow(*this, [this] {
        // Pending edits are computed before accept, so the accepted preview reflects the last
        // value entered.
        FlushPreview();
        accept();
    });
    buttons->setContentsMargins(8, 0, 8, 0);
    row->setLayout(buttons);
    const int height = row->sizeHint().height();
    row->setGeometry(0, clientHeight - height - 8, clientWidth, height);
    setFixedSize(clientWidth, clientHeight);
}

void TPreviewDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    UpdatePreview();
}

void TPreviewDialog::RequestPreview() { pending_.start(); }

void TPreviewDialog::FlushPreview() {
    if (pending_.isActive()) UpdatePreview();
}

void TPreviewDialog::UpdatePreview() {
    // Stopping the timer first means a direct call absorbs any pending request instead of
    // computing twice.
    pending_.stop();
    TzalImage* source = engine_.SourceImage(0);
    if (!source || source->Empty()) return;
    if (!preview_) {
        preview_ = MakePreview(*source);
        engine_.SetResultImage(preview_.get());
        dualView_->SetResultImage(preview_.get());
    }
    startCount_ = CounterNs();
    Compute();
    stopCount_ = CounterNs();
    dualView_->UpdateResultView();
    Computed();
}

std::unique_ptr<TzalImage> TPreviewDialog::TakeResultImage() {
    // The flush ensures the handed-over image includes the latest edit; the engine is then
    // detached from it.
    FlushPreview();
    engine_.SetResultImage(nullptr);
    return std::move(preview_);
}

void TPreviewDialog::reject() {
    // Without stopping the timer, a pending timeout could recompute after reject and allocate a
    // new preview.
    pending_.stop();
    engine_.SetResultImage(nullptr);
    preview_.reset();
    QDialog::reject();
}
