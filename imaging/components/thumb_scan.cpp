#include "imaging/components/thumb_scan.h"

#include "imaging/formats/image_file_mgr.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cstdint>

namespace thumbs {

std::string WithTrailingSeparator(const std::string& dir) {
    if (dir.empty() || dir.back() == '/') return dir;
    return dir + '/';
}

std::vector<std::string> ScanImageFiles(const std::string& dir) {
    std::vector<std::string> files;
    if (dir.empty()) return files;
    const QDir folder(QString::fromStdString(dir));
    // Files only, hidden ones left out; by name regardless of case, so that
    // the order does not depend on the file system.
    const QFileInfoList entries = folder.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        if (!entry.isFile()) continue;  // a FIFO or device under a link
        const std::string name = entry.fileName().toStdString();
        if (TzalImageFileMgr::GetFormatFromName(name) >= FF_UNKNOWN) continue;
        files.push_back(WithTrailingSeparator(dir) + name);
    }
    return files;
}

namespace {

QString LowerName(const std::string& path) { return QFileInfo(QString::fromStdString(path)).fileName().toLower(); }

QString LowerExt(const QString& lowerName) {
    const qsizetype dot = lowerName.lastIndexOf('.');
    return dot < 0 ? QString() : lowerName.mid(dot);
}

// Each entry's key is read once per sort.
struct Entry {
    std::string path;
    QString name;
    QString ext;
    int64_t number = 0;  // time in ms or size in bytes
};

int CompareEntries(const Entry& a, const Entry& b, TThumbSortMethod method) {
    switch (method) {
    case TSM_FileName: return QString::localeAwareCompare(a.name, b.name);
    case TSM_FileExt: {
        const int byExt = QString::localeAwareCompare(a.ext, b.ext);
        return byExt != 0 ? byExt : QString::localeAwareCompare(a.name, b.name);
    }
    case TSM_FileTimeStamp:
    case TSM_FileSize: return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
    case TSM_None: break;
    }
    return 0;
}

}  // namespace

void SortThumbFiles(std::vector<std::string>& files, TThumbSortMethod method, bool descending) {
    if (method == TSM_None || files.size() < 2) return;
    std::vector<Entry> entries;
    entries.reserve(files.size());
    for (std::string& path : files) {
        Entry e;
        e.name = LowerName(path);
        e.ext = LowerExt(e.name);
        const QFileInfo info(QString::fromStdString(path));
        if (method == TSM_FileTimeStamp) e.number = info.lastModified().toMSecsSinceEpoch();
        // A file that cannot be read has no size and sorts with the empty ones.
        if (method == TSM_FileSize) e.number = info.exists() ? info.size() : 0;
        e.path = std::move(path);
        entries.push_back(std::move(e));
    }
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        const int c = CompareEntries(a, b, method);
        return descending ? c > 0 : c < 0;
    });
    for (size_t i = 0; i < files.size(); ++i) files[i] = std::move(entries[i].path);
}

}  // namespace thumbs
