// The fixed kernel records of the filter kinds.
#include "imaging/processing/image_filter.h"

namespace {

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

struct Row {
    int kind;
    TFilterKernel kernel;
};

constexpr Row kRecords[] = {
    {1, {9, 0, 3, kAverage}},          {2, {25, 0, 5, kAverageMore}},       {3, {14, 0, 3, kBlur}},
    {4, {32, 0, 5, kBlurMore}},        {5, {1, 0, 3, kEdge}},               {8, {1, 127, 3, kEmboss}},
    {9, {331, 0, 5, kGauss}},          {10, {1, 0, 3, kHighpass}},          {13, {1, 0, 3, kLaplacian}},
    {21, {1, 0, 3, kPrewittNS}},       {22, {1, 0, 3, kPrewittEW}},         {23, {1, 0, 3, kSharpen}},
    {24, {1, 0, 3, kSharpenMore}},     {25, {11, 0, 3, kSmooth}},           {26, {21, 0, 5, kSmoothCircular}},
    {27, {25, 0, 5, kSmoothCone}},     {28, {81, 0, 5, kSmoothPyramidal}},  {29, {1, 0, 3, kSobelNS}},
    {30, {1, 0, 3, kSobelEW}},         {31, {1, 0, 3, kHorizontalLine}},    {32, {1, 0, 3, kVerticalLine}},
};

}  // namespace

const TFilterKernel* TzalImageFilter::KernelTable(int kind) {
    for (const Row& row : kRecords)
        if (row.kind == kind) return &row.kernel;
    return nullptr;
}
