// Readers, writers and processing operations with each of their
// allocations failing in turn, and with no room for any DIB section: every
// call reports EC_MEMORY, throws nothing, and leaves nothing behind (the
// test main counts the sections, the sanitizer the memory). Two codes stand
// where their own rules name them: a reader whose section cannot be made
// reports EC_WINDOWS, as for any section that cannot be made, and an
// operation whose result image cannot be made reports what its component
// says for that (EC_NORESULT for tone, transform and morphology). Once no
// allocation fails any more, the call succeeds.
#include "imaging/formats/image_file_mgr.h"
#include "imaging/model/image.h"
#include "imaging/processing/image_color.h"
#include "imaging/processing/image_filter.h"
#include "imaging/processing/image_math.h"
#include "imaging/processing/image_morph.h"
#include "imaging/processing/image_transform.h"

#include "common/failing_allocator.h"
#include "common/image_fixtures.h"
#include "common/test_support.h"
#include "hostile_cases.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Call = std::function<TzalErrorCode()>;

struct Case {
    std::string name;
    // Makes what the call needs while memory is plentiful and returns the
    // call itself.
    std::function<Call()> prepare;
    // What the call reports when no section can be made: EC_OK for a call
    // that makes none (or whose memory the section cap does not limit).
    TzalErrorCode withoutSections = EC_MEMORY;
    // What it reports when its result image cannot be made.
    TzalErrorCode withoutResult = EC_MEMORY;
};

// The codes a call may report when memory ran out.
bool OutOfMemoryCode(const Case& c, TzalErrorCode code) {
    return code == EC_MEMORY || code == c.withoutResult || (c.withoutSections == EC_WINDOWS && code == EC_WINDOWS);
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The folder of the files the calls read and write, for the whole program.
const testsupport::TempDir& Folder() {
    static testsupport::TempDir dir;
    return dir;
}

// ---- readers -------------------------------------------------------------

std::vector<Case> ReaderCases() {
    std::vector<Case> cases;
    for (const hostile::ReaderCase& r : hostile::ReaderCases()) {
        // Through the image's file call: the manager, the file, the reader.
        cases.push_back({"Open" + r.name,
                         [r] {
                             const std::string path = Folder().file(r.name + "." + r.extension);
                             testsupport::WriteFileBytes(path, r.valid());
                             auto image = std::make_shared<TzalImage>();
                             return Call([path, image] {
                                 image->FileOpen(path);
                                 return image->Error();
                             });
                         },
                         EC_WINDOWS});
        // The reader alone, from memory.
        cases.push_back({"Stream" + r.name,
                         [r] {
                             auto reader = std::shared_ptr<TzalImageFile>(r.factory());
                             auto stream = std::make_shared<platform::TMemoryStream>(r.valid());
                             return Call([reader, stream] {
                                 reader->LoadFromStream(stream.get());
                                 return reader->Error();
                             });
                         },
                         EC_WINDOWS});
    }
    return cases;
}

// ---- writers -------------------------------------------------------------

struct SaveRequest {
    std::string name;
    std::string extension;
    TzalImageFormat format;
    TzalCompress compression;
    TzalErrorCode withoutSections = EC_OK;  // most writers make no section
    bool append = false;  // a page added to a file written first
};

std::shared_ptr<TzalImage> SourcePicture(TzalImageFormat format, int width = 37, int height = 23) {
    std::shared_ptr<TzalImage> image = testsupport::MakeImage(width, height, format);
    testsupport::FillRandom(*image, 7);
    if (format == IF_GREY8 || format == IF_BW) image->CreateGreyPalette();
    return image;
}

std::vector<Case> SaveCases() {
    const SaveRequest saves[] = {
        {"Bmp24", "bmp", IF_RGB24, CP_NONE},
        {"BmpRle8", "bmp", IF_PAL8, CP_RLE8},
        {"BmpRle4", "bmp", IF_PAL4, CP_RLE4},
        {"TiffPackBits", "tif", IF_GREY8, CP_PACKBITS},
        {"TiffG4Inverted", "tif", IF_BW, CP_CCITT4},
        {"TiffG3TwoD", "tif", IF_BW, CP_CCITT3_2D},
        {"Tiff16Bit", "tif", IF_RGB15, CP_NONE, EC_MEMORY},  // written from a 24-bit copy
        {"TiffAppend", "tif", IF_RGB24, CP_NONE, EC_OK, true},
        // The coder's planes are held to the section cap.
        {"JpegBaseline", "jpg", IF_RGB24, CP_JPEG_STANDARD, EC_MEMORY},
        {"JpegProgressiveGrey", "jpg", IF_GREY8, CP_JPEG_PROGRESSIVE, EC_MEMORY},
        {"PngPalette", "png", IF_PAL8, CP_DEFLATE},
        {"PngRgba", "png", IF_RGBA32, CP_DEFLATE},
        {"PbmAscii", "pbm", IF_BW, CP_PBM_ASCII},
        {"PgmBinary", "pgm", IF_GREY8, CP_PGM_BINARY},
        {"PpmAscii", "ppm", IF_RGB24, CP_PPM_ASCII},
        {"SgiRle", "sgi", IF_RGB24, CP_SGI_RLE},
        {"TargaRle", "tga", IF_PAL8, CP_TGA_RLE},
        {"Pcx24", "pcx", IF_RGB24, CP_PCX_RLE},
    };
    std::vector<Case> cases;
    for (const SaveRequest& s : saves) {
        cases.push_back({"Save" + s.name, [s] {
                             const std::string path = Folder().file("saved-" + s.name + "." + s.extension);
                             std::shared_ptr<TzalImage> image = SourcePicture(s.format);
                             image->SetCompression(s.compression);
                             if (s.append) image->FileSave(path);
                             return Call([image, path, append = s.append] {
                                 if (append)
                                     image->FileAppend(path);
                                 else
                                     image->FileSave(path);
                                 return image->Error();
                             });
                         },
                         s.withoutSections});
    }
    return cases;
}

// ---- operations ----------------------------------------------------------

// A component with its sources set, and the images it works on.
template <typename Component>
struct Setup {
    Component component;
    std::vector<std::shared_ptr<TzalImage>> images;
    std::unique_ptr<TzalImage> result;  // one the caller made, when needed
};

// An operation on sources in these formats; it may make a result, which
// the call takes and frees.
template <typename Component>
Case Operation(const std::string& name, std::vector<TzalImageFormat> sources,
               std::function<void(Component&)> run, std::function<void(Setup<Component>&)> configure = {},
               TzalErrorCode withoutResult = EC_MEMORY) {
    Case c{name, [=] {
                auto setup = std::make_shared<Setup<Component>>();
                for (size_t i = 0; i < sources.size(); ++i) {
                    setup->images.push_back(SourcePicture(sources[i]));
                    setup->component.SetSourceImage(uint16_t(i), setup->images.back().get());
                }
                if (configure) configure(*setup);
                return Call([setup, run] {
                    run(setup->component);
                    std::unique_ptr<TzalImage> made = setup->component.TakeResult();
                    return setup->component.Error();
                });
            }};
    // A result the caller gives needs no section; one made here does.
    c.withoutSections = configure ? EC_OK : withoutResult;
    c.withoutResult = withoutResult;
    return c;
}

// Operations that report EC_NORESULT, not EC_MEMORY, when memory for the
// result they make runs out.
template <typename Component>
Case NoResultOperation(const std::string& name, std::vector<TzalImageFormat> sources,
                       std::function<void(Component&)> run) {
    return Operation<Component>(name, std::move(sources), std::move(run), {}, EC_NORESULT);
}

// A call that needs the section cap's room even without making a section.
Case Refused(Case c) {
    c.withoutSections = c.withoutResult;
    return c;
}

// The filter writes into a result the caller made.
Case Filtering(const std::string& name, TzalImageFormat format, uint8_t kind, bool simd) {
    return Operation<TzalImageFilter>(
        name, {format}, [kind](TzalImageFilter& f) { f.Filter(kind); },
        [format, simd](Setup<TzalImageFilter>& s) {
            s.component.SetHasMMX(simd);
            s.result = testsupport::MakeImage(37, 23, format);
            s.component.SetResultImage(s.result.get());
        });
}

std::vector<Case> OperationCases() {
    using Color = TzalImageColor;
    using Transform = TzalImageTransform;
    using Morph = TzalImageMorph;
    using Math = TzalImageMath;
    auto resized = [](Setup<Transform>& s) {
        s.result = testsupport::MakeImage(51, 17, IF_RGB24);
        s.component.SetResultImage(s.result.get());
    };
    return {
        Operation<Color>("ConvertToPalette", {IF_RGB24}, [](Color& c) { c.ConvertTo(IF_PAL8, false); }),
        Operation<Color>("ConvertToBlackAndWhite", {IF_RGB24}, [](Color& c) { c.ConvertTo(IF_BW, false); }),
        Operation<Color>("ConvertTo15Bit", {IF_PAL8}, [](Color& c) { c.ConvertTo(IF_RGB15, false); }),
        Operation<Color>("Bayer", {IF_GREY8}, [](Color& c) { c.BayerToRGB(1); }),
        Operation<Color>("HueChannel", {IF_RGB24}, [](Color& c) { c.GetHueChannel(); }),
        Operation<Color>("CombineRGB", {IF_GREY8, IF_GREY8, IF_GREY8}, [](Color& c) { c.CombineRGB(); }),
        NoResultOperation<Color>("BrightnessContrast", {IF_RGB24}, [](Color& c) { c.BrightnessContrast(20, 30); }),
        NoResultOperation<Color>("Gamma", {IF_PAL8}, [](Color& c) { c.Gamma(1.7); }),
        Operation<Color>("EqualizeInPlace", {IF_RGB24}, [](Color& c) { c.Equalize(); },
                         [](Setup<Color>& s) { s.component.SetResultImage(s.images[0].get()); }),
        Operation<Color>("Threshold", {IF_GREY8}, [](Color& c) {
            uint16_t level = 0;
            c.Threshold(1, level, 4, 4);
        }),
        Filtering("FilterMedianColour", IF_RGB24, FK_MEDIAN, true),
        Filtering("FilterMedianPlanes", IF_GREY8, FK_MEDIAN, false),
        Filtering("FilterDegrainColour", IF_RGB24, FK_DEGRAIN, false),
        Filtering("FilterGaussGrey", IF_GREY8, FK_GAUSS_BLUR, true),
        // Even into the caller's image: a box larger than the section cap
        // is refused as no result.
        Refused(Operation<Transform>("Resize", {IF_RGB24}, [](Transform& t) { t.Resize(3); }, resized, EC_NORESULT)),
        NoResultOperation<Transform>("Rotate", {IF_PAL8}, [](Transform& t) { t.Rotate(true, 33); }),
        NoResultOperation<Transform>("Affine", {IF_RGB32}, [](Transform& t) {
            t.SetXShear(0.3);
            t.SetInterpolation(2);
            t.Affine();
        }),
        NoResultOperation<Transform>("Rotate90", {IF_PAL4}, [](Transform& t) { t.Rotate90(false); }),
        Operation<Math>("Blend", {IF_RGB24, IF_RGB24}, [](Math& m) { m.Execute(Math::OP_BLEND); }),
        Operation<Math>("Divide", {IF_GREY8}, [](Math& m) { m.Execute(Math::OP_DIVIDE); }),
        NoResultOperation<Morph>("Dilate", {IF_GREY8}, [](Morph& m) { m.Dilate(2); }),
        NoResultOperation<Morph>("Skeleton", {IF_GREY8}, [](Morph& m) { m.Skeleton(); }),
        NoResultOperation<Morph>("Outline", {IF_GREY8}, [](Morph& m) { m.Outline(); }),
        NoResultOperation<Morph>("ThinLUT", {IF_GREY8}, [](Morph& m) { m.ThinLUT(Morph::kUntilStable); }),
    };
}

std::vector<Case> AllCases() {
    std::vector<Case> all = ReaderCases();
    for (std::vector<Case> more : {SaveCases(), OperationCases()}) all.insert(all.end(), more.begin(), more.end());
    return all;
}

class OutOfMemory : public ::testing::TestWithParam<Case> {};

TEST_P(OutOfMemory, EveryAllocationThatFailsGivesEcMemory) {
    const Case& c = GetParam();
    // Once with every allocation made: the tables made on first use exist
    // from then on.
    ASSERT_EQ(int(c.prepare()()), int(EC_OK));
    for (int n = 1;; ++n) {
        const Call call = c.prepare();
        TzalErrorCode code = EC_OK;
        bool failed = false;
        std::string escaped;
        {
            testsupport::AllocationFailure failure(n);
            try {
                code = call();
            } catch (const std::exception& e) {
                escaped = e.what();
            } catch (...) {
                escaped = "(not a std::exception)";
            }
            failure.Disarm();
            failed = failure.Happened();
        }
        ASSERT_EQ(escaped, "") << "an exception left the call when allocation " << n << " failed";
        if (!failed) {
            EXPECT_EQ(int(code), int(EC_OK)) << "with every allocation made, after " << n - 1 << " failed ones";
            break;
        }
        EXPECT_TRUE(OutOfMemoryCode(c, code)) << "code " << int(code) << " when allocation " << n << " failed";
    }
}

TEST_P(OutOfMemory, NoRoomForSectionsGivesEcMemory) {
    const Case& c = GetParam();
    const Call call = c.prepare();
    TzalErrorCode code = EC_OK;
    std::string escaped;
    {
        const uint64_t saved = platform::SectionByteCap();
        platform::SetSectionByteCap(0);
        try {
            code = call();
        } catch (const std::exception& e) {
            escaped = e.what();
        }
        platform::SetSectionByteCap(saved);
    }
    ASSERT_EQ(escaped, "");
    if (c.withoutSections == EC_OK)
        EXPECT_EQ(int(code), int(EC_OK));
    else
        EXPECT_TRUE(code == c.withoutSections || OutOfMemoryCode(c, code)) << "code " << int(code);
}

INSTANTIATE_TEST_SUITE_P(Calls, OutOfMemory, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// The empty image's own failure, not what the call before left.
TEST(OutOfMemory, SavingAnEmptyImageAfterASuccessfulSaveReportsItsOwnFailure) {
    const std::string path = Folder().file("empty-after-save.bmp");
    std::shared_ptr<TzalImage> picture = SourcePicture(IF_RGB24);
    picture->FileSave(path);
    ASSERT_EQ(ImageFileMgr().Error(), EC_OK);
    ASSERT_EQ(picture->Error(), EC_OK);
    TzalImage empty;
    empty.FileSave(path);
    EXPECT_EQ(int(ImageFileMgr().Error()), int(EC_INVALIDHANDLE));
    EXPECT_EQ(int(empty.Error()), int(EC_INVALIDHANDLE));
    // What was saved before stays.
    TzalImage back;
    back.FileOpen(path);
    EXPECT_EQ(back.Error(), EC_OK);
    EXPECT_EQ(back.Width(), picture->Width());
}

}  // namespace
