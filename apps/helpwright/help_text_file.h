#pragma once
// An IDE help configuration file held as lines of 8-bit text. Each line
// keeps its own terminator, so a file is written back with the bytes it
// had: its line endings (CR LF or LF), its final newline or the lack of one,
// and any byte that is not ASCII.
#include <QByteArray>
#include <QString>
#include <vector>

class THelpTextFile {
public:
    // False when the file cannot be read.
    bool Load(const QString& path);

    int Count() const { return int(lines_.size()); }
    QByteArray Line(int index) const { return lines_.at(size_t(index)).text; }

    // The first line equal to text without regard to (ASCII) case, or -1.
    int IndexOf(const QByteArray& text) const;
    bool Contains(const QByteArray& text) const { return IndexOf(text) >= 0; }

    // Inserts text before line index; an index past the end appends.
    void Insert(int index, const QByteArray& text);
    void Add(const QByteArray& text) { Insert(Count(), text); }

    QByteArray Bytes() const;
    bool Changed() const { return Bytes() != original_; }

    // Writes the lines back through a temporary file renamed over the old
    // one, so a failed write leaves the old file as it was. A file whose
    // bytes did not change is not touched at all. False when writing failed.
    bool Save(const QString& path) const;

private:
    struct TextLine {
        QByteArray text;
        QByteArray terminator;  // "\r\n", "\n", or "" for a last line without one
    };
    QByteArray NewLineTerminator() const;

    std::vector<TextLine> lines_;
    QByteArray original_;
};

// Tests make the next Save fail after its temporary file was written.
void FailNextHelpFileCommitForTest();
