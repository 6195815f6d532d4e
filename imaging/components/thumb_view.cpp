/*
 * Shows one folder's image files as a grid of cells that fill in as pictures arrive. SetDir
 * retires the old loader, counts up generation_, scans and sorts the folder and requests file 0;
 * each result comes back through the loader's OnImageLoaded into ImageLoaded, which adds a cell
 * and queues NextFile for the following index until EndChain ends the chain. Results and queued
 * calls carry the generation they were made for and are dropped once it is no longer current, and
 * cancel_ stops the chain after the file in hand. The grid is computed by CalcGrid from the
 * viewport and scroll mode, and each cell is a child widget moved by hand to its slot less the
 * scroll bar values.
 */
#include "imaging/components/thumb_view.h"

#include "imaging/components/thumb_image.h"
#include "imaging/components/thumb_scan.h"
#include "imaging/components/thumb_text.h"
#include "imaging/formats/image_file_mgr.h"
#include "platform/gdi_paint.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontInfo>
#include <QMessageBox>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

using thumbs::TLoadImageFile;
using thumbs::TThumbLoaded;

// The caption height is the font's pixel size plus 7, e.g. 13 px gives 20; the single steps start
// at one thumbnail, and the default handlers show message boxes parented to the view.
TzalThumbView::TzalThumbView(QWidget* owner) : QAbstractScrollArea(owner) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(true);
    SetColor(color_);
    captionHeight_ = std::abs(QFontInfo(font()).pixelSize()) + 7;
    verticalScrollBar()->setSingleStep(thumbHeight_);
    horizontalScrollBar()->setSingleStep(thumbWidth_);
    ShowMessage = [this](const QString& text) { QMessageBox::information(this, QString(), text); };
    ConfirmRecycle = [this](const QString& text) {
        return QMessageBox::question(this, QString(), text) == QMessageBox::Yes;
    };
    NewLoader();
}

// Setting cancel_ first stops any chain still going; the loader is given to Retire rather than
// destroyed with the view.
TzalThumbView::~TzalThumbView() {
    cancel_ = true;
    TLoadImageFile::Retire(std::move(loader_));
}

TzalThumbImage* TzalThumbView::Thumb(int index) const {
    // Null for any index outside the cells, so callers may pass -1 for no selection.
    return index >= 0 && index < ThumbCount() ? thumbs_[size_t(index)] : nullptr;
}

void TzalThumbView::SetColor(platform::TColor value) {
    color_ = value;
    QPalette p = viewport()->palette();
    p.setColor(QPalette::Window, platform::ToQColor(value));
    viewport()->setPalette(p);
}

// ---- loading ----

void TzalThumbView::NewLoader() {
    // Each new loader reports to this view's ImageLoaded.
    loader_ = std::make_unique<TLoadImageFile>();
    loader_->OnImageLoaded = [this](TLoadImageFile*, TThumbLoaded& loaded) { ImageLoaded(loaded); };
}

// The same text is a no-op that only leaves cancel_ false; an empty text clears the cells and
// starts no loading.
void TzalThumbView::SetDir(const std::string& value) {
    cancel_ = true;
    if (value == dir_) {
        cancel_ = false;
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The old loader finishes the file in hand on its own; its hand-over
    // is detached and its requests belong to an older generation.
    TLoadImageFile::Retire(std::move(loader_));
    NewLoader();
    // Results of the retired loader and NextFile calls already queued still carry the old
    // generation, so ImageLoaded and NextFile drop them.
    ++generation_;
    loading_ = false;
    QApplication::restoreOverrideCursor();
    cancel_ = false;
    dir_ = value;
    SetItemIndex(-1);
    ScanDir();
    loadIndex_ = 0;
    if (!fileList_.empty()) {
        // count_ already holds the number of files found, so the grid's columns in the horizontal
        // and square modes are sized for the whole folder before any cell exists.
        if (isVisible()) LayoutThumbs();
        loading_ = true;
        // Only file 0 is requested here; each later file is requested by NextFile after the one
        // before has come back.
        RequestLoad(0);
    }
    cancel_ = false;
}

// The empty folder in between is needed because setting the same text again would not rescan.
void TzalThumbView::Refresh() {
    const std::string dir = dir_;
    SetDir(std::string());
    SetDir(dir);
}

void TzalThumbView::ClearThumbs() {
    fileList_.clear();
    // A cell may be the sender of the event that got here: it goes once
    // control is back in the event loop.
    for (TzalThumbImage* cell : thumbs_) {
        cell->hide();
        cell->deleteLater();
    }
    thumbs_.clear();
    itemIndex_ = -1;
    UpdateScrollRanges();
}

// count_ is taken from the scan before any picture loads and goes down by one for each file that
// fails.
void TzalThumbView::ScanDir() {
    ClearThumbs();
    if (!dir_.empty()) {
        dir_ = thumbs::WithTrailingSeparator(dir_);
        fileList_ = thumbs::ScanImageFiles(dir_);
    }
    count_ = int(fileList_.size());
    thumbs::SortThumbFiles(fileList_, sortMethod_, sortDescending_);
}

// The index must be inside fileList_; the box size and halftoning in force now travel with the
// request, so later changes apply only to later requests.
void TzalThumbView::RequestLoad(int index) {
    thumbs::TThumbRequest request;
    request.generation = generation_;
    request.fileName = fileList_[size_t(index)];
    request.boxWidth = thumbWidth_;
    request.boxHeight = thumbHeight_;
    request.halftoned = halfToned_;
    loader_->LoadFile(std::move(request));
}

void TzalThumbView::ImageLoaded(TThumbLoaded& loaded) {
    const uint64_t generation = loaded.request.generation;
    if (generation != generation_) return;  // a file of an earlier folder
    if (!loaded.thumb) {
        // A file that gave no picture, or whose cell could not be made, lowers count_ instead of
        // leaving a hole in the grid.
        --count_;
    } else {
        try {
            AddThumb(loaded);
        } catch (const std::exception&) {
            --count_;
        }
    }
    // With cancel_ set the chain ends here, after the cell for this file was already added;
    // Loading turns false.
    if (cancel_) {
        loading_ = false;
        return;
    }
    // The next request goes from the event loop, tagged with this folder,
    // so that a change of folder in between drops it.
    QMetaObject::invokeMethod(this, [this, generation] { NextFile(generation); }, Qt::QueuedConnection);
}

void TzalThumbView::AddThumb(TThumbLoaded& loaded) {
    QScrollBar* vbar = verticalScrollBar();
    // Followed only when the view is scrolled down to its end, not when it sits at the top: with
    // value and maximum at 300 and a new row raising the maximum to 400, the value is moved to
    // 400.
    const bool followsEnd = vbar->value() > 0 && vbar->value() >= vbar->maximum();

    auto* cell = new TzalThumbImage(viewport(), font());
    cell->hide();
    cell->SetFileName(loaded.request.fileName);
    // The raw pointer is kept before the picture moves into the cell, which owns it from then on.
    TzalImage* thumb = loaded.thumb.get();
    cell->SetImage(std::move(loaded.thumb));
    if (showHint_) {
        TzalImageInfo* info = thumb->ImageInfo();
        thumbs::TThumbFacts facts;
        facts.fileName = QFileInfo(QString::fromStdString(loaded.request.fileName)).fileName();
        facts.width = loaded.width;
        facts.height = loaded.height;
        facts.bitCount = loaded.bitCount;
        facts.fileSize = info->FileSize();
        facts.formatName = QString::fromStdString(ImageFileMgr().GetFormatName(info->FileFormat()));
        facts.compression = loaded.compression;
        facts.dateTime = info->DateTime();
        cell->setToolTip(thumbs::ThumbHint(facts));
    }
    cell->setFocusPolicy(Qt::NoFocus);
    cell->OnClick = [this](TzalImageCtrl* sender) { ThumbClick(sender); };
    cell->OnDblClick = [this](TzalImageCtrl* sender) { ThumbDblClick(sender); };
    cell->OnMouseDown = [this](TzalImageCtrl*, Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
        // The first press of a double click gave the view the focus; if the
        // double click opened the picture elsewhere, its window keeps it.
        if (std::exchange(doubleClickPress_, false)) return;
        if (button == Qt::LeftButton && !hasFocus()) setFocus(Qt::MouseFocusReason);
    };
    thumbs_.push_back(cell);
    // Sizing comes before CalcGrid and placing, and the scroll ranges follow, so the new cell
    // lands in its slot within the updated range.
    SizeThumb(ThumbCount() - 1);
    CalcGrid();
    PlaceThumb(ThumbCount() - 1);
    UpdateScrollRanges();
    if (showAtOnce_) cell->show();
    if (followsEnd && vbar->value() != vbar->maximum()) vbar->setValue(vbar->maximum());
    // The progress handler gets cancel_ by reference, so setting it there stops the chain once
    // ImageLoaded checks it.
    if (OnProgress) OnProgress(this, loadIndex_ + 1, count_, cancel_);
}

void TzalThumbView::NextFile(uint64_t generation) {
    // A call from an older folder returns without touching loading_, which now belongs to the
    // newer chain.
    if (generation != generation_ || cancel_) {
        if (generation == generation_) loading_ = false;
        return;
    }
    ++loadIndex_;
    if (loadIndex_ < int(fileList_.size()))
        RequestLoad(loadIndex_);
    else
        EndChain();
}

// Count becomes the number of cells actually made; without ShowAtOnce the cells stay hidden until
// here.
void TzalThumbView::EndChain() {
    loading_ = false;
    count_ = ThumbCount();
    if (!showAtOnce_)
        for (TzalThumbImage* cell : thumbs_) cell->show();
}

// ---- grid ----

void TzalThumbView::CalcGrid() {
    const int cellHeight = CellHeight();
    // A viewport lower than one cell gives 0 rows, and the horizontal mode then puts all files in
    // one row.
    rows_ = cellHeight > 0 ? viewport()->height() / cellHeight : 0;
    switch (scrollMode_) {
    case SMT_HORIZ:
        // Rounds Count / Rows to the nearest whole number, not up.
        cols_ = rows_ > 0 ? (count_ + (rows_ + 1) / 2) / rows_ : count_;
        break;
    case SMT_VERT: cols_ = viewport()->width() / CellWidth(); break;
    // The square mode takes the whole root of the count, e.g. 10 files give 3 columns.
    case SMT_BOTH: cols_ = int(std::sqrt(double(std::max(count_, 0)))); break;
    }
    // At least one column, since placing and scrolling divide by cols_.
    cols_ = std::max(cols_, 1);
}

void TzalThumbView::PlaceThumb(int index) {
    TzalThumbImage* cell = Thumb(index);
    if (!cell) return;
    // Cells go row by row: with 3 columns, index 7 sits in column 1 of row 2.
    cell->move((index % cols_) * CellWidth() + HalfSpace() - horizontalScrollBar()->value(),
               (index / cols_) * CellHeight() + HalfSpace() - verticalScrollBar()->value());
}

void TzalThumbView::SizeThumb(int index) {
    TzalThumbImage* cell = Thumb(index);
    if (!cell) return;
    cell->resize(thumbWidth_ + thumbBorder_, thumbHeight_ + thumbBorder_ + captionHeight_);
    cell->SetCaptionHeight(captionHeight_);
}

void TzalThumbView::UpdateScrollRanges() {
    // The ranges follow the cells, with the margin after the last one too.
    const int n = ThumbCount();
    const int usedCols = std::min(n, cols_);
    // The rows are rounded up, e.g. 7 cells in 3 columns need 3 rows; an empty view gets no
    // content and both ranges drop to 0.
    const int usedRows = n > 0 ? (n + cols_ - 1) / cols_ : 0;
    const int contentWidth = n > 0 ? usedCols * CellWidth() + HalfSpace() : 0;
    const int contentHeight = n > 0 ? usedRows * CellHeight() + HalfSpace() : 0;
    const QSize client = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth - client.width()));
    horizontalScrollBar()->setPageStep(client.width());
    verticalScrollBar()->setRange(0, std::max(0, contentHeight - client.height()));
    verticalScrollBar()->setPageStep(client.height());
}

void TzalThumbView::LayoutThumbs() {
    CalcGrid();
    UpdateScrollRanges();
    for (int i = 0; i < ThumbCount(); ++i) PlaceThumb(i);
    viewport()->update();
}

void TzalThumbView::GeometryChanged() {
    // The loop stops early once cancel_ is set; the layout runs either way.
    for (int i = 0; i < ThumbCount() && !cancel_; ++i) SizeThumb(i);
    LayoutThumbs();
}

void TzalThumbView::SetThumbBorder(int value) {
    // Zero, negative and unchanged borders are ignored.
    if (value <= 0 || value == thumbBorder_) return;
    thumbBorder_ = value;
    GeometryChanged();
}

void TzalThumbView::SetThumbSpace(int value) {
    // At least 10, so HalfSpace is at least 5.
    thumbSpace_ = std::max(value, 10);
    GeometryChanged();
}

void TzalThumbView::SetThumbHeight(int value) {
    thumbHeight_ = std::max(value, 10);
    GeometryChanged();
    // The step is set after the new height, so one click scrolls exactly one row.
    verticalScrollBar()->setSingleStep(CellHeight());
}

void TzalThumbView::SetThumbWidth(int value) {
    // The grid divides by the cell width: a cell narrower than 1 pixel is refused.
    if (value + thumbBorder_ + HalfSpace() < 1) return;
    thumbWidth_ = value;
    GeometryChanged();
    horizontalScrollBar()->setSingleStep(CellWidth());
}

// The selected cell is brought back into view after its slot moves.
void TzalThumbView::SetScrollMode(TThumbScrollMode value) {
    scrollMode_ = value;
    LayoutThumbs();
    ScrollIntoView(itemIndex_);
}

void TzalThumbView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (isVisible()) LayoutThumbs();
    viewport()->update();
}

// dx and dy go unused: every cell is placed again from the scroll bar values, since the cells are
// child widgets rather than painted pixels.
void TzalThumbView::scrollContentsBy(int, int) {
    for (int i = 0; i < ThumbCount(); ++i) PlaceThumb(i);
    viewport()->update();
}

void TzalThumbView::ScrollIntoView(int index) {
    if (!Thumb(index)) return;
    // The cell's box in content coordinates; right and bottom are checked before left and top, so
    // a cell larger than the viewport ends with its top-left corner shown.
    const int left = (index % cols_) * CellWidth() + HalfSpace();
    const int top = (index / cols_) * CellHeight() + HalfSpace();
    const int right = left + thumbWidth_ + thumbBorder_;
    const int bottom = top + thumbHeight_ + thumbBorder_ + captionHeight_;
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    const QSize client = viewport()->size();
    if (right - h->value() > client.width()) h->setValue(right + HalfSpace() - client.width());
    if (left < h->value() + HalfSpace()) h->setValue(left - HalfSpace());
    if (bottom - v->value() > client.height()) v->setValue(bottom + HalfSpace() - client.height());
    if (top < v->value() + HalfSpace()) v->setValue(top - HalfSpace());
}
