#pragma once
// The folder tree of the browse window: the subfolders of each folder the
// user has opened, read when first needed and kept current while other
// programs make, remove or rename folders.
//
// A folder tree shows folders only, yet the system tells of every file made
// or deleted in a folder it shows. The watcher gathers those notices for a
// moment, and a folder is read again only when a notice concerns a folder
// the tree shows or could show; its rows are then compared with what is on
// disk, and only the folders that came or went become inserted or removed
// rows. Files coming and going, however fast, change nothing and read
// nothing. The folder icon is asked for once.
#include "apps/pixwright/folder_watcher.h"

#include <QAbstractItemModel>
#include <QCollator>
#include <QIcon>

#include <memory>
#include <optional>
#include <vector>

class QAbstractFileIconProvider;

class TFolderTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // How long notices are gathered before they are looked at: new folders
    // show this late at most.
    static constexpr int kSettleMs = 200;

    explicit TFolderTreeModel(QObject* parent = nullptr);
    ~TFolderTreeModel() override;

    // The row of an absolute folder path, reading the folders on the way
    // that were not read yet; invalid when there is no such folder.
    QModelIndex IndexOf(const QString& path);
    // The absolute path of a row's folder.
    QString FolderPath(const QModelIndex& index) const;
    // Whether rows are being inserted or removed right now: a view's current
    // row that moves because of it should not start reading other folders
    // before the change is over.
    bool Changing() const { return changing_ > 0; }
    // How many times a folder's entries have been read.
    int Readings(const QString& folder) const { return readings_.value(folder); }
    // Where the folder icon comes from (not owned; nullptr: the default one).
    void SetIconProvider(QAbstractFileIconProvider* provider);
    // A view collapsed the row: the folders below it are hidden and no
    // longer followed (the row's own folder is, for its arrow). They are
    // read again when shown.
    void Collapsed(const QModelIndex& index);
    // The folders followed for changes now.
    QStringList Watched() const { return watcher_.Watched(); }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    struct Node {
        QString name;  // empty for the file system's root
        Node* parent = nullptr;
        int row = 0;
        bool read = false;  // its subfolders are known and watched
        // Not read, but seen to hold a subfolder: it shows an arrow.
        bool holdsFolders = false;
        std::vector<std::unique_ptr<Node>> children;
    };

    Node* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOfNode(Node* node) const;
    QString PathOf(const Node* node) const;
    // The node of a path among those already known, without reading.
    Node* Known(const QString& path) const;
    Node* ChildNamed(const Node* node, const QString& name) const;
    QStringList Subfolders(const QString& path);
    bool HasSubfolder(const QString& path) const;
    void Read(Node* node);
    // Whether a folder not read yet has subfolders; one without any is
    // read (and watched) at once, so that its first subfolder gives it an arrow.
    bool Peek(Node* node);
    // The node and the folders below it stop being followed.
    void Forget(Node* node);
    // Makes the node's rows those of names (sorted): removes the folders
    // that went, inserts the ones that came, leaves the rest alone.
    void Update(Node* node, const QStringList& names);
    void Unwatch(Node* node);
    void Renumber(Node* node, size_t from);
    // Whether a notice may change the node's rows.
    bool MayChangeRows(const TFolderNotice& notice, const Node* node) const;
    void FoldersChanged(const QList<TFolderNotice>& notices);

    std::unique_ptr<Node> root_;
    TFolderWatcher watcher_{kSettleMs};
    QCollator collator_;
    std::unique_ptr<QAbstractFileIconProvider> ownProvider_;
    QAbstractFileIconProvider* provider_ = nullptr;
    mutable std::optional<QIcon> folderIcon_;
    QHash<QString, int> readings_;
    int changing_ = 0;
};
