// A new user's saves: pictures of every pixel format, opened from files of
// every format that holds them, saved with Ctrl+S into every type the Save
// dialog offers without ever opening its options. Each file is written and
// the reference tools read the picture back, or a format that cannot hold
// the picture says so by its colours; never by a compression the user
// never chose.
#include "apps/pixwright/form_main.h"
#include "apps/save_dialog_steps.h"
#include "apps/when_modal.h"
#include "common/image_fixtures.h"
#include "common/rgb_picture.h"
#include "common/scratch_home.h"
#include "imaging/formats/image_file_mgr.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using testsupport::RgbImage;
using testsupport::WhenModal;

struct TPicture {
    const char* name;
    TzalImageFormat format;
};
constexpr TPicture kPictures[] = {
    {"1-bit", IF_BW}, {"8-bit palette", IF_PAL8}, {"grey", IF_GREY8}, {"24-bit", IF_RGB24}};

// Smooth pictures, so that a JPEG of them stays close to them.
std::unique_ptr<TzalImage> MakePicture(TzalImageFormat format) {
    constexpr int kWidth = 21, kHeight = 9;
    auto image = testsupport::MakeImage(kWidth, kHeight, format);
    if (image->BitCount() <= 8) {
        platform::LOGPALETTE palette;
        palette.palNumEntries = uint16_t(1 << image->BitCount());
        for (int i = 0; i < palette.palNumEntries; ++i) {
            const uint8_t v = uint8_t(i * 255 / (palette.palNumEntries - 1));
            palette.palPalEntry[i] = format == IF_PAL8 ? platform::PALETTEENTRY{v, uint8_t(255 - v), uint8_t(v / 2), 0}
                                                       : platform::PALETTEENTRY{v, v, v, 0};
        }
        image->SetPaletteEntries(&palette);
    }
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = image->ScanLine(y);
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t v = uint8_t(x * 11 + y * 5);
            if (format == IF_BW) {
                if ((x / 3 + y / 2) % 2) row[x / 8] |= uint8_t(0x80 >> (x % 8));
            } else if (format == IF_RGB24) {
                row[3 * x] = v;
                row[3 * x + 1] = uint8_t(255 - v);
                row[3 * x + 2] = uint8_t(y * 28);
            } else {
                row[x] = v;
            }
        }
    }
    return image;
}

// The files a picture is opened from: each format with a compression of
// its own, which the opened picture carries.
struct TSource {
    const char* extension;
    TzalCompress compression;
};
constexpr TSource kSources[] = {
    {"bmp", CP_NONE},     {"bmp", CP_RLE8},   {"tif", CP_PACKBITS}, {"tif", CP_CCITT4},
    {"jpg", CP_JPEG_PROGRESSIVE}, {"png", CP_DEFLATE}, {"tga", CP_TGA_RLE}, {"pbm", CP_PBM_BINARY},
    {"pgm", CP_PGM_ASCII}, {"ppm", CP_PPM_BINARY}, {"sgi", CP_SGI_RLE}, {"pcx", CP_PCX_RLE},
};

// The Save dialog's types in their order, how a reference tool reads each
// into a PNM, and which pictures the format holds.
struct TTarget {
    const char* type;
    const char* reference;
    TzalImageFormats holds;
};
constexpr TzalImageFormats kAll{IF_BW, IF_PAL8, IF_GREY8, IF_RGB24};
const TTarget kTargets[] = {
    {"CRI", "tifftopnm {in} > {out}", kAll},
    {"JPEG", "djpeg -dct float -nosmooth -pnm -outfile {out} {in}", {IF_PAL8, IF_GREY8, IF_RGB24}},
    {"PBM", "pnmtopnm {in} > {out}", {IF_BW}},
    {"PGM", "pnmtopnm {in} > {out}", {IF_GREY8}},
    {"PNG", "pngtopam {in} > {out}", kAll},
    {"PPM", "pnmtopnm {in} > {out}", {IF_RGB24}},
    {"SGI", "sgitopnm {in} > {out}", {IF_GREY8, IF_RGB24}},
    {"TIFF", "tifftopnm {in} > {out}", kAll},
    {"TGA", "tgatoppm {in} > {out}", kAll},
    {"BMP", "bmptopnm {in} > {out}", kAll},
    {"DIB", "bmptopnm {in} > {out}", kAll},
    {"PCX", "pcxtoppm {in} > {out}", kAll},
};

// 32-bit files for the alpha cases, made here byte by byte: the colours of
// the 24-bit picture above with an alpha that runs through every level.
constexpr int kAlphaWidth = 21, kAlphaHeight = 9;
void AlphaSourcePixel(int x, int y, uint8_t rgba[4]) {
    const uint8_t v = uint8_t(x * 11 + y * 5);
    rgba[0] = v;
    rgba[1] = uint8_t(255 - v);
    rgba[2] = uint8_t(y * 28);
    rgba[3] = uint8_t(x * 13 + y * 29);
}

void PutLittleEndian(std::vector<uint8_t>& v, uint32_t x, int bytes) {
    for (int i = 0; i < bytes; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

// A PAM of red, green, blue and alpha, or of grey and alpha, for pamtopng.
std::vector<uint8_t> AlphaPam(bool grey) {
    const std::string header = "P7\nWIDTH " + std::to_string(kAlphaWidth) + "\nHEIGHT " + std::to_string(kAlphaHeight) +
                               (grey ? "\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n"
                                     : "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n");
    std::vector<uint8_t> pam(header.begin(), header.end());
    for (int y = 0; y < kAlphaHeight; ++y)
        for (int x = 0; x < kAlphaWidth; ++x) {
            uint8_t p[4];
            AlphaSourcePixel(x, y, p);
            if (grey)
                pam.insert(pam.end(), {p[0], p[3]});
            else
                pam.insert(pam.end(), p, p + 4);
        }
    return pam;
}

// Bottom-up blue, green, red and a fourth byte: the alpha, or 0.
void PutBottomUpBgra(std::vector<uint8_t>& file, bool alpha) {
    for (int y = kAlphaHeight - 1; y >= 0; --y)
        for (int x = 0; x < kAlphaWidth; ++x) {
            uint8_t p[4];
            AlphaSourcePixel(x, y, p);
            file.insert(file.end(), {p[2], p[1], p[0], alpha ? p[3] : uint8_t(0)});
        }
}

// A 32-bit BMP with the 40-byte header, whose fourth byte is reserved (0)
// or carries alpha.
std::vector<uint8_t> Bmp32File(bool alpha) {
    const uint32_t pixels = 4u * kAlphaWidth * kAlphaHeight;
    std::vector<uint8_t> f{'B', 'M'};
    PutLittleEndian(f, 54 + pixels, 4);
    PutLittleEndian(f, 0, 4);
    PutLittleEndian(f, 54, 4);
    for (uint32_t v : {40u, uint32_t(kAlphaWidth), uint32_t(kAlphaHeight)}) PutLittleEndian(f, v, 4);
    PutLittleEndian(f, 1, 2);
    PutLittleEndian(f, 32, 2);
    for (uint32_t v : {0u, pixels, 0u, 0u, 0u, 0u}) PutLittleEndian(f, v, 4);
    PutBottomUpBgra(f, alpha);
    return f;
}

// A true-colour 32-bit Targa whose descriptor declares 8 alpha bits.
std::vector<uint8_t> Tga32File() {
    std::vector<uint8_t> f{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    PutLittleEndian(f, kAlphaWidth, 2);
    PutLittleEndian(f, kAlphaHeight, 2);
    f.insert(f.end(), {32, 8});
    PutBottomUpBgra(f, true);
    return f;
}

// The alpha the reference tool should read: the source's, or opaque.
RgbImage ExpectedAlpha(bool kept) {
    RgbImage a{kAlphaWidth, kAlphaHeight, {}};
    for (int y = 0; y < kAlphaHeight; ++y)
        for (int x = 0; x < kAlphaWidth; ++x) {
            uint8_t p[4];
            AlphaSourcePixel(x, y, p);
            a.rgb.insert(a.rgb.end(), 3, kept ? p[3] : uint8_t(255));
        }
    return a;
}

int MaxDifference(const RgbImage& a, const RgbImage& b) {
    if (a.width != b.width || a.height != b.height) return 256;
    int most = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) most = std::max(most, std::abs(int(a.rgb[i]) - int(b.rgb[i])));
    return most;
}

class PixwrightSaveFormats : public testing::Test {
protected:
    PixwrightSaveFormats() {
        form_.ShowMessage = [this](const QString& text) { messages_ << text; };
        form_.Confirm = [this](const QString& text) {
            messages_ << text;
            return false;
        };
        form_.resize(900, 700);
        form_.show();
        QApplication::setActiveWindow(&form_);
    }
    QString Folder() const { return QString::fromStdString(dir_.path().string()); }

    // Opens fileName as the user does and saves it as they would: Ctrl+S, a
    // type, a name without extension, Save. The name the window then has.
    QString OpenAndSave(const QString& fileName, int type, const QString& name) {
        form_.OpenImageFile(fileName);
        QApplication::processEvents();
        TFormChild* child = form_.ActiveImageChild();
        if (!child) return {};
        WhenModal<QFileDialog>([&](QFileDialog* dialog) {
            testsupport::ChooseTypeAndName(dialog, type, name);
            testsupport::Accept(dialog);
        });
        // Back from the last dialog (no window manager gives the frame the focus back).
        QApplication::setActiveWindow(&form_);
        QTest::keyClick(child->widget(), Qt::Key_S, Qt::ControlModifier);
        const QString title = child->windowTitle();
        // Unchanged (saved or not), it closes without a question.
        child->close();
        QApplication::processEvents();
        return title;
    }

    testsupport::ScratchHome home_;
    testsupport::TempDir dir_;
    TFormMain form_;
    QStringList messages_;
};

TEST_F(PixwrightSaveFormats, EveryTypeWritesWhatItCanHoldWithoutOptions) {
    for (const char* tool : {"tifftopnm", "djpeg", "pnmtopnm", "pngtopam", "pngcheck", "sgitopnm", "tgatoppm",
                             "bmptopnm", "pcxtoppm"})
        if (!testsupport::HaveTool(tool)) GTEST_SKIP() << tool << " missing";
    int saved = 0, refused = 0;
    for (const TPicture& picture : kPictures) {
        for (const TSource& source : kSources) {
            // The source file, when its format holds the picture.
            const std::unique_ptr<TzalImage> image = MakePicture(picture.format);
            // Sources apart, and each file written removed once read: the
            // Save dialog lists the folder it opens in.
            QDir().mkpath(Folder() + "/sources");
            const QString sourceFile = Folder() + QStringLiteral("/sources/%1_%2.%3")
                                                      .arg(int(picture.format))
                                                      .arg(int(source.compression))
                                                      .arg(source.extension);
            image->SetCompression(source.compression);
            image->FileSave(sourceFile.toStdString());
            if (ImageFileMgr().Error() != EC_OK) continue;
            TzalImage opened;
            opened.FileOpen(sourceFile.toStdString());
            ASSERT_FALSE(opened.Empty());
            const RgbImage shown = testsupport::ToRgb(opened.DibHandle());

            for (int type = 0; type < int(std::size(kTargets)); ++type) {
                const TTarget& target = kTargets[type];
                SCOPED_TRACE(testing::Message() << picture.name << " from " << source.extension << " ("
                                                << int(source.compression) << ") as " << target.type);
                const QString name = Folder() + QStringLiteral("/out%1").arg(saved + refused);
                messages_.clear();
                const QString title = OpenAndSave(sourceFile, type, name);
                const bool holds = target.holds.Contains(opened.ImageFormat());
                if (!holds) {
                    ++refused;
                    ASSERT_EQ(messages_.size(), 1);
                    EXPECT_TRUE(messages_[0].startsWith("Error writing image: ")) << messages_[0].toStdString();
                    EXPECT_FALSE(messages_[0].contains("compression")) << messages_[0].toStdString();
                    EXPECT_EQ(title, sourceFile);
                    continue;
                }
                ++saved;
                ASSERT_TRUE(messages_.isEmpty()) << messages_.join("; ").toStdString();
                ASSERT_TRUE(title.startsWith(name + ".")) << title.toStdString();
                const std::string written = title.toStdString();
                if (std::string(target.type) == "PNG") {
                    EXPECT_EQ(std::system(("pngcheck -q " + written + " > /dev/null").c_str()), 0);
                }
                const RgbImage theirs = testsupport::ToolToPnm(target.reference, written, dir_.file("ref.pnm"));
                ASSERT_FALSE(theirs.empty()) << target.reference;
                if (std::string(target.type) == "JPEG") {
                    // Lossy: the reference decoder and ours agree on what was written.
                    TzalImage ours;
                    ours.FileOpen(written);
                    EXPECT_LE(MaxDifference(theirs, testsupport::ToRgb(ours.DibHandle())), 4);
                } else {
                    EXPECT_EQ(testsupport::FirstDifference(shown, theirs), "");
                }
                QFile::remove(title);
            }
        }
    }
    EXPECT_GT(saved, 200);
    EXPECT_GT(refused, 40);
}

// A picture saved as JPEG or PNG goes on to be saved as BMP, TIFF and TGA:
// each save takes what its own format can write.
TEST_F(PixwrightSaveFormats, SavesInTurnInOneWindowEachTakeTheirOwnOptions) {
    const QString png = Folder() + "/start.png";
    MakePicture(IF_RGB24)->FileSave(png.toStdString());
    form_.OpenImageFile(png);
    QApplication::processEvents();
    TFormChild* child = form_.ActiveImageChild();
    ASSERT_NE(child, nullptr);
    const RgbImage shown = testsupport::ToRgb(child->Image()->DibHandle());
    // JPEG, BMP, PNG, TIFF, JPEG, TGA, PPM, CRI.
    int step = 0;
    for (int type : {1, 9, 4, 7, 1, 8, 5, 0}) {
        SCOPED_TRACE(kTargets[type].type);
        const QString name = Folder() + QStringLiteral("/turn%1").arg(++step);
        WhenModal<QFileDialog>([&](QFileDialog* dialog) {
            testsupport::ChooseTypeAndName(dialog, type, name);
            testsupport::Accept(dialog);
        });
        QApplication::setActiveWindow(&form_);
        QTest::keyClick(child->widget(), Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(messages_.isEmpty()) << messages_.join("; ").toStdString();
        ASSERT_TRUE(child->windowTitle().startsWith(name + ".")) << child->windowTitle().toStdString();
        EXPECT_FALSE(child->Image()->Modified());
        // Without the options, JPEG writes what its page starts on.
        if (type == 1) {
            EXPECT_EQ(int(child->Image()->Compression()), int(CP_JPEG_STANDARD));
        } else {
            TzalImage read;
            read.FileOpen(child->windowTitle().toStdString());
            EXPECT_EQ(testsupport::FirstDifference(shown, testsupport::ToRgb(read.DibHandle())), "");
        }
    }
}

// 32-bit pictures saved into the formats that store a fourth byte: where
// the picture has no alpha (the PNG reader blends it away, a 32-bit BMP
// reserves that byte) another program sees it opaque, not as an empty,
// fully transparent picture; where the file it came from had alpha, the
// alpha goes along. ImageMagick reads back both colours and alpha (turned
// upright: it leaves a Targa's bottom-up rows as they lie).
TEST_F(PixwrightSaveFormats, ThirtyTwoBitPicturesShowElsewhereWithTheirAlphaOrOpaque) {
    for (const char* tool : {"convert-im6.q16", "pamtopng"})
        if (!testsupport::HaveTool(tool)) GTEST_SKIP() << tool << " missing";
    struct TAlphaSource {
        const char* file;
        bool keepsAlpha;  // our reader leaves the file's alpha in the fourth byte
    };
    const TAlphaSource sources[] = {
        {"rgba.png", false}, {"grey-alpha.png", false}, {"reserved32.bmp", false},
        {"alpha32.bmp", true}, {"alpha32.tga", true},
    };
    QDir().mkpath(Folder() + "/sources");
    const std::string folder = dir_.file("sources/");
    for (const bool grey : {false, true}) {
        const std::string pam = dir_.file("source.pam");
        testsupport::WriteFileBytes(pam, AlphaPam(grey));
        ASSERT_EQ(testsupport::Run("pamtopng " + pam + " > " + folder + (grey ? "grey-alpha.png" : "rgba.png")), 0);
    }
    testsupport::WriteFileBytes(folder + "reserved32.bmp", Bmp32File(false));
    testsupport::WriteFileBytes(folder + "alpha32.bmp", Bmp32File(true));
    testsupport::WriteFileBytes(folder + "alpha32.tga", Tga32File());

    // The Save dialog's TIFF, TGA, SGI, BMP and PNG.
    constexpr int kTypes[] = {7, 8, 6, 9, 4};
    int saved = 0;
    for (const TAlphaSource& source : sources) {
        const QString sourceFile = QString::fromStdString(folder + source.file);
        TzalImage opened;
        opened.FileOpen(sourceFile.toStdString());
        ASSERT_FALSE(opened.Empty()) << source.file;
        // Grey with alpha is read as an 8-bit grey picture; the others are 32-bit.
        EXPECT_EQ(opened.BitCount(), std::string(source.file) == "grey-alpha.png" ? 8 : 32) << source.file;
        const RgbImage shown = testsupport::ToRgb(opened.DibHandle());
        const RgbImage alpha = ExpectedAlpha(source.keepsAlpha);
        for (int type : kTypes) {
            SCOPED_TRACE(testing::Message() << source.file << " as " << kTargets[type].type);
            messages_.clear();
            const QString name = Folder() + QStringLiteral("/alpha%1").arg(++saved);
            const QString title = OpenAndSave(sourceFile, type, name);
            ASSERT_TRUE(messages_.isEmpty()) << messages_.join("; ").toStdString();
            ASSERT_TRUE(title.startsWith(name + ".")) << title.toStdString();
            const std::string written = title.toStdString();
            EXPECT_EQ(testsupport::FirstDifference(shown, testsupport::ToolToPnm(
                                                              "convert-im6.q16 {in} -auto-orient -alpha off -depth 8 ppm:{out}",
                                                              written, dir_.file("colours.ppm"))),
                      "");
            EXPECT_EQ(testsupport::FirstDifference(alpha, testsupport::ToolToPnm(
                                                              "convert-im6.q16 {in} -auto-orient -alpha set -alpha extract -depth 8 pgm:{out}",
                                                              written, dir_.file("alpha.pgm"))),
                      "");
            QFile::remove(title);
        }
    }
}

}  // namespace
