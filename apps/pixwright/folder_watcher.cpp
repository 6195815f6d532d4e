#include "apps/pixwright/folder_watcher.h"

#include <QFile>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Entries coming and going, and the folder itself going; not the writes to
// files, which a folder listing does not show.
constexpr uint32_t kFolderEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

TFolderWatcher::TFolderWatcher(int settleMs, QObject* parent) : QObject(parent) {
    AddWatch = [](int fd, const char* path, uint32_t events) { return inotify_add_watch(fd, path, events); };
    OnRefused = [](const QString& folder, int error) {
        std::fprintf(stderr,
                     "Browse: the system refused to watch %s (%s); it and folders opened after it may not show "
                     "folders made or removed elsewhere%s\n",
                     QFile::encodeName(folder).constData(), std::strerror(error),
                     error == ENOSPC ? " (the limit is fs.inotify.max_user_watches)" : "");
    };
    settle_.setSingleShot(true);
    settle_.setInterval(settleMs);
    connect(&settle_, &QTimer::timeout, this, &TFolderWatcher::ReadNotices);
    // Without notices (the system's limit reached) folders are only read
    // when opened.
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return;
    notifier_ = new QSocketNotifier(qintptr(fd_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TFolderWatcher::Notified);
}

TFolderWatcher::~TFolderWatcher() {
    if (fd_ < 0) return;
    delete notifier_;
    close(fd_);
}

bool TFolderWatcher::Watch(const QString& folder) {
    if (fd_ < 0) return false;
    if (watches_.contains(folder)) return true;
    const int watch = AddWatch(fd_, QFile::encodeName(folder).constData(), kFolderEvents);
    if (watch < 0) {
        Refused(folder, errno);
        return false;
    }
    watches_.insert(folder, watch);
    // Two paths to one folder (a link) share the system's watch.
    folders_[watch].append(folder);
    return true;
}

void TFolderWatcher::Unwatch(const QString& folder) {
    const auto found = watches_.constFind(folder);
    if (found == watches_.cend()) return;
    const int watch = *found;
    watches_.erase(found);
    QStringList& paths = folders_[watch];
    paths.removeAll(folder);
    if (!paths.isEmpty()) return;
    folders_.remove(watch);
    inotify_rm_watch(fd_, watch);
}

void TFolderWatcher::Refused(const QString& folder, int error) {
    // A folder gone since it was listed, or one the user may not read, is
    // no refusal: there is nothing to follow in it.
    if (error == ENOENT || error == ENOTDIR || error == EACCES || refusalTold_) return;
    refusalTold_ = true;
    if (OnRefused) OnRefused(folder, error);
}

void TFolderWatcher::Notified() {
    // The notices stay queued until they settle, and are read together.
    notifier_->setEnabled(false);
    settle_.start();
}

void TFolderWatcher::ReadNotices() {
    QHash<QString, TFolderNotice> notices;
    const auto noticeOf = [&notices](const QString& folder) -> TFolderNotice& {
        TFolderNotice& notice = notices[folder];
        notice.folder = folder;
        return notice;
    };
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                for (const QString& folder : watches_.keys()) noticeOf(folder).all = true;
                continue;
            }
            const auto found = folders_.constFind(event->wd);
            if (found == folders_.cend()) continue;  // given up since
            const QStringList paths = *found;
            if (event->mask & IN_IGNORED) {
                // The folder went, and its watch with it.
                folders_.remove(event->wd);
                for (const QString& folder : paths) {
                    watches_.remove(folder);
                    noticeOf(folder).all = true;
                }
                continue;
            }
            for (const QString& folder : paths) {
                TFolderNotice& notice = noticeOf(folder);
                if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                    notice.all = true;
                } else if (event->len > 0) {
                    const QString name = QFile::decodeName(event->name);
                    (event->mask & IN_ISDIR ? notice.folders : notice.others).insert(name);
                }
            }
        }
    }
    notifier_->setEnabled(true);
    if (notices.isEmpty() || !OnChange) return;
    QList<TFolderNotice> list = notices.values();
    // Folders above first: a folder that went takes the notices below it along.
    std::sort(list.begin(), list.end(),
              [](const TFolderNotice& a, const TFolderNotice& b) { return a.folder.size() < b.folder.size(); });
    OnChange(list);
}
