// Each thread reads and writes files through a file manager of its own: two
// threads decoding and saving at once write the very files one thread
// writes alone, whatever options the other thread uses meanwhile. The
// build option VELTRANE_TSAN runs this under ThreadSanitizer as well.
#include "imaging/formats/image_file_mgr.h"
#include "imaging/model/image.h"

#include "common/rgb_picture.h"
#include "common/section_fixture.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// One thread's work: open `source`, save it with the job's options, and
// open what was saved.
struct Job {
    std::string source;
    std::string extension;
    TzalCompress compression;
    int quality;
};

// What a job leaves: the bytes of the file it wrote and the picture read
// back from it; empty where a call failed.
struct Outcome {
    std::vector<uint8_t> file;
    testsupport::RgbImage picture;
};

Outcome Work(const Job& job, TzalImageFileMgr& mgr, const std::string& stem) {
    const std::string saved = stem + "." + job.extension;
    TzalImage image;
    image.FileOpen(job.source, mgr);
    if (mgr.Error() != EC_OK) return {};
    image.SetCompression(job.compression);
    image.SetQuality(job.quality);
    image.FileSave(saved, mgr);
    if (mgr.Error() != EC_OK) return {};
    TzalImage back;
    back.FileOpen(saved, mgr);
    if (mgr.Error() != EC_OK) return {};
    return {testsupport::ReadFileBytes(saved), testsupport::ToRgb(back.DibHandle())};
}

// A source picture written by the main thread's manager.
std::string Source(const testsupport::TempDir& dir, const std::string& name, int bits) {
    const std::vector<platform::RGBQUAD> table = bits <= 8 ? testsupport::ColourTable(1 << bits) : std::vector<platform::RGBQUAD>{};
    const testsupport::Section s(97, 61, bits, table);
    testsupport::Fill(s, testsupport::Pattern::Runs, uint32_t(bits));
    const std::string path = dir.file(name);
    ImageFileMgr().SaveImage(path, FF_DETECT, s.Handle());
    EXPECT_EQ(ImageFileMgr().Error(), EC_OK) << name;
    return path;
}

}  // namespace

TEST(FileManagerThreads, TwoThreadsWithTheirOwnManagersWriteWhatOneWritesAlone) {
    testsupport::TempDir dir;
    // Different formats and options on each side, so that options crossing
    // from one thread to the other would show in the files. (Neither format
    // stores the time of writing.)
    const Job jobs[2] = {
        {Source(dir, "colour.png", 24), "jpg", CP_JPEG_PROGRESSIVE, 40},
        {Source(dir, "palette.pcx", 8), "bmp", CP_RLE8, 100},
    };
    Outcome alone[2];
    for (int i = 0; i < 2; ++i) {
        TzalImageFileMgr mgr;
        alone[i] = Work(jobs[i], mgr, dir.file("alone" + std::to_string(i)));
        ASSERT_FALSE(alone[i].file.empty() || alone[i].picture.empty()) << i;
    }

    constexpr int kRounds = 8;
    // Made here, used only there: a manager belongs to the thread that
    // uses it, not to the one that made it.
    TzalImageFileMgr managers[2];
    std::vector<Outcome> written[2];
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < kRounds; ++round)
                written[i].push_back(Work(jobs[i], managers[i], dir.file("t" + std::to_string(i) + "-" + std::to_string(round))));
        });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(written[i].size(), size_t(kRounds));
        for (int round = 0; round < kRounds; ++round) {
            const Outcome& w = written[i][size_t(round)];
            EXPECT_TRUE(w.file == alone[i].file) << "thread " << i << ", round " << round;
            EXPECT_EQ(testsupport::FirstDifference(w.picture, alone[i].picture), "") << "thread " << i << ", round " << round;
        }
    }
}

#ifdef VELTRANE_THREAD_CHECKS
TEST(FileManagerThreadsDeathTest, ASecondThreadUsingAManagerStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            TzalImageFileMgr mgr;
            mgr.SetQuality(50);  // this thread's from now on
            std::thread other([&mgr] { (void)mgr.Error(); });
            other.join();
        },
        "TzalImageFileMgr used by a second thread");
}
#endif
