// A small command-line door to the readers and writers, for the
// conformance sweep (sweep.sh) that puts them beside the reference tools:
//
//   imgconv read IN OUT.ppm         IN through TzalImage::FileOpen, the
//                                   picture as a binary PPM (maxval 255)
//   imgconv write IN OUT [OPTION]   IN read as above, written to OUT by
//                                   TzalImage::FileSave (the format from
//                                   OUT's extension) with OPTION: none,
//                                   rle4, rle8, rle, packbits, mh, g3, g3-2d,
//                                   g4, interlaced, progressive, ascii,
//                                   binary, 422
//   imgconv cmp OURS.ppm REF.ppm MAXDIFF [MAXMEAN MINPSNR]
//                                   the largest sample difference, the
//                                   mean difference and the PSNR of two
//                                   binary PPMs; fails outside the limits
//   imgconv diff PATH...            every file (folders searched) read here
//                                   and by the reference decoder of its
//                                   format, classified (see Differential)
//
// Exit status: 0 success, 1 usage, 2 an imaging error (its code printed),
// 3 pictures that differ beyond the limits (diff: a difference that the
// table of known differences does not explain).
#include "file_facts.h"
#include "jpeg_reference_facts.h"
#include "png_reference_differences.h"
#include "imaging/formats/image_file_mgr.h"
#include "imaging/model/image.h"
#include "platform/dib_section.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

using namespace platform;

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // top row first
};

// The picture of a section through its colour table.
Picture FromSection(HBITMAP h) {
    Picture p;
    DIBSECTION ds;
    if (!GetDIBSection(h, &ds)) return p;
    const int bits = ds.dsBmih.biBitCount;
    p.width = ds.dsBmih.biWidth;
    p.height = std::abs(ds.dsBmih.biHeight);
    RGBQUAD table[256] = {};
    GetDIBColorTable(h, 0, 256, table);
    const int64_t stride = DibRowBytes(p.width, bits);
    const auto* base = static_cast<const uint8_t*>(ds.dsBm.bmBits);
    p.rgb.reserve(size_t(p.width) * p.height * 3);
    for (int y = 0; y < p.height; ++y) {
        const uint8_t* row = base + (p.height - 1 - y) * stride;
        for (int x = 0; x < p.width; ++x) {
            uint8_t r, g, b;
            if (bits <= 8) {
                const int bit = x * bits;
                const int index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
                r = table[index].rgbRed;
                g = table[index].rgbGreen;
                b = table[index].rgbBlue;
            } else if (bits == 16) {
                const int v = row[2 * x] | row[2 * x + 1] << 8;
                auto five = [](int c) { return uint8_t(c << 3 | c >> 2); };
                r = five(v >> 10 & 31);
                g = five(v >> 5 & 31);
                b = five(v & 31);
            } else {
                const uint8_t* px = row + x * (bits / 8);
                b = px[0];
                g = px[1];
                r = px[2];
            }
            p.rgb.insert(p.rgb.end(), {r, g, b});
        }
    }
    return p;
}

bool WritePpm(const std::string& path, const Picture& p) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << p.width << ' ' << p.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(p.rgb.data()), std::streamsize(p.rgb.size()));
    return bool(out);
}

// A binary PPM of maxval 255 (what the sweep's pipelines make).
bool ReadPpm(const std::string& path, Picture& p) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> p.width >> p.height >> maxval;
    if (magic != "P6" || maxval != 255 || p.width <= 0 || p.height <= 0) return false;
    in.get();
    p.rgb.resize(size_t(p.width) * p.height * 3);
    in.read(reinterpret_cast<char*>(p.rgb.data()), std::streamsize(p.rgb.size()));
    return bool(in);
}

bool Open(TzalImage& image, const std::string& path) {
    image.FileOpen(path);
    const TzalErrorCode e = ImageFileMgr().Error();
    if (e != EC_OK || !image.DibHandle()) {
        std::fprintf(stderr, "imgconv: %s: error %d\n", path.c_str(), int(e));
        return false;
    }
    return true;
}

int Read(const std::string& in, const std::string& out) {
    TzalImage image;
    if (!Open(image, in)) return 2;
    return WritePpm(out, FromSection(image.DibHandle())) ? 0 : 2;
}

int Write(const std::string& in, const std::string& out, const std::string& option) {
    TzalImage image;
    if (!Open(image, in)) return 2;
    struct Option {
        const char* name;
        TzalCompress compression;
    };
    static const Option kOptions[] = {
        {"none", CP_NONE},          {"rle4", CP_RLE4},           {"rle8", CP_RLE8},
        {"packbits", CP_PACKBITS},  {"mh", CP_MODHUFFMAN},       {"g3", CP_CCITT3_1D},
        {"g3-2d", CP_CCITT3_2D},    {"g4", CP_CCITT4},           {"progressive", CP_JPEG_PROGRESSIVE},
    };
    const std::string ext = out.substr(out.rfind('.') + 1);
    TzalCompress compression = CP_NONE;
    if (ext == "jpg") compression = CP_JPEG_STANDARD;
    if (ext == "png") compression = CP_DEFLATE;
    if (ext == "pcx") compression = CP_PCX_RLE;
    for (const Option& o : kOptions)
        if (option == o.name) compression = o.compression;
    if (option == "rle") compression = ext == "sgi" ? CP_SGI_RLE : CP_TGA_RLE;
    const bool colour = image.BitCount() > 8;
    const bool bitmap = image.BitCount() == 1;
    if (option == "ascii") compression = bitmap ? CP_PBM_ASCII : colour ? CP_PPM_ASCII : CP_PGM_ASCII;
    if (option == "binary") compression = bitmap ? CP_PBM_BINARY : colour ? CP_PPM_BINARY : CP_PGM_BINARY;
    image.SetCompression(compression);
    image.SetInterlaced(option == "interlaced");
    image.SetQuality(95);
    ImageFileMgr().SetJPEGSampling(option == "422" ? 2 : 1);
    image.FileSave(out);
    if (ImageFileMgr().Error() != EC_OK) {
        std::fprintf(stderr, "imgconv: writing %s: error %d\n", out.c_str(), int(ImageFileMgr().Error()));
        return 2;
    }
    return 0;
}

int Compare(int argc, char** argv) {
    Picture a, b;
    if (!ReadPpm(argv[2], a) || !ReadPpm(argv[3], b)) {
        std::fprintf(stderr, "imgconv: cannot read %s or %s as P6 of maxval 255\n", argv[2], argv[3]);
        return 2;
    }
    if (a.width != b.width || a.height != b.height) {
        std::fprintf(stderr, "imgconv: sizes differ: %dx%d and %dx%d\n", a.width, a.height, b.width, b.height);
        return 3;
    }
    const int maxAllowed = std::atoi(argv[4]);
    const double meanAllowed = argc > 5 ? std::atof(argv[5]) : 255;
    const double psnrWanted = argc > 6 ? std::atof(argv[6]) : 0;
    int worst = 0;
    double sum = 0, squares = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        const int d = std::abs(int(a.rgb[i]) - int(b.rgb[i]));
        worst = std::max(worst, d);
        sum += d;
        squares += double(d) * d;
    }
    const double n = double(a.rgb.size());
    const double mean = sum / n;
    const double psnr = squares == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (squares / n));
    std::printf("max %d mean %.4f psnr %.2f\n", worst, mean, psnr);
    return worst <= maxAllowed && mean <= meanAllowed && psnr >= psnrWanted ? 0 : 3;
}

// ---- differential mode -------------------------------------------------------
//
// Each file is read here and by the reference decoder of its format (djpeg
// with the integer transform and chroma repeated as ours, pngtopam,
// tifftopnm, and netpbm's readers of the others), the reference's picture
// normalised to a binary PPM of maxval 255 as the sweep does. The verdicts:
//   agree          both read it, samples within the format's bound (JPEG
//                  grey 1, colour 4, as the sweep; PNG with alpha 1, the
//                  blending's rounding; everything else exact)
//   both refuse
//   only we refuse, only the reference refuses, disagree (pictures differ)
// The last three fail the run unless the table of known differences
// explains them. A reference tool that warns (djpeg's exit status 2) is
// counted as refusing: the file is damaged in its eyes.

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The reference decoder's command line for the file.
std::string ReferenceCommand(const FileFacts& f, const std::string& file) {
    const std::string q = Quote(file);
    if (f.format == "jpeg") return "djpeg -dct int -nosmooth -pnm " + q;
    if (f.format == "png") {
        // Alpha is blended over the file's background colour, else black,
        // as ours does; other transparency is not ours to show. The colour
        // is always given: pngtopam reads a bKGD chunk's green and blue from
        // memory it never set, so its own choice changes from run to run.
        if (f.pngType == 4 || f.pngType == 6) {
            const std::string background = f.pngBackground.empty() ? "black" : f.pngBackground;
            return "pngtopam -mix -background=" + background + " " + q;
        }
        return "pngtopam " + q;
    }
    if (f.format == "tiff") return "tifftopnm " + q;
    if (f.format == "bmp") return "bmptopnm " + q;
    if (f.format == "targa") return "tgatoppm " + q;
    if (f.format == "pcx") return "pcxtoppm " + q;
    if (f.format == "sgi") return "sgitopnm " + q;
    if (f.format == "pnm") return "ppmtoppm < " + q;
    return "";
}

enum class Verdict { kAgree, kBothRefuse, kOnlyWeRefuse, kOnlyReferenceRefuses, kDisagree };

const char* VerdictName(Verdict v) {
    switch (v) {
    case Verdict::kAgree: return "agree";
    case Verdict::kBothRefuse: return "both refuse";
    case Verdict::kOnlyWeRefuse: return "only we refuse";
    case Verdict::kOnlyReferenceRefuses: return "only the reference refuses";
    default: return "disagree";
    }
}

// Differences that are meant, or that are the reference's own, of every
// format but JPEG and PNG, whose differences from libjpeg-turbo and libpng
// are tables shared with the differential fuzzers
// (jpeg_reference_differences.h, png_reference_differences.h). A
// disagreement is explained only up to the largest difference given.
struct KnownDifference {
    const char* format;
    Verdict verdict;
    bool (*applies)(const FileFacts&);
    const char* reason;
    int maxDifference = 255;
    // The reference's refusals (its last line) that the row explains;
    // null: any.
    bool (*refusal)(const std::string& line) = nullptr;
};

// bmptopnm's refusals of run-length data that leave the bounds of a row or
// of the picture, or that move the position (ours clips, ends the row or
// the picture, or moves, and leaves what was not written at index 0).
bool BmptopnmRunOutOfBounds(const std::string& line) {
    static const char* const kParts[] = {"Too many pixels in encoded mode", "Too many pixels in absolute mode",
                                         "Premature end of row", "Premature end of bitmap",
                                         "End of bitmap not marked", "This program does not process deltas",
                                         "Unexpected end of input file"};
    return std::any_of(std::begin(kParts), std::end(kParts),
                       [&](const char* part) { return line.find(part) != std::string::npos; });
}

const KnownDifference kKnownDifferences[] = {
    {"tiff", Verdict::kOnlyWeRefuse, [](const FileFacts& f) { return f.tiffCompression == 5; },
     "LZW compression is refused by design"},
    {"tiff", Verdict::kOnlyWeRefuse,
     [](const FileFacts& f) { return f.tiffCompression != 1 && f.tiffCompression != 2 && f.tiffCompression != 3 &&
                                 f.tiffCompression != 4 && f.tiffCompression != 32773; },
     "only the baseline compressions, the fax codes and PackBits are read (Deflate and JPEG refused by design)"},
    {"tiff", Verdict::kOnlyWeRefuse, [](const FileFacts& f) { return f.tiffBits > 8; },
     "samples of more than 8 bits are refused by design"},
    {"tiff", Verdict::kOnlyWeRefuse, [](const FileFacts& f) { return f.tiffTiled; },
     "only strips are read (tiles refused by design)"},
    {"tiff", Verdict::kDisagree, [](const FileFacts& f) { return f.tiffSamples == 4; },
     "a fourth sample is kept beside the colour here; tifftopnm mixes it over black"},
    {"sgi", Verdict::kOnlyWeRefuse, [](const FileFacts& f) { return f.sgiBytesPerChannel > 1; },
     "two bytes per channel are refused by design"},
    {"sgi", Verdict::kDisagree, [](const FileFacts& f) { return f.sgiMax != 255; },
     "PIXMIN and PIXMAX are not read by design; sgitopnm scales by PIXMAX"},
    {"targa", Verdict::kDisagree, [](const FileFacts& f) { return f.targaMapEntryBits == 15 || f.targaMapEntryBits == 16; },
     "15- and 16-bit colour-map entries are widened by 8 as the reader's format rules say; netpbm scales to 255",
     7},
    {"targa", Verdict::kDisagree, [](const FileFacts& f) { return f.targaBits == 15 || f.targaBits == 16; },
     "16-bit pixels stay 5-5-5 here and are widened by repeating their top bits; netpbm rounds", 1},
    {"bmp", Verdict::kDisagree, [](const FileFacts& f) { return f.bmpBits == 16; },
     "16-bit pixels stay 5-5-5 here and are widened by repeating their top bits; netpbm rounds", 1},
    {"bmp", Verdict::kOnlyReferenceRefuses, [](const FileFacts& f) { return f.bmpCompression == 1 || f.bmpCompression == 2; },
     "bmptopnm refuses runs past a row's end (ImageMagick's files of odd width have them), rows or pictures ended "
     "early or not ended, and deltas; we clip the runs and leave what no run wrote at index 0",
     255, BmptopnmRunOutOfBounds},
};

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The row of the JPEG reader's differences that explains a JPEG file's
// verdict: the reference's refusal by its message, ours by our code and the
// reference's view of the headers, two pictures by its coefficients.
const char* ExplainJpeg(const std::string& file, Verdict v, TzalErrorCode ourError, const std::string& refusal) {
    const jpegref::Difference* d = nullptr;
    if (v == Verdict::kOnlyReferenceRefuses) {
        d = jpegref::ExplainReferenceRefusal(refusal);
    } else {
        const std::vector<uint8_t> bytes = FileBytes(file);
        jpegref::ReferenceFacts facts = jpegref::ReadReferenceFacts(bytes.data(), bytes.size());
        if (v == Verdict::kOnlyWeRefuse) {
            d = jpegref::ExplainOurRefusal(ourError, facts);
        } else {
            facts.outOfRange = !jpegref::CoefficientsInRange(bytes.data(), bytes.size());
            d = jpegref::ExplainPixels(facts);
        }
    }
    return d ? d->row : nullptr;
}

// The lines of a reference tool's error stream that hold one of the words.
std::vector<std::string> LinesWith(const std::string& path, const char* word) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (line.find(word) != std::string::npos) lines.push_back(line);
    return lines;
}

// The row of the PNG reader's differences that explains a PNG file's
// verdict: pngtopam's refusal by libpng's message (its last line only says
// that it gave up), ours by our code, either by a warning of libpng's that
// sets its picture aside.
const char* ExplainPng(const std::string& file, Verdict v, TzalErrorCode ourError, const std::string& errors) {
    const std::vector<uint8_t> bytes = FileBytes(file);
    const pngref::ReferenceFacts facts = pngref::ReadReferenceFacts(bytes.data(), bytes.size());
    const pngref::Difference* d = pngref::ExplainWarnings(LinesWith(errors, "libpng warning"));
    if (!d && v == Verdict::kOnlyReferenceRefuses)
        for (const std::string& line : LinesWith(errors, "libpng error"))
            if ((d = pngref::ExplainReferenceRefusal(line, facts))) break;
    if (!d && v == Verdict::kOnlyWeRefuse) d = pngref::ExplainOurRefusal(ourError, facts);
    return d ? d->row : nullptr;
}

// What explains a verdict other than agreement or a shared refusal, or null.
const char* Explain(const std::string& file, const FileFacts& f, Verdict v, int worst, TzalErrorCode ourError,
                    const std::string& refusal, const std::string& errors) {
    if (f.format == "jpeg") return ExplainJpeg(file, v, ourError, refusal);
    if (f.format == "png") return ExplainPng(file, v, ourError, errors);
    for (const KnownDifference& k : kKnownDifferences)
        if (f.format == k.format && v == k.verdict && k.applies(f) && (v != Verdict::kDisagree || worst <= k.maxDifference) &&
            (!k.refusal || k.refusal(refusal)))
            return k.reason;
    return nullptr;
}

// The last line a reference tool wrote to its error stream: its refusal.
std::string LastLine(const std::string& path) {
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return last;
}

void Collect(const std::filesystem::path& p, std::vector<std::string>& files) {
    std::error_code ec;
    if (std::filesystem::is_directory(p, ec)) {
        for (const auto& e : std::filesystem::recursive_directory_iterator(p, ec))
            if (e.is_regular_file()) files.push_back(e.path().string());
    } else {
        files.push_back(p.string());
    }
}

int Differential(int argc, char** argv) {
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) Collect(argv[i], files);
    std::sort(files.begin(), files.end());
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("imgconv-diff-" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch);
    const std::string refPpm = (scratch / "ref.ppm").string();
    const std::string refRaw = (scratch / "ref.pnm").string();
    const std::string refErr = (scratch / "ref.err").string();
    int counts[5] = {}, known = 0, unexplained = 0, skipped = 0;
    for (const std::string& file : files) {
        const FileFacts facts = SniffFile(file);
        const std::string command = ReferenceCommand(facts, file);
        if (command.empty()) {
            ++skipped;
            continue;
        }
        // The reference, normalised as the sweep does; a warning or an
        // empty picture counts as a refusal. The decoder writes to a file
        // first: ppmtoppm takes the first picture of a stream and leaves,
        // so a decoder still writing the later pages of a file would die of
        // a closed pipe now and then and look like a refusal.
        std::filesystem::remove(refPpm);
        const std::string line = "bash -o pipefail -c " +
                                 Quote(command + " 2> " + Quote(refErr) + " > " + Quote(refRaw) + " && ppmtoppm < " + Quote(refRaw) +
                                       " 2>/dev/null | pamdepth 255 2>/dev/null > " + Quote(refPpm));
        Picture ref;
        const bool refRead = std::system(line.c_str()) == 0 && ReadPpm(refPpm, ref);
        Picture ours;
        int bits = 0;
        TzalErrorCode ourError = EC_OK;
        {
            TzalImage image;
            image.FileOpen(file);
            ourError = ImageFileMgr().Error();
            if (ourError == EC_OK && image.DibHandle()) {
                ours = FromSection(image.DibHandle());
                bits = image.BitCount();
            } else if (ourError == EC_OK) {
                ourError = EC_EXCEPTION;
            }
        }
        const bool ourRead = ourError == EC_OK;
        Verdict v;
        int worst = 0;
        if (ourRead && refRead) {
            int bound = 0;
            if (facts.format == "jpeg") bound = bits == 8 ? 1 : 4;
            if (facts.format == "png" && (facts.pngType == 4 || facts.pngType == 6)) bound = 1;
            if (ours.width != ref.width || ours.height != ref.height) {
                worst = 256;
            } else {
                for (size_t i = 0; i < ours.rgb.size(); ++i)
                    worst = std::max(worst, std::abs(int(ours.rgb[i]) - int(ref.rgb[i])));
            }
            v = worst <= bound ? Verdict::kAgree : Verdict::kDisagree;
        } else if (!ourRead && !refRead) {
            v = Verdict::kBothRefuse;
        } else {
            v = ourRead ? Verdict::kOnlyReferenceRefuses : Verdict::kOnlyWeRefuse;
        }
        ++counts[int(v)];
        if (v == Verdict::kAgree || v == Verdict::kBothRefuse) continue;
        if (const char* reason = Explain(file, facts, v, worst, ourError, LastLine(refErr), refErr)) {
            ++known;
            std::printf("known       %s: %s (%s)\n", file.c_str(), VerdictName(v), reason);
            continue;
        }
        ++unexplained;
        std::printf("UNEXPLAINED %s: %s", file.c_str(), VerdictName(v));
        if (!ourRead) std::printf(" (our error %d)", int(ourError));
        if (v == Verdict::kDisagree) std::printf(" (largest difference %d)", worst);
        std::printf("\n");
    }
    std::filesystem::remove_all(scratch);
    std::printf("differential: %zu files: %d agree, %d both refuse, %d only we refuse, %d only the reference "
                "refuses, %d disagree; %d known, %d unexplained, %d without a reference\n",
                files.size(), counts[0], counts[1], counts[2], counts[3], counts[4], known, unexplained, skipped);
    return unexplained == 0 ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "read" && argc == 4) return Read(argv[2], argv[3]);
    if (command == "write" && (argc == 4 || argc == 5)) return Write(argv[2], argv[3], argc == 5 ? argv[4] : "none");
    if (command == "cmp" && argc >= 5) return Compare(argc, argv);
    if (command == "diff" && argc >= 3) return Differential(argc, argv);
    std::fprintf(stderr, "usage: imgconv read IN OUT.ppm | write IN OUT [OPTION] | cmp A.ppm B.ppm MAXDIFF [MAXMEAN MINPSNR] | diff PATH...\n");
    return 1;
}
