#pragma once
// The frame Pixwright's preview dialogs share: the source on the left of a
// dual view and the operation's preview on the right, recomputed by the
// dialog's own colour engine whenever a value changes. Changes that come
// faster than a recomputation (a held arrow key, typing) are gathered into
// one, made with the values as they are by then, so the last value always
// wins. The preview belongs to the dialog until OK hands it over; Cancel,
// Esc and the close box all free it.
#include "imaging/processing/image_color.h"

#include <QDialog>
#include <QTimer>

#include <cstdint>
#include <memory>

class TzalImage;
class TzalImageDualView;

class TPreviewDialog : public QDialog {
    Q_OBJECT
public:
    ~TPreviewDialog() override;

    TzalImageDualView* DualView() const { return dualView_; }
    // The preview, nullptr before the first computation.
    TzalImage* GetResultImage() const { return preview_.get(); }
    // Hands the preview over (computed with the latest values) and forgets it.
    std::unique_ptr<TzalImage> TakeResultImage();
    // The counter readings around the last computation.
    int64_t StartCount() const { return startCount_; }
    int64_t StopCount() const { return stopCount_; }

    // Recomputes now, with the values the edits hold.
    void UpdatePreview();
    // A recomputation once the event loop is next idle.
    void RequestPreview();
    bool PreviewPending() const { return pending_.isActive(); }
    // Runs a requested recomputation now.
    void FlushPreview();

    void reject() override;

protected:
    explicit TPreviewDialog(QWidget* parent);
    void showEvent(QShowEvent* event) override;

    TzalImageColor& Engine() { return engine_; }
    // Puts the OK/Cancel row across the bottom of a client area of this size.
    void PlaceButtons(int clientWidth, int clientHeight);

    // The operation's own steps. MakePreview gives the image to compute into
    // (the source's size); Compute runs the engine into it; Computed follows
    // once the right view shows it.
    virtual std::unique_ptr<TzalImage> MakePreview(TzalImage& source) = 0;
    virtual void Compute() = 0;
    virtual void Computed() {}

private:
    TzalImageDualView* dualView_;
    TzalImageColor engine_;
    std::unique_ptr<TzalImage> preview_;
    QTimer pending_;
    int64_t startCount_ = 0;
    int64_t stopCount_ = 0;
};
