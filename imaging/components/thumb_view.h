#pragma once
// TzalThumbView: a scrolling grid of thumbnails of the image files of one
// folder. Setting Dir lists the folder's image files, sorts them and loads
// them one after the other on a loader thread; each picture becomes a cell
// (TzalThumbImage) as it arrives. The user selects a cell by mouse,
// keyboard, type-ahead or wheel; Enter or a double click asks the owner to
// open the file (OnLoadImage); the view deletes, recycles (moves to the
// desktop's trash) and renames the selected file on request.
//
// Typical use (a browse window):
//     auto* view = new TzalThumbView(this);
//     view->OnLoadImage = [](QObject*, const std::string& file) { ... };
//     view->OnProgress = [](QObject*, int position, int total, bool& stop) { ... };
//     view->SetDir("/home/me/Pictures");
// All calls on the GUI thread.
#include "imaging/components/thumb_loader.h"
#include "imaging/components/thumb_types.h"
#include "platform/gdi_types.h"

#include <QAbstractScrollArea>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TzalImageCtrl;
class TzalThumbImage;

class TzalThumbView : public QAbstractScrollArea {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TzalThumbView* sender)>;
    using TMessageHandler = std::function<void(const QString& text)>;
    using TConfirmHandler = std::function<bool(const QString& text)>;

    explicit TzalThumbView(QWidget* owner = nullptr);
    ~TzalThumbView() override;

    TOnLoadImage OnLoadImage;
    TOnThumbProgress OnProgress;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    // How the view tells and asks the user (message boxes by default;
    // tests and embedding programs may replace them).
    TMessageHandler ShowMessage;
    TConfirmHandler ConfirmRecycle;

    // The folder, with a trailing separator once scanned. A different text
    // rescans and reloads; the same text only clears Cancel.
    const std::string& Dir() const { return dir_; }
    void SetDir(const std::string& value);
    // Rescans and reloads the same folder.
    void Refresh();
    // True stops the loading after the file in hand, until the next Dir.
    bool Cancel() const { return cancel_; }
    void SetCancel(bool value) { cancel_ = value; }
    // True from a scan that found files until the last file was handed
    // over or the loading was stopped.
    bool Loading() const { return loading_; }

    // Image files of the last scan less the files that failed; the number
    // of cells once the loading has ended.
    int Count() const { return count_; }
    // Full paths of the image files of the last scan, in display order.
    const std::vector<std::string>& FileList() const { return fileList_; }
    // The cells, in the order they were made.
    int ThumbCount() const { return int(thumbs_.size()); }
    TzalThumbImage* Thumb(int index) const;
    int LoadIndex() const { return loadIndex_; }
    // The loader of the current folder; each new folder gets a new one.
    thumbs::TLoadImageFile* Loader() const { return loader_.get(); }

    // Selection and the file operations on the selected file.
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int value);
    platform::TColor SelectColor() const { return selectColor_; }
    void SetSelectColor(platform::TColor value);
    std::string GetSelectedFileName() const;
    // Each returns whether the file went; a missing file is told to the
    // user, a refusal of the system is not.
    bool DeleteSelected();
    bool RecycleSelected(bool confirm, bool silent);
    // Never replaces a file; a relative name is taken in Dir.
    bool RenameSelected(const std::string& newName);

    // Grid geometry. ThumbWidth x ThumbHeight is the box a picture is
    // reduced into.
    int ThumbWidth() const { return thumbWidth_; }
    void SetThumbWidth(int value);
    int ThumbHeight() const { return thumbHeight_; }
    void SetThumbHeight(int value);
    int ThumbBorder() const { return thumbBorder_; }
    void SetThumbBorder(int value);
    int ThumbSpace() const { return thumbSpace_; }
    void SetThumbSpace(int value);
    int HalfSpace() const { return thumbSpace_ >> 1; }
    int CaptionHeight() const { return captionHeight_; }
    int CellWidth() const { return thumbWidth_ + thumbBorder_ + HalfSpace(); }
    int CellHeight() const { return thumbHeight_ + thumbBorder_ + captionHeight_ + HalfSpace(); }
    int Cols() const { return cols_; }
    int Rows() const { return rows_; }
    TThumbScrollMode ScrollMode() const { return scrollMode_; }
    void SetScrollMode(TThumbScrollMode value);

    // Options.
    TThumbSortMethod SortMethod() const { return sortMethod_; }
    void SetSortMethod(TThumbSortMethod value) { sortMethod_ = value; }
    bool SortDescending() const { return sortDescending_; }
    void SetSortDescending(bool value) { sortDescending_ = value; }
    bool ShowAtOnce() const { return showAtOnce_; }
    void SetShowAtOnce(bool value) { showAtOnce_ = value; }
    bool HalfToned() const { return halfToned_; }
    void SetHalfToned(bool value) { halfToned_ = value; }
    bool AllowCancel() const { return allowCancel_; }
    void SetAllowCancel(bool value) { allowCancel_ = value; }
    bool AllowUpdate() const { return allowUpdate_; }
    void SetAllowUpdate(bool value) { allowUpdate_ = value; }
    // Whether cells carry a tooltip with the file's facts.
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool value) { showHint_ = value; }
    platform::TColor Color() const { return color_; }
    void SetColor(platform::TColor value);

    // Places the cells in the grid for the current size and mode.
    void LayoutThumbs();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // Loading
    void NewLoader();
    void ScanDir();
    void ClearThumbs();
    void RequestLoad(int index);
    void ImageLoaded(thumbs::TThumbLoaded& loaded);
    void AddThumb(thumbs::TThumbLoaded& loaded);
    void NextFile(uint64_t generation);
    void EndChain();

    // Grid
    void CalcGrid();
    void PlaceThumb(int index);
    void SizeThumb(int index);
    void GeometryChanged();
    void UpdateScrollRanges();
    void ScrollIntoView(int index);

    // Selection
    void SelectAndShow(int index);
    void TypeAhead(QChar key);
    void ThumbClick(TzalImageCtrl* cell);
    void ThumbDblClick(TzalImageCtrl* cell);
    bool FocusForClick(const QMouseEvent* event);
    void RemoveSelectedThumb();
    bool SelectedFileMissing(std::string& name);
    void Tell(int messageId, const std::string& name);

    std::unique_ptr<thumbs::TLoadImageFile> loader_;
    uint64_t generation_ = 0;
    std::string dir_;
    std::vector<std::string> fileList_;
    std::vector<TzalThumbImage*> thumbs_;
    int loadIndex_ = 0;
    int count_ = 0;
    bool cancel_ = false;
    bool loading_ = false;
    int itemIndex_ = -1;

    int thumbWidth_ = 50;
    int thumbHeight_ = 50;
    int thumbBorder_ = 14;
    int thumbSpace_ = 20;
    int captionHeight_ = 0;
    int cols_ = 1;
    int rows_ = 0;
    TThumbScrollMode scrollMode_ = SMT_VERT;
    TThumbSortMethod sortMethod_ = TSM_None;
    bool sortDescending_ = true;
    bool showAtOnce_ = true;
    bool halfToned_ = true;
    bool allowCancel_ = true;
    bool allowUpdate_ = true;
    bool showHint_ = false;
    // The press a cell reports right after its double click belongs to that
    // double click.
    bool doubleClickPress_ = false;
    platform::TColor color_ = platform::clWhite;
    platform::TColor selectColor_ = 0x800000;
};
