/*
 * Turns an image into a 24-bit thumbnail. FitThumbSize picks the target size, and ReduceToSize
 * allocates the target and fills it, either by averaging each cell of source pixels or by sampling
 * one source pixel per target pixel. It then copies the source's metadata. Both fill paths read
 * source rows through ReadRowBGR, which brings 24-bit, 32-bit and other depths into one
 * blue-green-red buffer.
 */
#include "imaging/components/thumb_reduce.h"

#include "imaging/model/image_qimage.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace thumbs {

TThumbSize FitThumbSize(int32_t imageWidth, int32_t imageHeight, int32_t boxWidth, int32_t boxHeight) {
    if (imageWidth <= 0 || imageHeight <= 0) return {};
    // The tighter ratio wins: 400x200 in a 50x50 box gives min(0.125, 0.25) = 0.125, hence 50x25;
    // a ratio above 1 keeps the image size unchanged.
    double scale = std::min(double(boxWidth) / imageWidth, double(boxHeight) / imageHeight);
    if (scale > 1) return {imageWidth, imageHeight};
    scale = std::max(scale, 0.0);
    // Truncation can reach zero, so each side is raised to 1: 1000x2 in 50x50 gives scale 0.05,
    // hence 50x1.
    return {std::max<int32_t>(1, int32_t(imageWidth * scale)), std::max<int32_t>(1, int32_t(imageHeight * scale))};
}

namespace {

// Picture row y (0 = top) as blue-green-red bytes.
void ReadRowBGR(const TzalImage& source, int32_t y, std::vector<uint8_t>& out) {
    const int32_t width = source.Width();
    const uint8_t* row = source.ScanLine(y);
    if (source.BitCount() == 24) {
        // 24-bit rows already have the output layout; 32-bit rows drop every fourth byte.
        std::memcpy(out.data(), row, size_t(width) * 3);
    } else if (source.BitCount() == 32) {
        for (int32_t x = 0; x < width; ++x) std::memcpy(&out[size_t(x) * 3], row + size_t(x) * 4, 3);
    } else {
        // Palette and 16-bit rows go through Qt one row at a time.
        const QImage rgb = image_qt::MemoryRows(source, source.Height() - 1 - y, 1)
                               .convertToFormat(QImage::Format_BGR888);
        // A failed conversion gives a black row rather than stale data from the previous row.
        if (rgb.isNull())
            std::fill(out.begin(), out.end(), 0);
        else
            std::memcpy(out.data(), rgb.constScanLine(0), size_t(width) * 3);
    }
}

// The first source index of each target cell and one past the last: the
// cells tile the source without gaps, each at least one wide.
std::vector<int32_t> CellEdges(int32_t sourceCount, int32_t targetCount) {
    std::vector<int32_t> edges(size_t(targetCount) + 1);
    // Example: 10 source pixels into 4 cells gives edges 0, 2, 5, 7, 10, so the cells are 2, 3, 2
    // and 3 wide.
    for (int32_t i = 0; i <= targetCount; ++i) edges[i] = int32_t(int64_t(i) * sourceCount / targetCount);
    for (int32_t i = 1; i <= targetCount; ++i) edges[i] = std::max(edges[i], std::min(edges[i - 1] + 1, sourceCount));
    return edges;
}

void ReduceAveraged(const TzalImage& source, TzalImage& thumb) {
    const int32_t w = thumb.Width(), h = thumb.Height();
    const std::vector<int32_t> cols = CellEdges(source.Width(), w);
    const std::vector<int32_t> rows = CellEdges(source.Height(), h);
    std::vector<uint8_t> line(size_t(source.Width()) * 3);
    // One running sum per target column and channel, gathered over every source row of the current
    // band; 64 bits hold any byte sum here.
    std::vector<uint64_t> sums(size_t(w) * 3);
    for (int32_t ty = 0; ty < h; ++ty) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int32_t y = rows[ty]; y < rows[ty + 1]; ++y) {
            ReadRowBGR(source, y, line);
            for (int32_t tx = 0; tx < w; ++tx) {
                uint64_t b = 0, g = 0, r = 0;
                for (int32_t x = cols[tx]; x < cols[tx + 1]; ++x) {
                    b += line[size_t(x) * 3];
                    g += line[size_t(x) * 3 + 1];
                    r += line[size_t(x) * 3 + 2];
                }
                sums[size_t(tx) * 3] += b;
                sums[size_t(tx) * 3 + 1] += g;
                sums[size_t(tx) * 3 + 2] += r;
            }
        }
        uint8_t* out = thumb.ScanLine(ty);
        const uint64_t rowCount = uint64_t(rows[ty + 1] - rows[ty]);
        for (int32_t tx = 0; tx < w; ++tx) {
            const uint64_t n = rowCount * uint64_t(cols[tx + 1] - cols[tx]);
            // Adding n / 2 rounds to nearest: a sum of 5 over 2 pixels gives 3. n is never zero,
            // because averaging runs only when the target is no larger than the source.
            for (int c = 0; c < 3; ++c) out[tx * 3 + c] = uint8_t((sums[size_t(tx) * 3 + c] + n / 2) / n);
        }
    }
}

void ReduceNearest(const TzalImage& source, TzalImage& thumb) {
    const int32_t w = thumb.Width(), h = thumb.Height();
    std::vector<uint8_t> line(size_t(source.Width()) * 3);
    for (int32_t ty = 0; ty < h; ++ty) {
        // Takes the source row under the centre of each target row: a height of 10 into 4 picks
        // rows 1, 3, 6 and 8. The index stays below the source height because 2ty + 1 < 2h.
        // Columns are picked the same way.
        ReadRowBGR(source, int32_t((2 * int64_t(ty) + 1) * source.Height() / (2 * int64_t(h))), line);
        uint8_t* out = thumb.ScanLine(ty);
        for (int32_t tx = 0; tx < w; ++tx) {
            const int64_t x = (2 * int64_t(tx) + 1) * source.Width() / (2 * int64_t(w));
            std::memcpy(out + tx * 3, &line[size_t(x) * 3], 3);
        }
    }
}

}  // namespace

std::unique_ptr<TzalImage> ReduceToThumb(TzalImage& source, int32_t boxWidth, int32_t boxHeight,
                                         bool averaged) {
    // The same as ReduceToSize, with the size fitted to the box.
    return ReduceToSize(source, FitThumbSize(source.Width(), source.Height(), boxWidth, boxHeight), averaged);
}

std::unique_ptr<TzalImage> ReduceToSize(TzalImage& source, TThumbSize size, bool averaged) {
    if (source.Empty() || !source.Bits() || source.Width() <= 0 || source.Height() <= 0) return nullptr;
    if (size.width <= 0 || size.height <= 0) return nullptr;
    // Averaging needs at least one source pixel under every target pixel.
    if (size.width > source.Width() || size.height > source.Height()) averaged = false;
    auto thumb = std::make_unique<TzalImage>();
    thumb->SetBitCount(24);
    thumb->SetWidth(size.width);
    thumb->SetHeight(size.height);
    // A target that got no pixel memory ends in nullptr.
    if (thumb->Empty() || !thumb->Bits()) return nullptr;
    if (averaged)
        ReduceAveraged(source, *thumb);
    else
        ReduceNearest(source, *thumb);
    // Metadata is copied only when the source carries some.
    if (source.HasImageInfo())
        thumb->ImageInfo()->Assign(*source.ImageInfo());
    return thumb;
}

}  // namespace thumbs
