#include "imaging/formats/rle_codec.h"

#include <algorithm>
#include <cstring>

TzalImageRLE::TzalImageRLE() = default;

void TzalImageRLE::SetThresholds(int32_t minRun, int32_t mergeLimit, int32_t minLiteral) {
    minRun_ = minRun;
    mergeLimit_ = mergeLimit;
    minLiteral_ = minLiteral;
}

void TzalImageRLE::SetImage(platform::HBITMAP handle) {
    // The run list grows when a row is first scanned for coding; decoding
    // never needs it.
    TzalImageCompress::SetImage(handle);
}

void TzalImageRLE::Clear() {
    TzalImageCompress::Clear();
    std::vector<TzalRunSegment>().swap(segments_);
    std::vector<uint8_t>().swap(rowBuffer_);
}

void TzalImageRLE::ReserveSegments(int32_t elements) {
    // Sentinel, one entry per element at most, and the closing entry.
    const size_t need = std::max<size_t>(size_t(2) * size_t(std::max(elements, 0)), size_t(elements) + 2);
    if (segments_.size() < need) segments_.resize(need);
}

bool TzalImageRLE::SameElement(const uint8_t* data, int32_t a, int32_t b) const {
    const size_t n = size_t(elementBytes_);
    return std::memcmp(data + size_t(a) * n, data + size_t(b) * n, n) == 0;
}

int32_t TzalImageRLE::RepeatCount(const uint8_t* data, int32_t p, int32_t end) const {
    int32_t i = p + 1;
    while (i < end && SameElement(data, i, p)) ++i;
    return i - p;
}

int32_t TzalImageRLE::LiteralCount(const uint8_t* data, int32_t q, int32_t end) const {
    if (q >= end) return 0;
    int32_t i = q + 1;
    while (i < end && !SameElement(data, i, i - 1)) ++i;
    return i - q - 1;
}

int TzalImageRLE::ScanRuns(const uint8_t* data, int32_t start, int32_t end) {
    ReserveSegments(end - start);
    std::vector<TzalRunSegment>& s = segments_;
    s[0] = TzalRunSegment{start, 0, true};
    int k = 1;
    int32_t p = start;
    while (p < end) {
        TzalRunSegment& e = s[k];
        e.Start = p;
        const int32_t r = RepeatCount(data, p, end);
        if (r >= minRun_) {
            e.Length = r;
            e.IsRun = true;
        } else {
            e.Length = r + LiteralCount(data, p + r, end);
            e.IsRun = false;
        }
        p += e.Length;
        if (s[k - 1].IsRun || e.IsRun)
            ++k;
        else
            s[k - 1].Length += e.Length;  // adjacent literals are one
    }
    const int n = k - 1;
    s[k] = TzalRunSegment{end, 0, false};
    EvenShortLiterals(n);
    JoinLiterals(n);
    return n;
}

// A literal shorter than MinLiteral costs more than it saves: it takes the
// missing elements from its shorter neighbour (a tie takes the previous
// one), or is merged with that neighbour into one literal when what would
// be left of the neighbour falls below MergeLimit.
void TzalImageRLE::EvenShortLiterals(int n) {
    std::vector<TzalRunSegment>& s = segments_;
    for (int j = 1; j <= n; ++j) {
        TzalRunSegment& lit = s[j];
        if (lit.IsRun || lit.Length <= 0 || lit.Length >= minLiteral_ || n == 1) continue;
        const int32_t d = minLiteral_ - lit.Length;
        int e;
        if (j > 1 && j < n)
            e = s[j - 1].Length > s[j + 1].Length ? j + 1 : j - 1;
        else
            e = j == 1 ? 2 : n - 1;
        TzalRunSegment& nb = s[e];
        if (int64_t(nb.Length) - d < mergeLimit_) {
            // An emptied neighbour has no range of its own any more.
            if (nb.Length == 0 || e > j) nb.Start = lit.Start;
            nb.Length += lit.Length;
            nb.IsRun = false;
            lit.Length = 0;
        } else {
            nb.Length -= d;
            lit.Length += d;
            if (e < j)
                lit.Start -= d;
            else
                nb.Start += d;
        }
    }
}

// Literals separated only by emptied entries become one.
void TzalImageRLE::JoinLiterals(int n) {
    std::vector<TzalRunSegment>& s = segments_;
    for (int k = 2; k <= n; ++k) {
        if (s[k].IsRun || s[k].Length == 0) continue;
        int i = k - 1;
        while (i > 1 && s[i].Length == 0) --i;
        if (!s[i].IsRun && s[i].Length > 0) {
            s[i].Length += s[k].Length;
            s[k].Length = 0;
        }
    }
}
