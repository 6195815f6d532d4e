#include "apps/scanwright/jpeg_file.h"

#include "imaging/model/image.h"
#include "platform/dib_section.h"

#include <QFile>
#include <QFileInfo>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace scanwright {
namespace {

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf escape;
};

// libjpeg is C: a failure leaves through longjmp, never through a C++
// exception that would have to cross its frames.
[[noreturn]] void ErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->escape, 1); }
void Silent(j_common_ptr, int) {}
void SilentMessage(j_common_ptr) {}

// Decodes into image; false on any failure. Nothing with a destructor is
// made between setjmp and the last libjpeg call.
bool Decode(std::FILE* file, TzalImage& image) {
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = ErrorExit;
    error.manager.emit_message = Silent;
    error.manager.output_message = SilentMessage;
    if (setjmp(error.escape)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    // Straight into the section's blue-green-red rows, grey pictures too.
    info.out_color_space = JCS_EXT_BGR;
    jpeg_calc_output_dimensions(&info);
    const uint64_t rowBytes = (uint64_t(info.output_width) * 24 + 31) / 32 * 4;
    if (info.output_width == 0 || info.output_height == 0 || info.output_width > 0x7FFFFFFF ||
        rowBytes * info.output_height > platform::SectionByteCap()) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    image.SetWidth(int32_t(info.output_width));
    image.SetHeight(int32_t(info.output_height));
    image.SetBitCount(24);
    if (image.Empty() || image.Width() != int32_t(info.output_width)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.ScanLine(int32_t(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

std::unique_ptr<TzalImage> LoadJpegFile(const QString& path) {
    if (!QFileInfo(path).isFile()) return nullptr;
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file) return nullptr;
    auto image = std::make_unique<TzalImage>();
    const bool ok = Decode(file, *image);
    std::fclose(file);
    if (!ok) return nullptr;
    image->Changed();
    return image;
}

}  // namespace scanwright
