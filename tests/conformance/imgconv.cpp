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
//
// Exit status: 0 success, 1 usage, 2 an imaging error (its code printed),
// 3 pictures that differ beyond the limits.
#include "imaging/formats/image_file_mgr.h"
#include "imaging/model/image.h"
#include "platform/dib_section.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "read" && argc == 4) return Read(argv[2], argv[3]);
    if (command == "write" && (argc == 4 || argc == 5)) return Write(argv[2], argv[3], argc == 5 ? argv[4] : "none");
    if (command == "cmp" && argc >= 5) return Compare(argc, argv);
    std::fprintf(stderr, "usage: imgconv read IN OUT.ppm | write IN OUT [OPTION] | cmp A.ppm B.ppm MAXDIFF [MAXMEAN MINPSNR]\n");
    return 1;
}
