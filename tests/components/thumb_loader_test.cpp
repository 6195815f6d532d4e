/*
 * Tests TLoadImageFile in three ways: the synchronous Load with a manager owned by the caller, the
 * queued LoadFile, and retirement. LoadFile must hand each result to OnImageLoaded on the GUI
 * thread, in the order the requests were made. A retired loader delivers nothing more, and
 * JoinRetired or the event loop clears it from the retired count. Recorder notes each hand-over
 * and drops the thumbnail.
 */
#include "thumb_fixtures.h"

#include "imaging/components/thumb_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

using namespace thumbs;
using thumbtest::WriteImage;

namespace {

// Records every hand-over, in order.
struct Recorder {
    std::vector<std::string> names;
    std::vector<bool> loaded;
    void Attach(TLoadImageFile& loader) {
        // The handler takes the record by reference and resets its thumbnail, so the recorder
        // keeps names and outcomes but no images.
        loader.OnImageLoaded = [this](TLoadImageFile*, TThumbLoaded& l) {
            names.push_back(l.request.fileName);
            loaded.push_back(l.thumb != nullptr);
            l.thumb.reset();
        };
    }
};

TThumbRequest Request(const std::string& name, uint64_t generation = 1) {
    TThumbRequest r;
    r.generation = generation;
    r.fileName = name;
    return r;
}

}  // namespace

TEST(ThumbLoader, ReadsAndReducesWithItsOwnManager) {
    testsupport::TempDir dir;
    WriteImage(dir.file("wide.bmp"), 200, 100, platform::RGB(10, 20, 30));
    TzalImageFileMgr mgr;
    const TThumbLoaded l = TLoadImageFile::Load(Request(dir.file("wide.bmp")), mgr);
    ASSERT_TRUE(l.thumb);
    EXPECT_EQ(l.width, 200);
    EXPECT_EQ(l.height, 100);
    EXPECT_EQ(l.bitCount, 24);
    // The default request box reduces 200x100 to 50x25, keeping the ratio of 2 to 1.
    EXPECT_EQ(l.thumb->Width(), 50);
    EXPECT_EQ(l.thumb->Height(), 25);
    EXPECT_EQ(l.thumb->Pixel(7, 7), platform::RGB(10, 20, 30));
    EXPECT_EQ(l.thumb->ImageInfo()->FileFormat(), FF_BMP);

    // Missing, empty, not a picture, a folder: no picture, no exception.
    std::ofstream(dir.file("junk.bmp")) << "not a bitmap";
    std::filesystem::create_directory(dir.file("dir.bmp"));
    // None of these files gives a thumbnail, and Load must return a record without throwing for
    // every one of them.
    for (const std::string& name : {dir.file("gone.bmp"), std::string(), dir.file("junk.bmp"), dir.file("dir.bmp")})
        EXPECT_FALSE(TLoadImageFile::Load(Request(name), mgr).thumb) << name;
}

TEST(ThumbLoader, HandsOverEveryRequestInOrderOnTheGuiThread) {
    TLoadImageFile::SetIdlePriority(true);
    testsupport::TempDir dir;
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i) {
        names.push_back(dir.file("f" + std::to_string(i) + ".bmp"));
        // File 3 is never written, so its hand-over comes in its turn with no thumbnail, as the
        // last check expects.
        if (i != 3) WriteImage(names.back(), 30 + i, 20, platform::RGB(i, 0, 0));
    }
    Recorder rec;
    {
        TLoadImageFile loader;
        rec.Attach(loader);
        const Qt::HANDLE gui = QThread::currentThreadId();
        bool offThread = false;
        auto inner = loader.OnImageLoaded;
        // Wraps the recorder's handler to note whether any hand-over ran off the thread that made
        // the requests.
        loader.OnImageLoaded = [&](TLoadImageFile* s, TThumbLoaded& l) {
            offThread |= QThread::currentThreadId() != gui;
            inner(s, l);
        };
        for (const auto& n : names) loader.LoadFile(Request(n));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rec.names.size() == names.size(); }, 30000));
        EXPECT_FALSE(offThread);
    }
    EXPECT_EQ(rec.names, names);
    EXPECT_EQ(rec.loaded, (std::vector<bool>{true, true, true, false, true, true}));
}

TEST(ThumbLoader, RetiredLoaderIsDetachedAndJoined) {
    testsupport::TempDir dir;
    for (int i = 0; i < 20; ++i) WriteImage(dir.file(std::to_string(i) + ".bmp"), 1200, 900, platform::RGB(0, i, 0));
    Recorder rec;
    auto loader = std::make_unique<TLoadImageFile>();
    rec.Attach(*loader);
    for (int i = 0; i < 20; ++i) loader->LoadFile(Request(dir.file(std::to_string(i) + ".bmp")));
    // At least one result must arrive first, so that retirement happens with most of the twenty
    // large files still queued.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rec.names.empty(); }, 30000));
    // Retired in the middle of the queue: what it still reads goes nowhere.
    TLoadImageFile::Retire(std::move(loader));
    const size_t seen = rec.names.size();
    // The event loop runs for a while after retirement; any result still delivered would grow the
    // names list.
    QTest::qWait(50);
    TLoadImageFile::JoinRetired();
    EXPECT_EQ(TLoadImageFile::RetiredCount(), 0);
    EXPECT_EQ(rec.names.size(), seen);
    // Retirement came before all twenty files had been delivered.
    EXPECT_LT(seen, 20u);
}

TEST(ThumbLoader, RetiredLoaderEndsAndIsFreedByTheEventLoop) {
    auto loader = std::make_unique<TLoadImageFile>();
    TLoadImageFile::Retire(std::move(loader));
    // JoinRetired is not called here, so the count reaches zero only through the event loop that
    // qWaitFor keeps running.
    ASSERT_TRUE(QTest::qWaitFor([] { return TLoadImageFile::RetiredCount() == 0; }, 10000));
}
