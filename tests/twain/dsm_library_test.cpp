// The source manager as the kernel meets it: the shared library loaded with
// dlopen, its exported entry points, and source modules found on disk.
#include "common/scratch_home.h"
#include "dsm_test_support.h"
#include "platform/global_memory.h"
#include "qt_print.h"
#include "twain/protocol/source_module.h"

#include <dlfcn.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace dsmtest;

namespace {

// Holds the manager's three exported entry points, looked up by name. They stay null when dlopen
// or dlsym fails, and SetUp asserts that all three were found.
struct Library {
    DSMENTRYPROC entry = nullptr;
    DSMADDSOURCEPROC addSource = nullptr;
    DSMREMOVESOURCEPROC removeSource = nullptr;
};

// Loaded once and kept, as the kernel keeps it while the manager is open.
const Library& Manager() {
    // The lambda runs once, on the first call. The handle is never passed to dlclose, so the
    // library stays loaded for the rest of the process. A failed load gives back an all-null
    // Library rather than throwing.
    static const Library library = [] {
        Library l;
        // RTLD_NOW resolves every symbol at load time, so an unresolved one fails here. RTLD_LOCAL
        // keeps the library's symbols out of later symbol lookups.
        void* handle = ::dlopen(VELTRANE_DSM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!handle) return l;
        l.entry = reinterpret_cast<DSMENTRYPROC>(::dlsym(handle, kDsmEntryName));
        l.addSource = reinterpret_cast<DSMADDSOURCEPROC>(::dlsym(handle, kDsmAddSourceName));
        l.removeSource = reinterpret_cast<DSMREMOVESOURCEPROC>(::dlsym(handle, kDsmRemoveSourceName));
        return l;
    }();
    return library;
}

// A source handed to addSource. It answers only DG_CONTROL/DAT_IDENTITY/MSG_GET, filling a zeroed
// identity named "Program Source". Every other triplet returns TWRC_FAILURE.
TW_UINT16 ProgramSource(pTW_IDENTITY, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    if (dg == DG_CONTROL && dat == DAT_IDENTITY && msg == MSG_GET) {
        *static_cast<TW_IDENTITY*>(data) = TW_IDENTITY{};
        SetFieldText(static_cast<TW_IDENTITY*>(data)->ProductName, "Program Source");
        return TWRC_SUCCESS;
    }
    return TWRC_FAILURE;
}

class DsmLibraryTest : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp stops the test body from running.
    void SetUp() override { ASSERT_TRUE(Manager().entry && Manager().addSource && Manager().removeSource); }
    // The manager lives as long as the process: a test that stopped half way
    // must not leave its application open for the next one.
    void TearDown() override {
        // When the library never loaded, there is nothing to close.
        if (!Manager().entry) return;
        // A nonzero Id means the test left a source open. It is closed first, because closing the
        // manager fails while a source is open.
        if (source_.Id) Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source_);
        CloseManager();
        // removeSource fails while the manager is open, so it comes after CloseManager. Its result
        // is ignored, since most tests never added this source.
        Manager().removeSource(ProgramSource, nullptr);
    }

    // Every call comes from app_. A null dest addresses the manager itself.
    TW_UINT16 Call(TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        return Manager().entry(&app_, dest, dg, dat, msg, data);
    }
    TW_UINT16 OpenManager() { return Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &window_); }
    TW_UINT16 CloseManager() { return Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &window_); }
    // Sends MSG_GETFIRST and then MSG_GETNEXT until a code other than TWRC_SUCCESS comes back,
    // reusing one identity record for every answer.
    QStringList List() {
        QStringList names;
        TW_IDENTITY id{};
        for (TW_UINT16 msg = MSG_GETFIRST; Call(nullptr, DG_CONTROL, DAT_IDENTITY, msg, &id) == TWRC_SUCCESS;
             msg = MSG_GETNEXT)
            names << Name(id);
        return names;
    }

    testsupport::ScratchHome home_;
    SourceFolder folder_;
    TW_IDENTITY app_ = AppIdentity();
    TW_IDENTITY source_{};
    // 0x101 matches AppIdentity's Id, the window value the application carries until the manager
    // gives it its own.
    TW_UINT32 window_ = 0x101;
};

}  // namespace

TEST_F(DsmLibraryTest, AModuleInASourceFolderIsListedOpenedAndItsBlocksAreTheApplications) {
    folder_.Add(kFakeScannerModule, "fake_scanner.so");
    ASSERT_EQ(OpenManager(), TWRC_SUCCESS);
    EXPECT_EQ(List(), QStringList({"Fake Scanner"}));

    SetFieldText(source_.ProductName, "Fake Scanner");
    ASSERT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source_), TWRC_SUCCESS);
    // The opened source's identity is filled in by the open, including its protocol minor number,
    // 9.
    EXPECT_EQ(source_.ProtocolMinor, 9);
    EXPECT_EQ(Name(source_), "Fake Scanner");

    // The module allocates the container; the application frees it.
    const size_t before = platform::LiveGlobalCount();
    // TWON_DONTCARE16 with a null container lets the source choose the container and allocate it.
    TW_CAPABILITY cap{CAP_XFERCOUNT, TWON_DONTCARE16, nullptr};
    ASSERT_EQ(Call(&source_, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap), TWRC_SUCCESS);
    EXPECT_EQ(platform::LiveGlobalCount(), before + 1);
    auto* value = static_cast<TW_ONEVALUE*>(platform::GlobalLock(cap.hContainer));
    ASSERT_NE(value, nullptr) << "one block table in the process";
    const TW_UINT32 item = value->Item;  // a packed field: copied, never bound to a reference
    // 7 is the value the fake scanner module reports for this capability.
    EXPECT_EQ(item, 7u);
    platform::GlobalUnlock(cap.hContainer);
    // Freeing after unlocking succeeds, and the live count drops back to where it was.
    EXPECT_TRUE(platform::GlobalFree(cap.hContainer));
    EXPECT_EQ(platform::LiveGlobalCount(), before);

    EXPECT_EQ(CloseManager(), TWRC_FAILURE) << "not while a source is open";
    EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source_), TWRC_SUCCESS);
    // Clearing the Id keeps TearDown from closing the source a second time.
    source_.Id = 0;
    EXPECT_EQ(CloseManager(), TWRC_SUCCESS);
}

// Sources added by the program are listed before modules. Adding the same source twice fails, and
// so does adding a null entry. A source can be removed only while the manager is closed.
TEST_F(DsmLibraryTest, SourcesOfTheProgramAreListedFirst) {
    folder_.Add(kFakeScannerModule, "fake_scanner.so");
    // Adding the same (ProgramSource, nullptr) pair again is refused with TWRC_FAILURE.
    ASSERT_EQ(Manager().addSource(ProgramSource, nullptr, "program:source"), TWRC_SUCCESS);
    EXPECT_EQ(Manager().addSource(ProgramSource, nullptr, "program:source"), TWRC_FAILURE) << "added once";
    EXPECT_EQ(Manager().addSource(nullptr, nullptr, "none"), TWRC_FAILURE);
    ASSERT_EQ(OpenManager(), TWRC_SUCCESS);
    EXPECT_EQ(List(), QStringList({"Program Source", "Fake Scanner"}));
    EXPECT_EQ(Manager().removeSource(ProgramSource, nullptr), TWRC_FAILURE) << "not while the manager is open";
    EXPECT_EQ(CloseManager(), TWRC_SUCCESS);
    EXPECT_EQ(Manager().removeSource(ProgramSource, nullptr), TWRC_SUCCESS);
}

// The folder's mode is changed directly, after the module has been copied in.
TEST_F(DsmLibraryTest, FoldersOthersCanWriteToAreNotSearched) {
    folder_.Add(kFakeScannerModule, "fake_scanner.so");
    // 0777 makes the folder writable by group and others, so the manager lists none of its
    // modules.
    ASSERT_EQ(::chmod(folder_.Folder().c_str(), 0777), 0);
    ASSERT_EQ(OpenManager(), TWRC_SUCCESS);
    EXPECT_TRUE(List().isEmpty());
    EXPECT_EQ(CloseManager(), TWRC_SUCCESS);

    ASSERT_EQ(::chmod(folder_.Folder().c_str(), 0700), 0);
    // The folder is 0700 again, but the module itself is now writable by others (0666), and it is
    // still skipped.
    ASSERT_EQ(::chmod(folder_.Path("fake_scanner.so").toUtf8().constData(), 0666), 0);
    ASSERT_EQ(OpenManager(), TWRC_SUCCESS);
    EXPECT_TRUE(List().isEmpty()) << "nor modules others can write to";
    EXPECT_EQ(CloseManager(), TWRC_SUCCESS);
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
// __lsan_do_recoverable_leak_check returns nonzero when it finds leaks. It prints its report
// without ending the process.
bool LeakCheckFindsNothing() { return __lsan_do_recoverable_leak_check() == 0; }
#else
// Without AddressSanitizer there is no leak checker, so the check always passes.
bool LeakCheckFindsNothing() { return true; }
#endif

// The kernel loads the library for every acquisition and unloads it again,
// mostly after closing the manager, and without closing it after an
// exception in a source. Neither may leave the manager behind.
TEST(DsmLibraryCycles, LoadingAndUnloadingTwentyTimesLeavesNothingBehind) {
    // The home and source folder are locals because this test has no fixture. Each cycle makes its
    // own dlopen and dlclose instead of using Manager().
    testsupport::ScratchHome home;
    SourceFolder folder;
    folder.Add(kFakeScannerModule, "fake_scanner.so");
    // Even cycles (0, 2, …, 18) close the manager before unloading. The other ten unload with it
    // still open, the way the kernel does after an exception in a source.
    for (int cycle = 0; cycle < 20; ++cycle) {
        SCOPED_TRACE(cycle);
        void* handle = ::dlopen(VELTRANE_DSM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << ::dlerror();
        auto entry = reinterpret_cast<DSMENTRYPROC>(::dlsym(handle, kDsmEntryName));
        ASSERT_NE(entry, nullptr);
        TW_IDENTITY app = AppIdentity();
        TW_UINT32 window = 0x101;
        ASSERT_EQ(entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &window), TWRC_SUCCESS);
        TW_IDENTITY source{};
        SetFieldText(source.ProductName, "Fake Scanner");
        ASSERT_EQ(entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source), TWRC_SUCCESS);
        // With a null dest the close goes to the manager, which closes the named source.
        EXPECT_EQ(entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source), TWRC_SUCCESS);
        if (cycle % 2 == 0) {
            EXPECT_EQ(entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &window), TWRC_SUCCESS);
        }
        // dlclose returns 0 on success, so the library must let go cleanly on every one of the 20
        // cycles.
        ASSERT_EQ(::dlclose(handle), 0);
    }
    // The leak check runs once, after all 20 cycles, so anything left from any cycle is reported
    // here.
    EXPECT_TRUE(LeakCheckFindsNothing()) << "LeakSanitizer found what the manager left (its report is above)";
}

}  // namespace
