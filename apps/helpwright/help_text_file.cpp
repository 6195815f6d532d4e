#include "apps/helpwright/help_text_file.h"

#include <QFile>
#include <QSaveFile>

namespace {

bool failNextCommit = false;

}  // namespace

void FailNextHelpFileCommitForTest() { failNextCommit = true; }

bool THelpTextFile::Load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    original_ = file.readAll();
    lines_.clear();
    qsizetype start = 0;
    while (start < original_.size()) {
        const qsizetype newline = original_.indexOf('\n', start);
        if (newline < 0) {
            lines_.push_back({original_.mid(start), {}});
            break;
        }
        const bool crlf = newline > start && original_.at(newline - 1) == '\r';
        const qsizetype textEnd = crlf ? newline - 1 : newline;
        lines_.push_back({original_.mid(start, textEnd - start), crlf ? "\r\n" : "\n"});
        start = newline + 1;
    }
    return true;
}

int THelpTextFile::IndexOf(const QByteArray& text) const {
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].text.compare(text, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

// New lines end the way the file's lines already do; the files come from
// DOS-era tools, so an empty or one-line file gets CR LF.
QByteArray THelpTextFile::NewLineTerminator() const {
    for (const TextLine& line : lines_)
        if (!line.terminator.isEmpty()) return line.terminator;
    return "\r\n";
}

void THelpTextFile::Insert(int index, const QByteArray& text) {
    const QByteArray eol = NewLineTerminator();
    const size_t at = index < 0 ? 0 : std::min(size_t(index), lines_.size());
    if (at == lines_.size()) {
        // Appending: a last line without a terminator gets one, and the new
        // last line keeps the file's "no final newline" if it had none.
        const bool finalNewline = lines_.empty() || !lines_.back().terminator.isEmpty();
        if (!lines_.empty() && lines_.back().terminator.isEmpty()) lines_.back().terminator = eol;
        lines_.push_back({text, finalNewline ? eol : QByteArray()});
        return;
    }
    lines_.insert(lines_.begin() + std::ptrdiff_t(at), TextLine{text, eol});
}

QByteArray THelpTextFile::Bytes() const {
    QByteArray out;
    out.reserve(original_.size() + 256);
    for (const TextLine& line : lines_) out += line.text + line.terminator;
    return out;
}

bool THelpTextFile::Save(const QString& path) const {
    const QByteArray bytes = Bytes();
    if (bytes == original_) return true;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    if (failNextCommit) {
        failNextCommit = false;
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
