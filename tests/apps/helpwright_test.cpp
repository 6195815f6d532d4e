/*
 * Checks the help-merging tool: THelpTextFile's byte-exact load and save, and what MergeHelpFiles
 * adds to each IDE's .cfg, .cnt and .oh* files. Further checks cover that a repeat run and a
 * failed write change nothing, that MergeAllIdes finds IDE folders from ROOTDIR settings, and that
 * the form asks one yes/no question. Helpers write raw bytes and read them back, so every
 * expectation compares whole files. The fixture supplies a scratch home and a temporary folder.
 */
#include "apps/helpwright/form_helpwright.h"
#include "apps/helpwright/help_merge.h"
#include "apps/helpwright/help_text_file.h"
#include "common/scratch_home.h"
#include "common/test_support.h"
#include "platform/path_mapper.h"
#include "platform/registry.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// An unreadable file yields a marker instead of an empty array, so a missing file never equals an
// expected empty one.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    // Parents are made first, so files can be written into mapped drive folders and Help
    // subfolders that do not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The ending follows every line including the last, so Lines({"a"}) is "a\r\n".
QByteArray Lines(std::initializer_list<const char*> lines, const char* eol = "\r\n") {
    QByteArray out;
    for (const char* l : lines) out += QByteArray(l) + eol;
    return out;
}

// Ten numbered filler lines, as a help file's other entries.
QByteArray Filler(int first, int count) {
    QByteArray out;
    for (int i = 0; i < count; ++i) out += "line " + QByteArray::number(first + i) + "\r\n";
    return out;
}

// A null root writes no ROOTDIR value under the key, which is the case the Delphi 7 expectation
// depends on.
void SetRootDir(const QString& key, const QString* root) {
    platform::TRegistry reg(platform::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(key, true));
    if (root) reg.WriteString(QStringLiteral("ROOTDIR"), *root);
}

class HelpwrightMerge : public ::testing::Test {
protected:
    testsupport::ScratchHome home;
    testsupport::TempDir dir;
    // The trailing slash lets file names be appended directly, as every call below does.
    QString Folder() const { return QString::fromStdString(dir.path().string()) + "/"; }
};

}  // namespace

TEST(HelpwrightTextFile, KeepsLineEndingsFinalNewlineAndEightBitBytes) {
    struct Case {
        const char* name;
        QByteArray before;
        QByteArray after;  // after Add("new")
    };
    const Case cases[] = {
        {"crlf", "a\r\nb\r\n", "a\r\nb\r\nnew\r\n"},
        {"lf", "a\nb\n", "a\nb\nnew\n"},
        {"no final newline", "a\r\nb", "a\r\nb\r\nnew"},
        {"empty file", "", "new\r\n"},
        {"latin-1 bytes", "caf\xe9\n", "caf\xe9\nnew\n"},
    };
    testsupport::TempDir dir;
    // One path serves all cases; opening for writing truncates it, so each case starts from its
    // own bytes alone.
    for (const Case& c : cases) {
        const QString path = QString::fromStdString(dir.file("f.txt"));
        WriteAll(path, c.before);
        THelpTextFile file;
        ASSERT_TRUE(file.Load(path)) << c.name;
        EXPECT_EQ(file.Bytes(), c.before) << c.name;
        // The cases show that Add follows the file's own line ending, uses CRLF in an empty file,
        // and keeps a missing final newline missing by putting the ending before the new line.
        file.Add("new");
        ASSERT_TRUE(file.Save(path)) << c.name;
        EXPECT_EQ(ReadAll(path), c.after) << c.name;
    }
}

TEST_F(HelpwrightMerge, CfgLinkGoesUnderTheThirdPartyHeading) {
    struct Case {
        const char* name;
        QByteArray before;
        QByteArray after;
    };
    // Imaging is merged before TWAIN. Where a pass inserts two lines below the heading, the TWAIN
    // link lands above the imaging one; where the heading is the last line, both are appended in
    // merge order. The heading is matched regardless of case.
    const Case cases[] = {
        {"no heading: a new section at the end", Lines({"a", "b"}),
         Lines({"a", "b", "", "; Third-party Help", ";-----------------", ":Link zalTWAIN.hlp",
                ":Link zalImaging.hlp"})},
        {"heading last: link appended", Lines({"a", "; Third-party Help"}),
         Lines({"a", "; Third-party Help", ":Link zalImaging.hlp", ":Link zalTWAIN.hlp"})},
        {"heading with lines below: two lines down",
         Lines({"; third-party help", ";---", ":Link other.hlp", "z"}),
         Lines({"; third-party help", ";---", ":Link zalTWAIN.hlp", ":Link zalImaging.hlp", ":Link other.hlp",
                "z"})},
    };
    for (const Case& c : cases) {
        WriteAll(Folder() + "D7.cfg", c.before);
        ASSERT_TRUE(MergeHelpFiles(Folder(), "Delphi 7", "D7")) << c.name;
        EXPECT_EQ(ReadAll(Folder() + "D7.cfg"), c.after) << c.name;
    }
}

TEST_F(HelpwrightMerge, OlderContentsFilesGetIndexAndIncludeLines) {
    // "; Index section" at line 10 of 20: the imaging index line lands at
    // 14, then the TWAIN pass puts its own at 12, moving the first to 15.
    const QByteArray before = Filler(0, 10) + "; Index section\r\n" + Filler(11, 9);
    WriteAll(Folder() + "Delphi4.cnt", before);
    ASSERT_TRUE(MergeHelpFiles(Folder(), "Delphi 4", "Delphi4"));
    THelpTextFile file;
    ASSERT_TRUE(file.Load(Folder() + "Delphi4.cnt"));
    EXPECT_EQ(file.Line(15), QByteArray(":Index Pictorion for Delphi=zalImaging.hlp"));
    EXPECT_EQ(file.Line(12), QByteArray(":Index Scanorion for Delphi=zalTwain.hlp"));
    // No include section yet: each pass appends one, the second finds the
    // heading and puts its line two below it.
    const int include = file.IndexOf("; Include section");
    // Must be above 0 so that the line before it, expected to be the blank separator, exists.
    ASSERT_GT(include, 0);
    EXPECT_EQ(file.Line(include - 1), QByteArray(""));
    EXPECT_EQ(file.Line(include + 1), QByteArray(";================"));
    EXPECT_EQ(file.Line(include + 2), QByteArray(":Include zalTWAIN.cnt"));
    EXPECT_EQ(file.Line(include + 3), QByteArray(":Include zalImaging.cnt"));

    // C++Builder wording, and an include line in other case counts as present.
    WriteAll(Folder() + "bcb3.cnt", Lines({":include zalImaging.cnt", ":INCLUDE ZALTWAIN.CNT"}));
    ASSERT_TRUE(MergeHelpFiles(Folder(), "C++Builder 3", "bcb3"));
    ASSERT_TRUE(file.Load(Folder() + "bcb3.cnt"));
    EXPECT_TRUE(file.Contains(":Index Pictorion for C++Builder=zalImaging.hlp"));
    EXPECT_EQ(file.IndexOf("; Include section"), -1);

    // The newer IDEs keep their contents file as it is.
    WriteAll(Folder() + "D7.cnt", Lines({"a"}));
    ASSERT_TRUE(MergeHelpFiles(Folder(), "Delphi 7", "D7"));
    EXPECT_EQ(ReadAll(Folder() + "D7.cnt"), Lines({"a"}));
}

TEST_F(HelpwrightMerge, SecondRunChangesNoByteAndWritesNoFile) {
    // Every file starts with one line, so the first run has something to add to each of the five.
    for (const char* ext : {".cfg", ".cnt", ".ohc", ".ohi", ".ohl"}) WriteAll(Folder() + "Delphi3" + ext, "x\r\n");
    ASSERT_TRUE(MergeHelpFiles(Folder(), "Delphi 3", "Delphi3"));
    EXPECT_EQ(ReadAll(Folder() + "Delphi3.ohi"), Lines({"x", ":INDEX =zalImaging.hlp", ":INDEX =zalTWAIN.hlp"}));

    QMap<QString, QByteArray> bytes;
    for (const QFileInfo& fi : QDir(Folder()).entryInfoList(QDir::Files)) {
        bytes[fi.fileName()] = ReadAll(fi.filePath());
        // Old times, so a rewrite in the same second would still show.
        QFile f(fi.filePath());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000, Qt::UTC),
                                  QFileDevice::FileModificationTime));
    }
    // The second run must find every link already there. Unchanged bytes alone would not show an
    // identical rewrite, so the old modification time must survive too.
    ASSERT_TRUE(MergeHelpFiles(Folder(), "Delphi 3", "Delphi3"));
    // A file that appeared since the snapshot has no entry in the map, and its fresh time fails
    // the time check.
    for (const QFileInfo& fi : QDir(Folder()).entryInfoList(QDir::Files)) {
        EXPECT_EQ(ReadAll(fi.filePath()), bytes[fi.fileName()]) << fi.fileName().toStdString();
        EXPECT_EQ(fi.lastModified().toSecsSinceEpoch(), 1000000000) << fi.fileName().toStdString();
    }
}

TEST_F(HelpwrightMerge, AFileThatCannotBeWrittenKeepsItsOldBytesAndStopsThatIde) {
    WriteAll(Folder() + "D7.cfg", "old\r\n");
    WriteAll(Folder() + "D7.ohc", "old\r\n");
    // Only the next commit fails, yet both files must keep their bytes. So after the failure this
    // IDE's remaining files are not written either, and the temporary file made for the failed one
    // must be removed.
    FailNextHelpFileCommitForTest();
    EXPECT_FALSE(MergeHelpFiles(Folder(), "Delphi 7", "D7"));
    EXPECT_EQ(ReadAll(Folder() + "D7.cfg"), QByteArray("old\r\n"));
    EXPECT_EQ(ReadAll(Folder() + "D7.ohc"), QByteArray("old\r\n"));
    // Exactly the two files written above remain.
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files).size(), 2);  // no temporary file left
}

TEST_F(HelpwrightMerge, IdeFoldersComeFromTheSettingsWithoutCreatingKeys) {
    // Delphi 7 without ROOTDIR: the help folder below the mapped "C:\".
    SetRootDir(R"(SOFTWARE\Borland\Delphi\7.0)", nullptr);
    // Delphi 7's help folder is the mapped C:\Help\; it is made here so the merge finds D7VCL.ohl
    // there.
    const QString cHelp = platform::MapDrivePath(QStringLiteral("C:\\Help\\"), true);
    QDir().mkpath(cHelp);
    // An empty file still gets both links, as the expectation after the merge shows.
    WriteAll(cHelp + "D7VCL.ohl", "");
    // Delphi 3 below a drive path; C++Builder 4 below a Linux path with "/".
    const QString d3 = QStringLiteral("C:\\Borland\\Delphi3");
    SetRootDir(R"(SOFTWARE\Borland\Delphi\3.0)", &d3);
    WriteAll(platform::MapDrivePath(QStringLiteral("C:\\Borland\\Delphi3\\Help\\Delphi3.ohc"), true), "");
    // A Linux root ending in "/" with "Help/" below it checks that the two styles of path join
    // cleanly.
    const QString b4 = Folder() + "bcb4/";
    SetRootDir(R"(SOFTWARE\Borland\C++Builder\4.0)", &b4);
    WriteAll(Folder() + "bcb4/Help/bcb4.ohi", "");
    // C++Builder 5 names a folder that does not exist: skipped silently.
    const QString missing = Folder() + "nowhere";
    SetRootDir(R"(SOFTWARE\Borland\C++Builder\5.0)", &missing);

    // Delphi 6 has no key at all. The final check shows that looking it up creates none.
    MergeAllIdes();
    EXPECT_EQ(ReadAll(cHelp + "D7VCL.ohl"), Lines({":LINK zalImaging.hlp", ":LINK zalTWAIN.hlp"}));
    EXPECT_EQ(ReadAll(platform::MapDrivePath(QStringLiteral("C:\\Borland\\Delphi3\\Help\\Delphi3.ohc"))),
              Lines({":INCLUDE zalImaging.cnt", ":INCLUDE zalTWAIN.cnt"}));
    EXPECT_EQ(ReadAll(Folder() + "bcb4/Help/bcb4.ohi"), Lines({":INDEX =zalImaging.hlp", ":INDEX =zalTWAIN.hlp"}));
    // The missing folder is passed over, not created.
    EXPECT_FALSE(QFileInfo::exists(missing));
    platform::TRegistry reg(platform::HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(reg.KeyExists(R"(\SOFTWARE\Borland\Delphi\6.0)"));
}

TEST_F(HelpwrightMerge, FormAsksOnceAndNoClosesWithoutEdits) {
    const QString root = Folder();
    SetRootDir(R"(SOFTWARE\Borland\Delphi\4.0)", &root);
    WriteAll(Folder() + "Help/Delphi4.ohl", "x\n");
    // No runs first, so the file still holds only "x\n" when the Yes run starts; both forms use
    // the same file.
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        TFormHelpwright form;
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Helpwright"));
        QString question;
        // The zero-delay shot runs once the loop below starts. The poll then retries every 10 ms
        // because the box may not be up yet, and stops after its click.
        QTimer::singleShot(0, [&] {
            // The question comes after the window is shown; answer it then.
            auto answerBox = [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return false;
                question = box->text();
                box->button(answer)->click();
                return true;
            };
            // Parented to the form, the poll timer is deleted with it, so no poll outlives its
            // loop iteration.
            auto* poll = new QTimer(&form);
            QObject::connect(poll, &QTimer::timeout, [=] {
                if (answerBox()) poll->stop();
            });
            poll->start(10);
        });
        form.show();
        // Up to 200 rounds of about 10 ms each, roughly two seconds, for the form to close itself
        // after the answer.
        for (int i = 0; i < 200 && form.isVisible(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(question, QStringLiteral("Merge the Pictorion for Delphi Help into Delphi/C++Builder?"));
        // Yes adds both LINK lines with the file's LF ending; No leaves the bytes as they were.
        const QByteArray expected = answer == QMessageBox::Yes ? QByteArray("x\n:LINK zalImaging.hlp\n:LINK zalTWAIN.hlp\n")
                                                               : QByteArray("x\n");
        EXPECT_EQ(ReadAll(Folder() + "Help/Delphi4.ohl"), expected);
    }
}
