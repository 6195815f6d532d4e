// Sections and large blocks cross module boundaries: a scanning source makes
// them and the program frees them, and the other way round. That holds only
// while platform/ is one copy per process; with a copy per module each side
// would keep its own handle table and block list.
#include "platform/dib_section.h"
#include "platform/large_memory.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

using namespace platform;

namespace {

class CrossModule : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = dlopen(VELTRANE_TEST_MODULE_SECTION_MAKER, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << dlerror();
        createSection = Symbol<uint32_t(int, int, int)>("SectionMakerCreateSection");
        deleteSection = Symbol<bool(uint32_t)>("SectionMakerDeleteSection");
        allocateLarge = Symbol<void*(size_t)>("SectionMakerAllocateLarge");
        freeLarge = Symbol<void(void*)>("SectionMakerFreeLarge");
        liveSections = Symbol<size_t()>("SectionMakerLiveSections");
        largeInUse = Symbol<size_t()>("SectionMakerLargeMemoryInUse");
    }
    void TearDown() override {
        if (module_) dlclose(module_);
    }

    template <class F>
    F* Symbol(const char* name) {
        F* f = reinterpret_cast<F*>(dlsym(module_, name));
        EXPECT_NE(f, nullptr) << name;
        return f;
    }

    uint32_t (*createSection)(int, int, int) = nullptr;
    bool (*deleteSection)(uint32_t) = nullptr;
    void* (*allocateLarge)(size_t) = nullptr;
    void (*freeLarge)(void*) = nullptr;
    size_t (*liveSections)() = nullptr;
    size_t (*largeInUse)() = nullptr;

private:
    void* module_ = nullptr;
};

HBITMAP MakeSection(int width, int height, int bits) {
    BITMAPINFO info{};
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biBitCount = uint16_t(bits);
    void* pixels = nullptr;
    return CreateDIBSection(&info, &pixels);
}

}  // namespace

TEST_F(CrossModule, SectionMadeInModuleIsFreedByProgram) {
    const size_t before = LiveSectionCount();
    const HBITMAP section{createSection(7, 5, 8)};
    ASSERT_TRUE(section);
    EXPECT_EQ(LiveSectionCount(), before + 1);
    EXPECT_EQ(liveSections(), LiveSectionCount()) << "the module counts the program's sections";
    DIBSECTION ds;
    ASSERT_TRUE(GetDIBSection(section, &ds)) << "the module's handle is known here";
    EXPECT_EQ(ds.dsBm.bmWidth, 7);
    EXPECT_EQ(DIBColorCount(section), 256);
    EXPECT_TRUE(DeleteObject(section));
    EXPECT_EQ(LiveSectionCount(), before);
    EXPECT_EQ(liveSections(), before);
}

TEST_F(CrossModule, SectionMadeByProgramIsFreedInModule) {
    const size_t before = LiveSectionCount();
    const HBITMAP section = MakeSection(3, 2, 24);
    ASSERT_TRUE(section);
    EXPECT_TRUE(deleteSection(section.id));
    EXPECT_EQ(LiveSectionCount(), before);
    EXPECT_FALSE(IsDIBSection(section));
}

TEST_F(CrossModule, LargeBlocksAreFreedOnTheOtherSide) {
    // Small blocks come from the heap, those of a few megabytes and more
    // are mapped: freeing either through the wrong path corrupts memory.
    struct Case {
        size_t bytes;
        bool madeInModule;
    } cases[] = {
        {4096, true}, {4096, false}, {size_t(9) << 20, true}, {size_t(9) << 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bytes << " bytes made in "
                                          << (c.madeInModule ? "the module" : "the program"));
        const size_t before = LargeMemoryInUse();
        void* block = c.madeInModule ? allocateLarge(c.bytes) : AllocateLarge(c.bytes);
        ASSERT_NE(block, nullptr);
        EXPECT_GE(LargeMemoryInUse(), before + c.bytes);
        EXPECT_EQ(largeInUse(), LargeMemoryInUse());
        static_cast<unsigned char*>(block)[c.bytes - 1] = 1;
        if (c.madeInModule)
            FreeLarge(block);
        else
            freeLarge(block);
        EXPECT_EQ(LargeMemoryInUse(), before);
        EXPECT_EQ(largeInUse(), before);
    }
}
