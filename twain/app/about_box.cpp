/*
 * A fixed-size about dialog. The constructor puts the product name, version and notice labels and
 * a painted logo on a bevelled panel, with an OK button below that closes it as accepted. On the
 * first show, showEvent adds three link labels under the notice, grows the panel, moves the button
 * down and raises the fixed height. Every show centres the dialog on the primary screen's
 * available area.
 */
#include "twain/app/about_box.h"

#include "imaging/components/controls/about_look.h"
#include "imaging/components/controls/bevel_panel.h"
#include "twain/app/link_settings.h"
#include "twain/app/url_label.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>

namespace {

using components::ArialPixels;
using components::SetTextColor;

// The width is shared by the constructor's fixed size and the larger one in showEvent, so adding
// the links only makes the box taller.
constexpr int kClientWidth = 336;
const QColor& kNavy = components::kAboutNavy;

}  // namespace

TzalAboutBox::TzalAboutBox(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("zalAboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setFont(ArialPixels(11));
    SetTextColor(this, Qt::black);

    // The labels and the logo are children of the panel, so their geometries are in panel
    // coordinates.
    panel_ = components::MakeAboutPanel(this, "Panel");
    panel_->setGeometry(8, 8, 321, 129);

    QLabel* name = PanelLabel("ProductName", QStringLiteral("Scanorion for Delphi "), {24, 16, 190, 19});
    name->setFont(ArialPixels(16, true));
    PanelLabel("Version", QStringLiteral("Version 2.5"), {69, 44, 100, 14});
    // At 104 pixels wide with word wrap, the 28-pixel height gives the notice room for two lines.
    QLabel* notice = PanelLabel("Copyright", QStringLiteral("\u00A9 Veltrane. All rights reserved."), {67, 68, 104, 28});
    notice->setWordWrap(true);

    auto* logo = new QLabel(panel_);
    logo->setObjectName(QStringLiteral("Image1"));
    logo->setGeometry(223, 1, 96, 96);
    logo->setPixmap(Logo());

    okButton_ = new QPushButton(QStringLiteral("&Ok"), this);
    okButton_->setObjectName(QStringLiteral("OkButton"));
    okButton_->setDefault(true);
    okButton_->setGeometry(131, 144, 73, 24);
    connect(okButton_, &QPushButton::clicked, this, &TzalAboutBox::OKButtonClick);

    // This is the height before the links exist. showEvent raises it to 216.
    setFixedSize(kClientWidth, 176);
}

QLabel* TzalAboutBox::PanelLabel(const char* name, const QString& caption, const QRect& geometry) {
    return components::AboutLabel(panel_, name, caption, geometry);
}

void TzalAboutBox::showEvent(QShowEvent* event) {
    // The links are made when the box is shown, so each showing asks the
    // desktop afresh; the box is shown once.
    if (links_.isEmpty()) {
        // The tops 100, 120 and 140 stack the links under the notice. The panel grows to 169 so
        // the last link fits inside it.
        links_ << AddLink(links::MakerWebAddress(), 100) << AddLink(links::MakerMailAddress(), 120)
               << AddLink(links::ProductWebAddress(), 140);
        panel_->resize(panel_->width(), 169);
        // The panel now ends at 8 + 169 = 177, so a button at 184 leaves a 7-pixel gap. It ends at
        // 184 + 24 = 208, which is 8 pixels above the new height of 216.
        okButton_->move(okButton_->x(), 184);
        // The client area below the title bar of a 240-pixel-high window.
        setFixedSize(kClientWidth, 216);
    }
    // Without a primary screen the box keeps its position.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // frameGeometry includes the title bar, so the whole window is centred, not just its
        // client area.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}

TqoURLLabel* TzalAboutBox::AddLink(const QString& address, int top) {
    auto* label = new TqoURLLabel(panel_);
    // The name is numbered from the links already made: Link1 while the list is empty.
    label->setObjectName(QStringLiteral("Link%1").arg(links_.size() + 1));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->SetCaption(address);
    label->SetURL(address);
    // As high as the link's font needs, underline and descenders included.
    label->setGeometry(8, top, 220, label->sizeHint().height());
    // A child created under a widget that is already visible stays hidden until shown, so each
    // label is shown explicitly.
    label->show();
    return label;
}

void TzalAboutBox::OKButtonClick() { done(QDialog::Accepted); }

// The parts are painted back to front: body, lid, white page, translucent beam, and finally the
// small lamp.
QPixmap TzalAboutBox::Logo() {
    // A flatbed scanner seen from the front, its lid raised and a page
    // caught in the light bar.
    QPixmap pixmap(96, 96);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs vertically across the body's 52 to 82 span, darkening toward the bottom.
    QLinearGradient body(0, 52, 0, 84);
    body.setColorAt(0, QColor(70, 90, 160));
    body.setColorAt(1, QColor(20, 30, 90));
    p.setPen(QPen(kNavy, 1.5));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(10, 52, 76, 30), 5, 5);
    QPainterPath lid;
    lid.moveTo(14, 50);
    lid.lineTo(30, 16);
    lid.lineTo(90, 22);
    lid.lineTo(82, 50);
    lid.closeSubpath();
    p.setBrush(QColor(190, 200, 230));
    p.drawPath(lid);
    // From here on there is no outline, so the page, beam and lamp are plain fills.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255));
    p.drawRect(QRectF(20, 54, 56, 6));
    QLinearGradient beam(0, 58, 0, 64);
    beam.setColorAt(0, QColor(140, 255, 160, 230));
    // Alpha falling from 230 to 0 fades the beam out downward over the page.
    beam.setColorAt(1, QColor(140, 255, 160, 0));
    p.setBrush(beam);
    p.drawRect(QRectF(16, 58, 64, 8));
    p.setBrush(QColor(255, 200, 60));
    p.drawEllipse(QPointF(76, 74), 3, 3);
    return pixmap;
}
