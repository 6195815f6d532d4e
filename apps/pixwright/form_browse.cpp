/*
 * Runs the single browse window, an MDI child. On the left, a volume list and a folder tree backed
 * by TFolderTreeModel; on the right, a thumbnail view; below, a status bar. A folder change flows
 * from SetFolder, which cleans the path, through ShowInTree, which picks the volume and the tree
 * row, to DirectoryChange. DirectoryChange stores the folder, sets the title and makes the view
 * rescan. The view's progress callback then fills the status panel. The followingTree_ flag keeps
 * tree moves made by the code itself from starting another folder change.
 */
#include "apps/pixwright/form_browse.h"

#include "apps/pixwright/command_runner.h"
#include "apps/pixwright/commands_file.h"
#include "apps/pixwright/folder_tree_model.h"
#include "imaging/components/thumb_view.h"
#include "platform/registry.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QKeyEvent>
#include <QSplitter>
#include <QScrollBar>
#include <QStatusBar>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>

#include <exception>

namespace {

// The one browse window; cleared when it goes.
QPointer<TFormBrowse> browseWindow;

// The value name under which the last folder is read at start and written on every change.
const QString kBrowsePath = QStringLiteral("BrowsePath");

// The name is both the menu action's object name and the key PopupMenuPopup uses to find that
// action again.
struct TSortItem {
    const char* name;
    const char* caption;
    TThumbSortMethod method;
};
constexpr TSortItem kSortItems[] = {
    {"SortByName", "By name", TSM_FileName},
    {"SortByExtension", "By extension", TSM_FileExt},
    {"SortByDate", "By date/time", TSM_FileTimeStamp},
    {"SortBySize", "By size", TSM_FileSize},
};

// Trailing separators are stripped, but a lone root is kept: "/home/a//" becomes "/home/a", and
// "/" stays "/".
QString WithoutTrailingSeparator(QString folder) {
    while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
    return folder;
}

}  // namespace

TFormBrowse::TFormBrowse(QWidget* owner) : QMdiSubWindow(owner) {
    // Instance returns this window; the QPointer turns null once it is deleted, and a newer window
    // replaces it.
    browseWindow = this;
    setObjectName(QStringLiteral("FormBrowse"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Browse"));
    // Both are replaceable functions; by default they show modal Qt dialogs. InputQuery writes
    // value only when the user presses OK.
    Confirm = [this](const QString& text) {
        return QMessageBox::question(this, QStringLiteral("Confirm"), text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    };
    InputQuery = [this](const QString& title, const QString& prompt, QString& value) {
        bool ok = false;
        const QString text = QInputDialog::getText(this, title, prompt, QLineEdit::Normal, value, &ok);
        if (ok) value = text;
        return ok;
    };

    auto* client = new QWidget;
    auto* splitter = new QSplitter(Qt::Horizontal, client);
    splitter->setObjectName(QStringLiteral("SplitterWin"));
    splitter->setHandleWidth(3);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(BuildPathPanel());
    BuildThumbView();
    splitter->addWidget(zalThumbView_);
    splitter->setStretchFactor(1, 1);
    // The path panel gets 177 pixels, and the thumbnails get the rest of the 666-pixel width minus
    // the 3-pixel handle: 486.
    splitter->setSizes({177, 666 - 177 - 3});

    auto* statusBar = new QStatusBar(client);
    statusBar->setObjectName(QStringLiteral("StatusBar"));
    statusBar->setSizeGripEnabled(false);
    // The first panel shows loading, count or selection; the second keeps a fixed hint.
    panels_[0] = new QLabel(statusBar);
    panels_[0]->setFixedWidth(150);
    panels_[1] = new QLabel(QStringLiteral("Press Esc to cancel and F5 to refresh."), statusBar);
    for (int i = 0; i < 2; ++i) {
        panels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        panels_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        statusBar->addWidget(panels_[i], i);
    }
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(splitter, 1);
    layout->addWidget(statusBar);
    setWidget(client);
    // Adds the frame's size, so that the client area itself is 666x493.
    resize(QSize(666, 493) + (size() - contentsRect().size()));

    BuildPopupMenu();
    BuildShortcuts();

    // The stored folder, or the current one when it is gone or unreadable.
    QString folder = QDir::currentPath();
    try {
        platform::TRegistryIniFile ini(QString::fromLatin1(kPixwrightKey), platform::HKEY_LOCAL_MACHINE);
        // The current folder is passed as the default, so a missing value or an unreadable stored
        // folder leaves the current folder in use.
        const QString stored = ini.ReadString(QString(), kBrowsePath, folder);
        if (QFileInfo(stored).isDir()) folder = stored;
    } catch (const std::exception&) {
    }
    // The volume list must be filled before SetFolder, because ShowInTree chooses the tree root
    // among its entries.
    FillDriveList();
    SetFolder(folder);
}

TFormBrowse::~TFormBrowse() = default;

TFormBrowse* TFormBrowse::Instance() { return browseWindow; }

QWidget* TFormBrowse::BuildPathPanel() {
    auto* panelPath = new QWidget;
    panelPath->setObjectName(QStringLiteral("PanelPath"));
    panelPath->setMinimumWidth(80);
    DriveComboBox_ = new QComboBox(panelPath);
    DriveComboBox_->setObjectName(QStringLiteral("DriveComboBox"));
    DirectoryListBox_ = new QTreeView(panelPath);
    DirectoryListBox_->setObjectName(QStringLiteral("DirectoryListBox"));
    folders_ = new TFolderTreeModel(this);
    DirectoryListBox_->setModel(folders_);
    DirectoryListBox_->setHeaderHidden(true);
    // The column grows to its widest name instead of being clipped, so deep trees scroll sideways.
    DirectoryListBox_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    DirectoryListBox_->header()->setStretchLastSection(false);
    connect(DirectoryListBox_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TFormBrowse::TreeCurrentChanged);
    connect(DirectoryListBox_, &QTreeView::collapsed, folders_, &TFolderTreeModel::Collapsed);
    // activated comes only from the user, not from setCurrentIndex in ShowInTree, so following a
    // folder does not reload its volume root.
    connect(DriveComboBox_, &QComboBox::activated, this, &TFormBrowse::DriveChanged);

    auto* layout = new QVBoxLayout(panelPath);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(DriveComboBox_);
    layout->addWidget(DirectoryListBox_, 1);
    return panelPath;
}

void TFormBrowse::BuildThumbView() {
    zalThumbView_ = new TzalThumbView;
    zalThumbView_->setObjectName(QStringLiteral("zalThumbView"));
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    zalThumbView_->setFont(font);
    zalThumbView_->SetShowHint(true);
    zalThumbView_->setFocusPolicy(Qt::StrongFocus);
    zalThumbView_->SetSortMethod(TSM_FileName);
    zalThumbView_->SetThumbWidth(80);
    zalThumbView_->SetThumbHeight(80);
    zalThumbView_->SetThumbSpace(14);
    zalThumbView_->OnClick = [this](TzalThumbView*) { ThumbClick(); };
    // The view's cancel flag is not set here; cancelling goes through CancelLoading.
    zalThumbView_->OnProgress = [this](QObject*, int position, int total, bool&) { ScanProgress(position, total); };
    zalThumbView_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(zalThumbView_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { popupMenu_->popup(zalThumbView_->mapToGlobal(at)); });
}

void TFormBrowse::BuildPopupMenu() {
    popupMenu_ = new QMenu(this);
    popupMenu_->setObjectName(QStringLiteral("PopupMenu"));
    // Each action gets an object name so that it can be found later with findChild.
    const auto add = [this](QMenu* menu, const char* name, const char* caption) {
        QAction* action = menu->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    connect(add(popupMenu_, "DeleteItem", "Delete permanently "), &QAction::triggered, this,
            &TFormBrowse::DeletePermanently);
    connect(add(popupMenu_, "RecycleItem", "Delete to recycle bin"), &QAction::triggered, this,
            [this] { zalThumbView_->RecycleSelected(true, false); });
    connect(add(popupMenu_, "RenameItem", "Rename"), &QAction::triggered, this, &TFormBrowse::Rename);
    popupMenu_->addSeparator();
    QMenu* sort = popupMenu_->addMenu(QStringLiteral("Sort"));
    sort->setObjectName(QStringLiteral("SortMenu"));
    // The new order applies from the next scan (F5 or another folder).
    for (const TSortItem& item : kSortItems) {
        QAction* action = add(sort, item.name, item.caption);
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, method = item.method] {
            zalThumbView_->SetSortMethod(method);
        });
    }
    sort->addSeparator();
    for (bool descending : {false, true}) {
        QAction* action = add(sort, descending ? "SortDescending" : "SortAscending",
                              descending ? "Descending" : "Ascending");
        action->setCheckable(true);
        connect(action, &QAction::triggered, this,
                [this, descending] { zalThumbView_->SetSortDescending(descending); });
    }
    connect(popupMenu_, &QMenu::aboutToShow, this, &TFormBrowse::PopupMenuPopup);
}

void TFormBrowse::BuildShortcuts() {
    for (QWidget* part : {static_cast<QWidget*>(zalThumbView_), static_cast<QWidget*>(DirectoryListBox_),
                          static_cast<QWidget*>(DriveComboBox_)})
        part->installEventFilter(this);
}

bool TFormBrowse::eventFilter(QObject* watched, QEvent* event) {
    // The window sees Esc and F5 before its parts: F5 is a full folder
    // change here (stored, captioned), not just the view's own refresh.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_F5) {
            // F5 is consumed; Esc is not, so the focused part still sees it after loading is
            // cancelled.
            DirectoryChange();
            return true;
        }
        if (key == Qt::Key_Escape) CancelLoading();
    }
    return QMdiSubWindow::eventFilter(watched, event);
}

void TFormBrowse::FillDriveList() {
    DriveComboBox_->clear();
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // Volumes that are invalid or not ready are left out, so their roots cannot be chosen.
        if (!volume.isValid() || !volume.isReady()) continue;
        const QString root = volume.rootPath();
        // The volume's label, or its device when it has none.
        QString label = volume.name();
        if (label.isEmpty()) label = QFileInfo(QString::fromLocal8Bit(volume.device())).fileName();
        // The item data holds the root path that DriveChanged and ShowInTree read back, for
        // example "/mnt/usb  [usb]".
        DriveComboBox_->addItem(label.isEmpty() ? root : QStringLiteral("%1  [%2]").arg(root, label), root);
    }
}

void TFormBrowse::ShowInTree(const QString& folder) {
    // The volume whose root is the longest start of the folder.
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < DriveComboBox_->count(); ++i) {
        const QString root = DriveComboBox_->itemData(i).toString();
        // A separator is added before matching, so "/home" holds "/home/u" but not "/homework".
        // For "/home/u/pics" with roots "/" and "/home", "/home" wins with length 5.
        const bool holds = folder == root || folder.startsWith(root.endsWith(u'/') ? root : root + u'/');
        if (holds && root.size() > bestLength) {
            best = i;
            bestLength = root.size();
        }
    }
    // Setting the current row below emits currentChanged; the flag keeps TreeCurrentChanged from
    // turning that into a second SetFolder.
    followingTree_ = true;
    if (best >= 0) {
        DriveComboBox_->setCurrentIndex(best);
        const QString root = DriveComboBox_->itemData(best).toString();
        // The tree shows only the chosen volume, starting at its root row.
        DirectoryListBox_->setRootIndex(folders_->IndexOf(root));
    }
    // IndexOf reads any not-yet-read folders on the way, so a deep stored folder can be selected
    // at once.
    const QModelIndex index = folders_->IndexOf(folder);
    if (index.isValid()) {
        DirectoryListBox_->setCurrentIndex(index);
        DirectoryListBox_->scrollTo(index);
        DirectoryListBox_->expand(index);
        ScrollTreeLeft();
    }
    followingTree_ = false;
}

void TFormBrowse::ScrollTreeLeft() {
    // Scrolling to a deep folder scrolls sideways to its indentation too,
    // cutting the start of every name: names are read from their start.
    DirectoryListBox_->horizontalScrollBar()->setValue(0);
}

void TFormBrowse::DriveChanged(int index) {
    const QString root = DriveComboBox_->itemData(index).toString();
    // An empty root, such as an item without data, is ignored.
    if (!root.isEmpty()) SetFolder(root);
}

void TFormBrowse::TreeCurrentChanged(const QModelIndex& current) {
    if (followingTree_ || !current.isValid()) return;
    const QString folder = folders_->FolderPath(current);
    // The shown folder went away under the tree, which moved to a neighbour:
    // show that one once the tree has done changing.
    if (folders_->Changing()) {
        // Queued, so that SetFolder, which moves the tree again, runs only after the model has
        // finished inserting or removing rows.
        QMetaObject::invokeMethod(this, [this, folder] { SetFolder(folder); }, Qt::QueuedConnection);
        return;
    }
    SetFolder(folder);
}

void TFormBrowse::SetFolder(const QString& folder) {
    // Relative paths, ".." and repeated separators are resolved: "pics/../x/" becomes an absolute
    // ".../x".
    folder_ = WithoutTrailingSeparator(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    ShowInTree(folder_);
    DirectoryChange();
}

void TFormBrowse::DirectoryChange() {
    try {
        // Written on every change, F5 included; a failure to store is swallowed.
        platform::TRegistryIniFile ini(QString::fromLatin1(kPixwrightKey), platform::HKEY_LOCAL_MACHINE);
        ini.WriteString(QString(), kBrowsePath, folder_);
    } catch (const std::exception&) {
        // Browsing goes on without the folder stored.
    }
    setWindowTitle(QStringLiteral("Browse, ") + folder_);
    // The start time is later handed to OnScanDone with the end time.
    startTime_ = CounterNs();
    // The view keeps its folder with a trailing separator; the same folder
    // is read again.
    if (WithoutTrailingSeparator(QString::fromStdString(zalThumbView_->Dir())) != folder_)
        zalThumbView_->SetDir(folder_.toStdString());
    else
        zalThumbView_->Refresh();
    // The view's count right after the scan starts; zero or less clears the panel instead of
    // showing "Loading 0 of 0".
    fileCount_ = zalThumbView_->Count();
    panels_[0]->setText(fileCount_ <= 0 ? QString() : QStringLiteral("Loading 0 of %1").arg(fileCount_));
}

void TFormBrowse::CancelLoading() {
    zalThumbView_->SetCancel(true);
    panels_[0]->clear();
}

void TFormBrowse::ScanProgress(int position, int total) {
    // The scan counts as done at the last position: with fileCount_ 10, position 9 ends it.
    // Earlier positions only update the text.
    if (position + 1 < fileCount_) {
        panels_[0]->setText(QStringLiteral("Loading %1 of %2").arg(position).arg(fileCount_));
        return;
    }
    endTime_ = CounterNs();
    if (OnScanDone) OnScanDone(this, endTime_, startTime_);
    panels_[0]->setText(QStringLiteral("Number of image %1").arg(total));
    // The final total replaces the count taken at the start, so ThumbClick reports the true
    // number.
    fileCount_ = total;
}

void TFormBrowse::ThumbClick() {
    // ItemIndex is zero-based; the first image shows as 1.
    panels_[0]->setText(
        QStringLiteral("Selected image %1 of %2").arg(zalThumbView_->ItemIndex() + 1).arg(fileCount_));
}

void TFormBrowse::PopupMenuPopup() {
    const TThumbSortMethod method = zalThumbView_->SortMethod();
    for (const TSortItem& item : kSortItems)
        popupMenu_->findChild<QAction*>(QString::fromLatin1(item.name))->setChecked(item.method == method);
    const bool descending = zalThumbView_->SortDescending();
    popupMenu_->findChild<QAction*>(QStringLiteral("SortAscending"))->setChecked(!descending);
    popupMenu_->findChild<QAction*>(QStringLiteral("SortDescending"))->setChecked(descending);
}

void TFormBrowse::DeletePermanently() {
    // Files are deleted only after a Yes; No leaves them untouched.
    if (Confirm(QStringLiteral("Permanently delete selected file"))) zalThumbView_->DeleteSelected();
}

void TFormBrowse::Rename() {
    // The dialog is prefilled with the selected file's name; when it is cancelled, nothing is
    // renamed.
    QString name = QString::fromStdString(zalThumbView_->GetSelectedFileName());
    if (InputQuery(QStringLiteral("Rename file"), QStringLiteral("New file name:"), name))
        zalThumbView_->RenameSelected(name.toStdString());
}

void TFormBrowse::showEvent(QShowEvent* event) {
    QMdiSubWindow::showEvent(event);
    // The tree was scrolled to the folder before it had its size: now show
    // the folders above the current one and below it alike.
    DirectoryListBox_->scrollTo(DirectoryListBox_->currentIndex(), QAbstractItemView::PositionAtCenter);
    ScrollTreeLeft();
}

void TFormBrowse::closeEvent(QCloseEvent* event) {
    // Thumbnail loading is stopped before the window closes and is deleted on close.
    zalThumbView_->SetCancel(true);
    QMdiSubWindow::closeEvent(event);
}
