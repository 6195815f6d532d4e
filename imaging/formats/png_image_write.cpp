// The writing half of the PNG format.
#include "imaging/formats/alpha_byte.h"
#include "imaging/formats/png_checksums.h"
#include "imaging/formats/png_deflate.h"
#include "imaging/formats/png_filters.h"
#include "imaging/formats/png_image.h"
#include "imaging/model/caught_error.h"

#include "platform/date_time.h"
#include "platform/rgb_order.h"
#include "platform/rounding.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

using namespace platform;

namespace {

void PutBigEndian32(std::vector<uint8_t>& v, uint32_t x) {
    for (int k = 3; k >= 0; --k) v.push_back(uint8_t(x >> (8 * k)));
}

// Our strings are UTF-8; PNG text is Latin-1 ('?' for what it lacks).
std::string Utf8ToLatin1(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        const uint8_t c = uint8_t(s[i]);
        if (c < 0x80) {
            out += char(c);
            ++i;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
            const uint32_t cp = (c & 0x1F) << 6 | (uint8_t(s[i + 1]) & 0x3F);
            out += cp < 256 ? char(cp) : '?';
            i += 2;
        } else {
            out += '?';
            ++i;
            while (i < s.size() && (uint8_t(s[i]) & 0xC0) == 0x80) ++i;
        }
    }
    return out;
}

// Effort level from the save quality.
int LevelOf(int quality) {
    if (quality < 26) return 0;
    if (quality <= 50) return 1;
    if (quality <= 75) return 2;
    return 3;
}

// Whether each sample of a pixel lies near the one above it.
bool SmallStep(const uint8_t* pixel, const uint8_t* above, size_t bytes) {
    constexpr int kRampStep = 32;
    for (size_t i = 0; i < bytes; ++i)
        if (std::abs(int(pixel[i]) - int(above[i])) > kRampStep) return false;
    return true;
}

// Whether filter `type` leaves the first `count` bytes of a row zero
// (they are filtered into out).
bool StartsWithZeros(uint8_t type, const uint8_t* raw, const uint8_t* prev, uint8_t* out, size_t count,
                     unsigned bpp) {
    png::FilterRange(type, raw, prev, out, 0, count, bpp);
    for (size_t i = 0; i < count; ++i)
        if (out[i] != 0) return false;
    return true;
}

}  // namespace

uint64_t TzalPNGImage::FilterAndEstimate(uint8_t type, const uint8_t* raw, const uint8_t* prev, uint8_t* out,
                                         uint64_t toBeat, uint64_t* offAbove) const {
    // A piece at a time, while the piece is still in the nearest cache for
    // scoring, and no further once the row is sure to look dearer than the
    // best so far: every byte that is not free (outside a run or a pixel's
    // repeat) adds at least one, so what the pieces so far cost is a floor
    // for the whole row. Most filters lose by far on most rows and are
    // dropped early.
    constexpr size_t kPiece = 1024;
    const size_t n = size_t(rowBytes_);
    // Within a piece the score looks at the bound every few dozen bytes.
    // Filter None is scored on the row itself (the caller copies it if it
    // wins: it mostly loses).
    const uint8_t* filtered = type == png::kFilterNone ? raw : out;
    if (!offAbove) {
        uint64_t sum = 0;
        for (size_t from = 0; from < n; from += kPiece) {
            const size_t to = std::min(n, from + kPiece);
            if (filtered == out) png::FilterRange(type, raw, prev, out, from, to, bytesPerPixel_);
            if (!png::EstimateRange(filtered, from, to, bytesPerPixel_, sum, toBeat)) return UINT64_MAX;
        }
        return sum;
    }
    png::RowScore score;
    for (size_t from = 0; from < n; from += kPiece) {
        const size_t to = std::min(n, from + kPiece);
        if (filtered == out) png::FilterRange(type, raw, prev, out, from, to, bytesPerPixel_);
        png::ScoreRange(filtered, from, to, bytesPerPixel_, score, prev);
        if (score.cost + (to - score.runs) > toBeat) return UINT64_MAX;
    }
    *offAbove = score.offAbove;
    return score.cost + (n - score.runs);
}

TzalErrorCode TzalPNGImage::WriteHeader() {
    error_ = EC_OK;
    uint8_t depth;
    switch (bitCount_) {
    case 1: depth = 1; break;
    case 4: depth = 4; break;
    case 8:
    case 24:
    case 32: depth = 8; break;
    default: return error_ = EC_BITDEPTH;
    }
    uint8_t type;
    switch (GetColorClass()) {
    case CC_GREY: type = 0; break;
    case CC_RGB: type = 2; break;
    case CC_RGB32: type = 6; break;
    default: type = 3; break;
    }
    if (type == 0 && !IsGreyRamp(CC_GREY)) type = 3;
    header_ = THeader{uint32_t(Width()), uint32_t(Height()), depth, type, 0, 0, 0};
    bytesPerPixel_ = type == 2 ? 3 : type == 6 ? 4 : 1;
    rowBytes_ = type == 2 || type == 6 ? uint64_t(bytesPerPixel_) * header_.Width
                                       : (uint64_t(header_.Width) * depth + 7) / 8;
    std::vector<uint8_t> d;
    PutBigEndian32(d, header_.Width);
    PutBigEndian32(d, header_.Height);
    d.insert(d.end(), {depth, type, 0, 0, 0});
    WriteChunk("IHDR", d.data(), d.size());
    return error_;
}

void TzalPNGImage::WritePalette() {
    const int n = bitCount_ <= 8 ? 1 << bitCount_ : 0;
    if (n == 0) return;
    std::vector<uint8_t> d;
    for (int i = 0; i < n; ++i) {
        const RGBQUAD& q = bitmapInfo_.bmiColors[i];
        d.insert(d.end(), {q.rgbRed, q.rgbGreen, q.rgbBlue});
    }
    WriteChunk("PLTE", d.data(), d.size());
}

void TzalPNGImage::WritePhysical() {
    if (!imageInfo_) return;
    imageInfo_->SetUnits(UN_METER);
    const int64_t x = Round(imageInfo_->XResolution()), y = Round(imageInfo_->YResolution());
    // Without a resolution there is nothing to say (a zero pHYs is invalid).
    if (x <= 0 || y <= 0 || x > 0x7FFFFFFF || y > 0x7FFFFFFF) return;
    std::vector<uint8_t> d;
    PutBigEndian32(d, uint32_t(x));
    PutBigEndian32(d, uint32_t(y));
    d.push_back(1);
    WriteChunk("pHYs", d.data(), d.size());
}

void TzalPNGImage::WriteTime() {
    int year, month, day, hour, minute, second, msec;
    if (!DecodeDateTime(Now(), year, month, day, hour, minute, second, msec)) return;
    const uint8_t d[7] = {uint8_t(year >> 8), uint8_t(year), uint8_t(month), uint8_t(day),
                          uint8_t(hour),      uint8_t(minute), uint8_t(second)};
    WriteChunk("tIME", d, sizeof d);
}

void TzalPNGImage::WriteText() {
    if (!imageInfo_) return;
    const TzalImageInfo& info = *imageInfo_;
    const std::pair<const std::string&, const char*> fields[] = {
        {info.Artist(), "Author"},       {info.Copyright(), "Copyright"},   {info.Description(), "Description"},
        {info.Software(), "Software"},   {info.HostComputer(), "Source"}, {info.DocumentName(), "Title"},
    };
    for (const auto& [text, keyword] : fields) {
        if (text.empty()) continue;
        std::vector<uint8_t> d(keyword, keyword + std::strlen(keyword));
        d.push_back(0);
        const std::string latin = Utf8ToLatin1(text);
        d.insert(d.end(), latin.begin(), latin.end());
        WriteChunk("tEXt", d.data(), d.size());
    }
}

void TzalPNGImage::WriteChunk(const char* type, const uint8_t* data, size_t size) {
    if (error_ != EC_OK) return;
    try {
        uint8_t head[8];
        for (int k = 0; k < 4; ++k) head[k] = uint8_t(uint32_t(size) >> (24 - 8 * k));
        std::memcpy(head + 4, type, 4);
        uint32_t crc = png::UpdateCRC(0, head + 4, 4);
        crc = png::UpdateCRC(crc, data, size);
        WriteBlock(nullptr, head, 8);
        if (size > 0) WriteBlock(nullptr, data, int64_t(size));
        bufferStream_.WriteLong(crc);
    } catch (const EWriteError&) {
        error_ = CaughtErrorCode(EC_WRITEFILE);
    } catch (...) {
        error_ = CaughtErrorCode(EC_EXCEPTION);
    }
}

const uint8_t* TzalPNGImage::SourceRow(uint32_t r, std::vector<uint8_t>& buffer, bool opaque) const {
    const uint8_t* p = ScanLine(int32_t(r));
    const uint32_t w = header_.Width;
    if (header_.ColorType == 2) {
        SwapRedBlueRow(p, buffer.data(), int32_t(w));
        return buffer.data();
    }
    if (header_.ColorType == 6) {
        static_assert(std::endian::native == std::endian::little);
        // A pixel a word: red and blue change places (a loop the compiler
        // turns into vector code for any processor).
        const uint32_t fourth = opaque ? 0xFF000000u : 0;
        uint8_t* q = buffer.data();
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t v;
            std::memcpy(&v, p + 4 * size_t(x), 4);
            v = (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16 | fourth;
            std::memcpy(q + 4 * size_t(x), &v, 4);
        }
        return buffer.data();
    }
    return p;
}

void TzalPNGImage::PrefetchSourceRow(uint32_t r) const {
    // The rows of the section lie bottom-up, the next one to write before
    // this one in memory, where the processor's own prefetching does not
    // look: its lines are asked for while this row is filtered.
    const uint8_t* p = ScanLine(int32_t(r));
    const size_t bytes = header_.ColorType == 2 ? 3 * size_t(header_.Width)
                         : header_.ColorType == 6 ? 4 * size_t(header_.Width) : size_t(rowBytes_);
    for (size_t at = 0; at < bytes; at += 64) __builtin_prefetch(p + at);
}

void TzalPNGImage::Deflate() {
    std::vector<uint8_t> idat;
    idat.reserve(2 * kIdatSize);
    auto sink = [&](const uint8_t* data, size_t size) {
        idat.insert(idat.end(), data, data + size);
        size_t done = 0;
        while (idat.size() - done >= kIdatSize && error_ == EC_OK) {
            WriteChunk("IDAT", idat.data() + done, kIdatSize);
            done += kIdatSize;
        }
        idat.erase(idat.begin(), idat.begin() + done);
    };
    try {
        const size_t n = size_t(rowBytes_);
        png::Deflater deflater(level_, sink, (n + 1) * header_.Height);
        // A fourth byte that holds no alpha is written opaque, not invisible.
        const bool opaque = header_.ColorType == 6 && !FourthByteIsAlpha(dibSection_);
        std::vector<uint8_t> rawA(n), rawB(n), candidate(n + 1), best(n + 1);
        const uint8_t* prev = nullptr;
        int lastType = 0, writtenType = -1;
        const size_t bpp = bytesPerPixel_;
        bool prevUniform = false;
        // How cheap a row must look to end the search for its filter: the
        // lower qualities settle sooner, so that they are never slower
        // than the default where filtering is most of the work.
        const uint64_t freeShare = level_ >= 3 ? 64 : level_ == 2 ? 16 : 8;
        // Rows of noise, whose best filter still leaves residuals this far
        // from zero on average (a photograph's grain stays under two
        // thirds of it), where that filter beat every other by more than
        // a tenth, and in the row above too, keep it: on grey or colour
        // noise Average wins by a seventh row after row. Where the filters
        // score alike (uniform noise) the scores still tell the cheaper
        // rows, and all are tried. Every so many rows all are tried again.
        constexpr uint64_t kNoiseResidual = 18, kClearShare = 10;
        constexpr uint32_t kNoiseRecheck = 16;
        uint32_t noisyRows = 0;
        bool clearWinner = false;
        for (uint32_t r = 0; r < header_.Height && error_ == EC_OK; ++r) {
            if (r + 1 < header_.Height) PrefetchSourceRow(r + 1);
            const uint8_t* raw = SourceRow(r, r % 2 ? rawB : rawA, opaque);
            uint64_t bestEstimate = UINT64_MAX;
            int bestType = 0;
            // The filter whose row looks cheapest: its residuals, plus one
            // for every byte outside a run or a pixel's repeat, which costs
            // a few bits even when it is 0 (ties keep the lower type). The
            // type the row above chose comes first: neighbouring rows
            // mostly agree, and once a row is almost free (at the default
            // quality under a sixty-fourth per byte: a flat area, or a row
            // like the one above) the others cannot gain enough to be worth
            // computing. A row of one byte value is a run as it is and keeps
            // filter None.
            const bool flat = n > 0 && std::memcmp(raw, raw + 1, n - 1) == 0;
            // A row of one colour under another row of one colour (a
            // vertical ramp, a strip drawn from the row number) takes
            // Paeth: the step from the row above in its first pixel and
            // zeros after it, which go on from the zeros of the rows around.
            // Every filter looks free there, but the others leave a pattern
            // (the step, the colour) that repeats only where another row
            // has the same one. A large step is a border between two
            // areas (a window's frame), which keeps the usual choice.
            const bool uniform = n > bpp && std::memcmp(raw, raw + bpp, n - bpp) == 0;
            const bool ramp = prev && uniform && prevUniform && std::memcmp(raw, prev, n) != 0 && SmallStep(raw, prev, bpp);
            prevUniform = uniform;
            const bool keep = noisyRows >= 2 && clearWinner && r % kNoiseRecheck != 0;
            const int types = flat || ramp || keep ? 1 : prev ? 5 : 2;
            // Under noise a filter is dropped only once it is a tenth
            // dearer than the best, so that a clear winner shows.
            const bool noiseAbove = noisyRows >= 1;
            uint64_t closest = UINT64_MAX;  // the cheapest other one, where that close
            // Under a row written unfiltered, None is scored in full, to tell
            // what of it repeats the row above.
            const bool underNone = prev && writtenType == 0;
            uint64_t noneEstimate = UINT64_MAX, noneOffAbove = 0;
            // No filter leaves any of a row's first four bytes in a run or a
            // repeat, so a row that costs only those (the same as the row
            // above, say) cannot be beaten, only tied by a lower type whose
            // first bytes are zero too: the others are not tried. On a narrow
            // strip that is most rows, and the freeShare rule below never
            // ends the search there (it asks for less than those four bytes).
            const uint64_t floor = std::min<uint64_t>(n, 4);
            for (int k = 0; k < types; ++k) {
                const int t = ramp ? 4 : flat ? 0 : k == 0 ? lastType : k <= lastType ? k - 1 : k;
                if (bestEstimate <= floor &&
                    (t > bestType || !StartsWithZeros(uint8_t(t), raw, prev, candidate.data() + 1, size_t(floor),
                                                      bytesPerPixel_)))
                    continue;
                candidate[0] = uint8_t(t);
                const bool full = t == 0 && underNone;
                const uint64_t toBeat = full                     ? UINT64_MAX
                                        : noiseAbove && k > 0 ? bestEstimate + bestEstimate / kClearShare
                                                              : bestEstimate;
                uint64_t estimate;
                if (flat && t == 0) {  // its score known beforehand
                    const png::RowScore score = png::ScoreFlatRow(raw[0], n);
                    estimate = score.cost + (n - score.runs);
                } else {
                    estimate = FilterAndEstimate(uint8_t(t), raw, prev, candidate.data() + 1, toBeat,
                                                 full ? &noneOffAbove : nullptr);
                }
                if (t == 0) noneEstimate = estimate;
                if (k == 0 || estimate < bestEstimate || (estimate == bestEstimate && t < bestType)) {
                    if (k > 0) closest = bestEstimate;
                    bestEstimate = estimate;
                    bestType = t;
                    if (t == png::kFilterNone) std::memcpy(candidate.data() + 1, raw, n);
                    best.swap(candidate);
                } else {
                    closest = std::min(closest, estimate);
                }
                if (bestEstimate * freeShare < n) break;
            }
            if (!keep)
                clearWinner = noiseAbove && types == 5 && bestType == lastType &&
                              closest > bestEstimate + bestEstimate / kClearShare;
            // Points scattered on a plain field: Up and Paeth write each
            // change from the row above twice (where a point begins, and
            // where one ends), while an unfiltered row under an unfiltered
            // one has the matcher copy what repeats from above and writes
            // each point once. So None stays, its bytes that repeat the
            // row above counted at one, when that makes it the cheapest
            // and it is within twice the best as it is (beyond, the
            // picture is rather drawn in lines and areas, whose edges the
            // others cancel).
            if (bestType != 0 && noneOffAbove > 0 && noneEstimate <= 2 * bestEstimate &&
                noneEstimate - noneOffAbove < bestEstimate) {
                bestType = 0;
                best[0] = 0;
                std::memcpy(best.data() + 1, raw, n);
            }
            lastType = prev ? bestType : 0;
            writtenType = bestType;
            noisyRows = prev && bestEstimate >= kNoiseResidual * n ? noisyRows + 1 : 0;
            deflater.Write(best.data(), n + 1);
            prev = raw;
        }
        if (error_ != EC_OK) return;
        deflater.Finish();
        if (!idat.empty()) WriteChunk("IDAT", idat.data(), idat.size());
    } catch (const EWriteError&) {
        error_ = CaughtErrorCode(EC_WRITEFILE);
    } catch (...) {
        // A failure inside the compressor never passes as success.
        if (error_ == EC_OK || CaughtErrorCode(error_) == EC_MEMORY) error_ = CaughtErrorCode(EC_COMPRESSERROR);
    }
}

void TzalPNGImage::SaveToStream(TStream* stream) {
    if (!BeginWrite(stream)) return;
    try {
        WriteBlock(stream, kSignature, 8);
        level_ = LevelOf(quality_);
        if (WriteHeader() == EC_OK) {
            if (header_.ColorType == 3) WritePalette();
            WritePhysical();
            WriteTime();
            WriteText();
            if (error_ == EC_OK) Deflate();
            // An incomplete file gets no end chunk.
            WriteChunk("IEND", nullptr, 0);
        }
        bufferStream_.Flush();
    } catch (const EWriteError&) {
        error_ = CaughtErrorCode(EC_WRITEFILE);
    } catch (...) {
        error_ = CaughtErrorCode(EC_EXCEPTION);
    }
}
