#pragma once
// Tells which watched folders had entries come or go, gathered over a short
// time. The system queues a notice for every file made or deleted in a
// watched folder; they are left queued until the settling time after the
// first one has passed and then read all at once, so that a folder where
// another program makes and deletes files many times a second wakes the
// program a few times a second, not once per file. A notice says whether
// the entry was a folder; those are the ones a folder tree cares about.
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>

class QSocketNotifier;

struct TFolderNotice {
    QString folder;
    // The folder went itself, or notices were lost: anything in it may
    // have changed.
    bool all = false;
    // Folders that came or went in it (a rename is both), by name.
    QSet<QString> folders;
    // Other entries (files, links) that came or went, by name.
    QSet<QString> others;
};

class TFolderWatcher : public QObject {
public:
    explicit TFolderWatcher(int settleMs, QObject* parent = nullptr);
    ~TFolderWatcher() override;

    // Watches a folder (again: no change). False when the system refuses.
    bool Watch(const QString& folder);
    void Unwatch(const QString& folder);
    QStringList Watched() const { return watches_.keys(); }

    // Called with what happened once the notices have settled.
    std::function<void(const QList<TFolderNotice>& notices)> OnChange;
    // Called the first time the system refuses a watch for a folder that is
    // there and readable (its limit of watches reached, say): from then on
    // some folders are not followed, which the user should hear of once,
    // not per folder. Unless replaced it writes a line on standard error.
    std::function<void(const QString& folder, int error)> OnRefused;
    // Asks the system for a watch: inotify_add_watch unless replaced, e.g.
    // by tests that make the system refuse.
    std::function<int(int fd, const char* path, uint32_t events)> AddWatch;

private:
    void Refused(const QString& folder, int error);
    void Notified();
    void ReadNotices();

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QTimer settle_;
    QHash<QString, int> watches_;      // folder -> watch
    QHash<int, QStringList> folders_;  // watch -> its folders (one per path to it)
    bool refusalTold_ = false;
};
