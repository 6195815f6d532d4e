#include "apps/pixwright/folder_tree_model.h"

#include <QAbstractFileIconProvider>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

TFolderTreeModel::TFolderTreeModel(QObject* parent)
    : QAbstractItemModel(parent),
      root_(std::make_unique<Node>()),
      ownProvider_(std::make_unique<QAbstractFileIconProvider>()),
      provider_(ownProvider_.get()) {
    // Names as a file manager orders them: case aside, numbers by value.
    collator_.setNumericMode(true);
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    watcher_.OnChange = [this](const QList<TFolderNotice>& notices) { FoldersChanged(notices); };
}

TFolderTreeModel::~TFolderTreeModel() = default;

void TFolderTreeModel::SetIconProvider(QAbstractFileIconProvider* provider) {
    provider_ = provider ? provider : ownProvider_.get();
    folderIcon_.reset();
}

QModelIndex TFolderTreeModel::IndexOf(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    if (!clean.startsWith(u'/')) return {};
    Node* node = root_.get();
    for (const QString& name : clean.split(u'/', Qt::SkipEmptyParts)) {
        if (!node->read) Read(node);
        node = ChildNamed(node, name);
        if (!node) return {};
    }
    return IndexOfNode(node);
}

QString TFolderTreeModel::FolderPath(const QModelIndex& index) const {
    const Node* node = NodeOf(index);
    return node ? PathOf(node) : QString();
}

TFolderTreeModel::Node* TFolderTreeModel::NodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

QModelIndex TFolderTreeModel::IndexOfNode(Node* node) const { return createIndex(node->row, 0, node); }

QString TFolderTreeModel::PathOf(const Node* node) const {
    if (!node->parent) return QStringLiteral("/");
    QString path;
    for (; node->parent; node = node->parent) path.prepend(u'/' + node->name);
    return path;
}

TFolderTreeModel::Node* TFolderTreeModel::Known(const QString& path) const {
    Node* node = root_.get();
    for (const QString& name : path.split(u'/', Qt::SkipEmptyParts)) {
        node = ChildNamed(node, name);
        if (!node) return nullptr;
    }
    return node;
}

TFolderTreeModel::Node* TFolderTreeModel::ChildNamed(const Node* node, const QString& name) const {
    for (const auto& child : node->children)
        if (child->name == name) return child.get();
    return nullptr;
}

QStringList TFolderTreeModel::Subfolders(const QString& path) {
    ++readings_[path];
    QStringList names;
    // Hidden folders stay out, as in a file manager by default.
    QDirIterator it(path, QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) names << it.nextFileInfo().fileName();
    std::sort(names.begin(), names.end(), [this](const QString& a, const QString& b) {
        const int order = collator_.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    return names;
}

bool TFolderTreeModel::HasSubfolder(const QString& path) const {
    QDirIterator it(path, QDir::Dirs | QDir::NoDotAndDotDot);
    return it.hasNext();
}

void TFolderTreeModel::Read(Node* node) {
    const QString path = PathOf(node);
    node->read = true;
    node->holdsFolders = false;
    watcher_.Watch(path);
    Update(node, Subfolders(path));
}

bool TFolderTreeModel::Peek(Node* node) {
    // Rows known from an earlier reading are checked when the row opens.
    if (node->holdsFolders || !node->children.empty()) return true;
    const QString path = PathOf(node);
    // Watched before the look, so that a subfolder made right after it is
    // noticed; a view asks while it lays rows out, so no rows change here.
    watcher_.Watch(path);
    if (HasSubfolder(path)) {
        watcher_.Unwatch(path);
        node->holdsFolders = true;
        return true;
    }
    node->read = true;
    return false;
}

void TFolderTreeModel::Collapsed(const QModelIndex& index) {
    Node* node = NodeOf(index);
    if (!node) return;
    for (const auto& child : node->children) Forget(child.get());
}

void TFolderTreeModel::Forget(Node* node) {
    if (node->read) watcher_.Unwatch(PathOf(node));
    node->read = false;
    node->holdsFolders = false;
    for (const auto& child : node->children) Forget(child.get());
}

void TFolderTreeModel::Update(Node* node, const QStringList& names) {
    const QModelIndex parent = IndexOfNode(node);
    ++changing_;
    // Folders that went, from the last row up so that the rows above keep
    // their numbers.
    const QSet<QString> wanted(names.cbegin(), names.cend());
    auto& children = node->children;
    for (int row = int(children.size()) - 1; row >= 0; --row) {
        if (wanted.contains(children[size_t(row)]->name)) continue;
        beginRemoveRows(parent, row, row);
        Unwatch(children[size_t(row)].get());
        children.erase(children.begin() + row);
        Renumber(node, size_t(row));
        endRemoveRows();
    }
    // Folders that came, each at its place in the order; names is sorted
    // and so are the rows that stayed, so one pass merges them.
    size_t at = 0;
    for (const QString& name : names) {
        if (at < children.size() && children[at]->name == name) {
            ++at;
            continue;
        }
        // A name before the row at 'at' in the order goes in here.
        beginInsertRows(parent, int(at), int(at));
        auto child = std::make_unique<Node>();
        child->name = name;
        child->parent = node;
        children.insert(children.begin() + std::ptrdiff_t(at), std::move(child));
        Renumber(node, at);
        endInsertRows();
        ++at;
    }
    --changing_;
}

void TFolderTreeModel::Unwatch(Node* node) {
    if (node->read) watcher_.Unwatch(PathOf(node));
    for (const auto& child : node->children) Unwatch(child.get());
}

void TFolderTreeModel::Renumber(Node* node, size_t from) {
    for (size_t i = from; i < node->children.size(); ++i) node->children[i]->row = int(i);
}

bool TFolderTreeModel::MayChangeRows(const TFolderNotice& notice, const Node* node) const {
    if (notice.all) return true;
    // Hidden entries are never rows.
    const auto hidden = [](const QString& name) { return name.startsWith(u'.'); };
    if (std::any_of(notice.folders.cbegin(), notice.folders.cend(), [&](const QString& name) { return !hidden(name); }))
        return true;
    // Another entry counts when it was a row (a link to a folder that went)
    // or is a folder now (a link to one that came).
    const QString prefix = notice.folder.endsWith(u'/') ? notice.folder : notice.folder + u'/';
    return std::any_of(notice.others.cbegin(), notice.others.cend(), [&](const QString& name) {
        return !hidden(name) && (ChildNamed(node, name) || QFileInfo(prefix + name).isDir());
    });
}

void TFolderTreeModel::FoldersChanged(const QList<TFolderNotice>& notices) {
    // The notices come folders above first: a folder that went takes the
    // folders below it along, whose notices then find no node.
    for (const TFolderNotice& notice : notices) {
        Node* node = Known(notice.folder);
        if (node && node->read && MayChangeRows(notice, node)) Update(node, Subfolders(notice.folder));
    }
}

QModelIndex TFolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    if (!parent.isValid()) return row == 0 ? IndexOfNode(root_.get()) : QModelIndex();
    const Node* node = NodeOf(parent);
    if (size_t(row) >= node->children.size()) return {};
    return IndexOfNode(node->children[size_t(row)].get());
}

QModelIndex TFolderTreeModel::parent(const QModelIndex& child) const {
    const Node* node = NodeOf(child);
    if (!node || !node->parent) return {};
    return IndexOfNode(node->parent);
}

int TFolderTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return 1;
    if (parent.column() != 0) return 0;
    return int(NodeOf(parent)->children.size());
}

int TFolderTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TFolderTreeModel::data(const QModelIndex& index, int role) const {
    const Node* node = NodeOf(index);
    if (!node) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return node->parent ? node->name : QStringLiteral("/");
    case Qt::DecorationRole:
        // Looking an icon up in the icon themes searches the disk, and finds
        // nothing on a machine without them: the answer, icon or none, is kept.
        if (!folderIcon_) folderIcon_ = provider_->icon(QAbstractFileIconProvider::Folder);
        return *folderIcon_;
    default:
        return {};
    }
}

Qt::ItemFlags TFolderTreeModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool TFolderTreeModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid()) return true;
    Node* node = NodeOf(parent);
    if (node->read) return !node->children.empty();
    // Only the first entries of a folder not read yet are looked at, until
    // one is a folder; an empty one is followed from then on, so that it
    // gains its arrow with its first subfolder.
    return const_cast<TFolderTreeModel*>(this)->Peek(node);
}

bool TFolderTreeModel::canFetchMore(const QModelIndex& parent) const {
    const Node* node = NodeOf(parent);
    return node && !node->read;
}

void TFolderTreeModel::fetchMore(const QModelIndex& parent) {
    Node* node = NodeOf(parent);
    if (node && !node->read) Read(node);
}
