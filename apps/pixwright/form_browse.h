#pragma once
// The browse window ("Browse"): the image files of one folder as thumbnails
// beside a list of the mounted volumes and a tree of the chosen volume's
// folders. A non-modal image-less MDI child; there is one at a time
// (Instance), and it frees itself when closed. The last folder is kept in
// the settings value "BrowsePath".
#include <QMdiSubWindow>

#include <cstdint>
#include <functional>

class QComboBox;
class QLabel;
class QMenu;
class QTreeView;
class TFolderTreeModel;
class TzalThumbView;

class TFormBrowse : public QMdiSubWindow {
    Q_OBJECT
public:
    using TScanDoneEvent = std::function<void(TFormBrowse* sender, int64_t endNs, int64_t startNs)>;

    explicit TFormBrowse(QWidget* owner = nullptr);
    ~TFormBrowse() override;

    // The browse window that exists, or nullptr.
    static TFormBrowse* Instance();

    // Fired when the last picture of a scan arrived.
    TScanDoneEvent OnScanDone;
    // How the window asks (Yes/No) and how it asks for a name (false on
    // Cancel); dialogs unless replaced, e.g. by tests.
    std::function<bool(const QString& text)> Confirm;
    std::function<bool(const QString& title, const QString& prompt, QString& value)> InputQuery;

    TzalThumbView* ThumbView() const { return zalThumbView_; }
    QComboBox* DriveList() const { return DriveComboBox_; }
    QTreeView* FolderList() const { return DirectoryListBox_; }
    TFolderTreeModel* Folders() const { return folders_; }
    QMenu* PopupMenu() const { return popupMenu_; }
    QLabel* StatusPanel(int index) const { return panels_[index]; }
    int FileCount() const { return fileCount_; }
    // The folder shown, without a trailing separator.
    QString Folder() const { return folder_; }
    // Shows another folder, as choosing it in the folder tree does.
    void SetFolder(const QString& folder);
    // Reads the folder again (F5): also stores it and renames the window.
    void DirectoryChange();
    // Stops the loading (Esc).
    void CancelLoading();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* BuildPathPanel();
    void BuildThumbView();
    void BuildPopupMenu();
    void BuildShortcuts();
    void FillDriveList();
    // Roots the folder tree at the volume holding folder and selects it.
    void ShowInTree(const QString& folder);
    void ScrollTreeLeft();
    void DriveChanged(int index);
    void TreeCurrentChanged(const QModelIndex& current);
    void ScanProgress(int position, int total);
    void ThumbClick();
    void PopupMenuPopup();
    void DeletePermanently();
    void Rename();

    QComboBox* DriveComboBox_ = nullptr;
    QTreeView* DirectoryListBox_ = nullptr;
    TFolderTreeModel* folders_ = nullptr;
    TzalThumbView* zalThumbView_ = nullptr;
    QLabel* panels_[2] = {};
    QMenu* popupMenu_ = nullptr;
    QString folder_;
    int fileCount_ = 0;
    int64_t startTime_ = 0;
    int64_t endTime_ = 0;
    bool followingTree_ = false;
};
