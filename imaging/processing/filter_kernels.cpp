// The fixed kernel records of the filter kinds.
#include "imaging/processing/image_filter.h"

namespace {

// Weights are row-major squares: 9 entries for 3 x 3 windows and 25 for 5 x 5.
constexpr int32_t kAverage[] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
constexpr int32_t kAverageMore[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
constexpr int32_t kBlur[] = {1, 2, 1, 2, 2, 2, 1, 2, 1};
constexpr int32_t kBlurMore[] = {0, 1, 1, 1, 0, 1, 2, 2, 2, 1, 1, 2, 4, 2, 1, 1, 2, 2, 2, 1, 0, 1, 1, 1, 0};
constexpr int32_t kEdge[] = {-1, -2, -1, -2, 12, -2, -1, -2, -1};
constexpr int32_t kEmboss[] = {0, 0, -1, 0, 0, 0, 1, 0, 0};
constexpr int32_t kGauss[] = {1, 4, 7, 4, 1, 4, 20, 33, 20, 4, 7, 33, 55, 33, 7, 4, 20, 33, 20, 4, 1, 4, 7, 4, 1};
constexpr int32_t kHighpass[] = {-1, -1, -1, -1, 8, -1, -1, -1, -1};
constexpr int32_t kLaplacian[] = {0, 1, 0, 1, -4, 1, 0, 1, 0};
constexpr int32_t kPrewittNS[] = {1, 1, 1, 0, 0, 0, -1, -1, -1};
constexpr int32_t kPrewittEW[] = {1, 0, -1, 1, 0, -1, 1, 0, -1};
constexpr int32_t kSharpen[] = {0, -1, 0, -1, 5, -1, 0, -1, 0};
constexpr int32_t kSharpenMore[] = {-1, -1, -1, -1, 9, -1, -1, -1, -1};
constexpr int32_t kSmooth[] = {1, 1, 1, 1, 3, 1, 1, 1, 1};
constexpr int32_t kSmoothCircular[] = {0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 0};
constexpr int32_t kSmoothCone[] = {0, 0, 1, 0, 0, 0, 2, 2, 2, 0, 1, 2, 5, 2, 1, 0, 2, 2, 2, 0, 0, 0, 1, 0, 0};
constexpr int32_t kSmoothPyramidal[] = {1, 2, 3, 2, 1, 2, 4, 6, 4, 2, 3, 6, 9, 6, 3, 2, 4, 6, 4, 2, 1, 2, 3, 2, 1};
constexpr int32_t kSobelNS[] = {1, 2, 1, 0, 0, 0, -1, -2, -1};
constexpr int32_t kSobelEW[] = {1, 0, -1, 2, 0, -2, 1, 0, -1};
constexpr int32_t kHorizontalLine[] = {-1, -1, -1, 2, 2, 2, -1, -1, -1};
constexpr int32_t kVerticalLine[] = {-1, 2, -1, -1, 2, -1, -1, 2, -1};

// Pairs a filter kind with its kernel record.
struct Row {
    TzalFilterKind kind;
    TFilterKernel kernel;
};

// In each record the first number equals the sum of the weights for the averaging kinds (kBlur
// sums to 14, kGauss to 331) and is 1 for the others. The second is 0 except 127 for emboss, and
// the third is the side of the square weight array.
constexpr Row kRecords[] = {
    {FK_AVERAGE, {9, 0, 3, kAverage}},
    {FK_AVERAGE_MORE, {25, 0, 5, kAverageMore}},
    {FK_BLUR, {14, 0, 3, kBlur}},
    {FK_BLUR_MORE, {32, 0, 5, kBlurMore}},
    {FK_EDGE, {1, 0, 3, kEdge}},
    {FK_EMBOSS, {1, 127, 3, kEmboss}},
    {FK_GAUSS_BLUR, {331, 0, 5, kGauss}},
    {FK_HIGHPASS, {1, 0, 3, kHighpass}},
    {FK_LAPLACIAN, {1, 0, 3, kLaplacian}},
    {FK_PREWITT_NORTH_SOUTH, {1, 0, 3, kPrewittNS}},
    {FK_PREWITT_EAST_WEST, {1, 0, 3, kPrewittEW}},
    {FK_SHARPEN, {1, 0, 3, kSharpen}},
    {FK_SHARPEN_MORE, {1, 0, 3, kSharpenMore}},
    {FK_SMOOTH, {11, 0, 3, kSmooth}},
    {FK_SMOOTH_CIRCULAR, {21, 0, 5, kSmoothCircular}},
    {FK_SMOOTH_CONE, {25, 0, 5, kSmoothCone}},
    {FK_SMOOTH_PYRAMIDAL, {81, 0, 5, kSmoothPyramidal}},
    {FK_SOBEL_NORTH_SOUTH, {1, 0, 3, kSobelNS}},
    {FK_SOBEL_EAST_WEST, {1, 0, 3, kSobelEW}},
    {FK_LINE_HORIZONTAL, {1, 0, 3, kHorizontalLine}},
    {FK_LINE_VERTICAL, {1, 0, 3, kVerticalLine}},
};

}  // namespace

// A linear search over the records; each kind appears once. Any kind without a record returns
// nullptr.
const TFilterKernel* TzalImageFilter::KernelTable(int kind) {
    for (const Row& row : kRecords)
        if (row.kind == kind) return &row.kernel;
    return nullptr;
}
