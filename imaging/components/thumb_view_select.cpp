// The thumbnail view's selection (mouse, keyboard, type-ahead, wheel) and
// the operations on the selected file.
#include "imaging/components/thumb_image.h"
#include "imaging/components/thumb_view.h"
#include "imaging/model/res_str.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStandardPaths>
#include <QWheelEvent>

#include <algorithm>

// The previous cell goes back to white; an index with no cell, e.g. 99 among 10 cells, leaves
// nothing selected.
void TzalThumbView::SetItemIndex(int value) {
    if (TzalThumbImage* old = Thumb(itemIndex_)) old->SetColor(platform::clWhite);
    itemIndex_ = Thumb(value) ? value : -1;
    if (TzalThumbImage* cell = Thumb(itemIndex_)) cell->SetColor(selectColor_);
}

void TzalThumbView::SetSelectColor(platform::TColor value) {
    if (value == selectColor_) return;
    selectColor_ = value;
    if (TzalThumbImage* cell = Thumb(itemIndex_)) cell->SetColor(selectColor_);
}

std::string TzalThumbView::GetSelectedFileName() const {
    const TzalThumbImage* cell = Thumb(itemIndex_);
    return cell ? cell->FileName() : std::string();
}

void TzalThumbView::SelectAndShow(int index) {
    SetItemIndex(index);
    ScrollIntoView(itemIndex_);
}

// The cell is found by pointer; a cell no longer in the list changes nothing, yet OnClick still
// fires.
void TzalThumbView::ThumbClick(TzalImageCtrl* cell) {
    const auto it = std::find(thumbs_.begin(), thumbs_.end(), cell);
    if (it != thumbs_.end()) SetItemIndex(int(it - thumbs_.begin()));
    if (OnClick) OnClick(this);
}

void TzalThumbView::ThumbDblClick(TzalImageCtrl* cell) {
    // Marks the press the cell reports next as part of this double click, so that press does not
    // pull the focus back to the view.
    doubleClickPress_ = true;
    if (OnLoadImage && itemIndex_ >= 0) OnLoadImage(cell, GetSelectedFileName());
    if (OnDblClick) OnDblClick(this);
}

void TzalThumbView::TypeAhead(QChar key) {
    const int n = ThumbCount();
    // From the cell after the selection, wrapping once to the first.
    const int start = itemIndex_ < 0 || itemIndex_ >= n - 1 ? 0 : itemIndex_ + 1;
    for (int k = 0; k < n; ++k) {
        const int i = (start + k) % n;
        const QString name = QFileInfo(QString::fromStdString(thumbs_[size_t(i)]->FileName())).fileName();
        // Only the first character of the file name counts, upper-cased, so a key matches names
        // beginning with either case.
        if (!name.isEmpty() && name.at(0).toUpper() == key) {
            SelectAndShow(i);
            return;
        }
    }
}

void TzalThumbView::keyPressEvent(QKeyEvent* event) {
    const int n = ThumbCount();
    // A page is the cells visible at once; with 0 rows it is 0 and Page Up and Page Down stay put.
    const int page = rows_ * cols_;
    const int key = event->key();
    // Moves are clamped to the cells: with nothing selected Left gives -2 and lands on 0, and End
    // on an empty view does nothing.
    auto move = [&](int index) {
        if (n > 0) SelectAndShow(std::clamp(index, 0, n - 1));
    };
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (OnLoadImage && itemIndex_ >= 0) OnLoadImage(this, GetSelectedFileName());
        return;
    case Qt::Key_Escape:
        if (allowCancel_) cancel_ = true;
        return;
    case Qt::Key_F5:
        if (allowUpdate_) Refresh();
        return;
    case Qt::Key_PageUp: move(itemIndex_ - page); return;
    case Qt::Key_PageDown: move(itemIndex_ + page); return;
    case Qt::Key_Home: move(0); return;
    case Qt::Key_End: move(n - 1); return;
    case Qt::Key_Left: move(itemIndex_ - 1); return;
    case Qt::Key_Up: move(itemIndex_ - cols_); return;
    case Qt::Key_Right: move(itemIndex_ + 1); return;
    case Qt::Key_Down: move(itemIndex_ + cols_); return;
    default: break;
    }
    const bool letterOrDigit = (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9);
    // Letters or digits with Ctrl or Alt go on to the base class as shortcuts.
    if (letterOrDigit && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        if (n > 0) TypeAhead(QChar(key));
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TzalThumbView::wheelEvent(QWheelEvent* event) {
    const int n = ThumbCount();
    // The wheel is always taken, so it moves the selection and never scrolls the area directly.
    event->accept();
    if (n == 0) return;
    // Some platforms turn a wheel with Shift into a sideways one.
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    const int step = (event->modifiers() & Qt::ShiftModifier) ? 1 : cols_;
    // Wheeling down moves forward by a row, or by one cell with Shift; from no selection with 4
    // columns, down selects cell 3 and up selects cell 0.
    SelectAndShow(delta <= 0 ? std::min(n - 1, itemIndex_ + step) : std::max(0, itemIndex_ - step));
}

bool TzalThumbView::FocusForClick(const QMouseEvent* event) {
    // Only a left click on an unfocused view needs the focus; any other click goes on at once.
    if (event->button() != Qt::LeftButton || hasFocus()) return true;
    setFocus(Qt::MouseFocusReason);
    return hasFocus();  // a click that cannot take the focus is dropped
}

void TzalThumbView::mousePressEvent(QMouseEvent* event) {
    if (FocusForClick(event)) QAbstractScrollArea::mousePressEvent(event);
}

void TzalThumbView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (FocusForClick(event)) QAbstractScrollArea::mouseDoubleClickEvent(event);
}

// ---- file operations ----

void TzalThumbView::Tell(int messageId, const std::string& name) {
    // Every "%s" in the resource text is replaced by the file name.
    if (ShowMessage) ShowMessage(QString::fromStdString(LoadResString(messageId)).replace("%s", QString::fromStdString(name)));
}

bool TzalThumbView::SelectedFileMissing(std::string& name) {
    name = GetSelectedFileName();
    // No selection gives an empty name, which is told to the user as missing too.
    if (!name.empty() && QFileInfo::exists(QString::fromStdString(name))) return false;
    Tell(SFileDoesNotExist, name);
    return true;
}

// Only the cell list changes; fileList_ and count_ keep their values from the scan.
void TzalThumbView::RemoveSelectedThumb() {
    const int index = itemIndex_;
    TzalThumbImage* cell = Thumb(index);
    if (!cell) return;
    // The selection is cleared before the erase, while itemIndex_ still points at the cell being
    // removed.
    SetItemIndex(-1);
    thumbs_.erase(thumbs_.begin() + index);
    // The cell may be the sender of the event that got here.
    cell->hide();
    cell->deleteLater();
    // The previous cell takes the selection, e.g. removing cell 5 selects cell 4, and removing
    // cell 0 selects the new first cell.
    SetItemIndex(thumbs_.empty() ? -1 : std::max(0, index - 1));
    LayoutThumbs();
}

bool TzalThumbView::DeleteSelected() {
    std::string name;
    if (SelectedFileMissing(name)) return false;
    // When the system refuses, the cell stays and nothing is told.
    if (!QFile::remove(QString::fromStdString(name))) return false;
    RemoveSelectedThumb();
    return true;
}

bool TzalThumbView::RecycleSelected(bool confirm, bool /*silent: moving to the trash shows no progress*/) {
    std::string name;
    if (SelectedFileMissing(name)) return false;
    const QString file = QString::fromStdString(name);
    // Without a ConfirmRecycle handler the file is moved without asking.
    if (confirm && ConfirmRecycle &&
        !ConfirmRecycle(QStringLiteral("Move \"%1\" to the trash?").arg(QFileInfo(file).fileName())))
        return false;
    // The trash is set up inside the user's data folder; Qt does not make
    // that folder, and without it the file would land beside the program.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    // A refused move keeps the cell and tells nothing.
    if (!QFile::moveToTrash(file)) return false;
    RemoveSelectedThumb();
    return true;
}

bool TzalThumbView::RenameSelected(const std::string& newName) {
    std::string name;
    if (SelectedFileMissing(name)) return false;
    // A relative name is taken in the folder shown, and stored absolute.
    const QString target =
        QDir(QString::fromStdString(dir_)).absoluteFilePath(QString::fromStdString(newName));
    // The link check also catches a broken link, which exists() reports as absent because it
    // follows links.
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink()) {
        Tell(SFileAlreadyExists, newName);
        return false;
    }
    // QFile::rename never replaces an existing file, even one that appears
    // after the check above.
    if (!QFile::rename(QString::fromStdString(name), target)) return false;
    TzalThumbImage* cell = Thumb(itemIndex_);
    // The cell gets the cleaned absolute path, so its caption and later operations use the new
    // name; fileList_ keeps the old one.
    cell->SetFileName(QDir::cleanPath(target).toStdString());
    cell->update();
    return true;
}
