// The TIFF header, the directory chain and the values of directory entries.
#include "imaging/formats/tiff_image.h"

#include "imaging/model/caught_error.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

using namespace platform;

namespace {

// Longer chains are taken as damaged (a page count far beyond any real file).
constexpr int32_t kMaxDirectories = 65536;

// Gives the byte size of one value of a TIFF field type. Unknown types give 0, which makes
// ReadValues refuse the entry and makes ReadIFD keep the raw value field as a long.
int TypeSize(uint16_t type) {
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;   // BYTE, ASCII, SBYTE, UNDEFINED
    case 3: case 8: return 2;                   // SHORT, SSHORT
    case 4: case 9: case 11: case 13: return 4; // LONG, SLONG, FLOAT, IFD
    case 5: case 10: case 12: return 8;         // RATIONAL, SRATIONAL, DOUBLE
    default: return 0;
    }
}

}  // namespace

TzalTIFFImage::TzalTIFFImage(bool invertBilevel) : invertBilevel_(invertBilevel) {
    canAppend_ = true;
    // The first header word reads the same in both orders.
    bufferStream_.SetBigEndian(true);
}

TzalTIFFImage::~TzalTIFFImage() = default;

// Swapping with an empty vector frees stripData_'s memory, which clear would keep.
void TzalTIFFImage::CloseFile(std::unique_ptr<TStream>& stream) {
    tags_.clear();
    stripOffsets_.clear();
    stripByteCounts_.clear();
    stripRows_.clear();
    std::vector<uint8_t>().swap(stripData_);
    TzalImageFile::CloseFile(stream);
}

// The size is counted from startOffset_, so offsets taken from the file can be compared with it
// directly; it is 0 when no stream is attached.
int64_t TzalTIFFImage::FileSize() {
    return bufferStream_.Stream() ? bufferStream_.Size() - startOffset_ : 0;
}

bool TzalTIFFImage::ReadHeader() {
    uint8_t h[8];
    SeekFromStart(0);
    if (bufferStream_.Read(h, 8) != 8) return false;
    // Each accepted mark is the same byte twice, so reading it big-endian is safe before the order
    // is known.
    byteOrder_ = uint16_t(h[0] << 8 | h[1]);
    if (byteOrder_ != 0x4949 && byteOrder_ != 0x4D4D) return false;
    const bool big = byteOrder_ == 0x4D4D;
    bufferStream_.SetBigEndian(big);
    // The version and the first directory offset are put together by hand from the buffer in the
    // byte order just found.
    version_ = big ? uint16_t(h[2] << 8 | h[3]) : uint16_t(h[3] << 8 | h[2]);
    firstIFD_ = big ? uint32_t(h[4]) << 24 | uint32_t(h[5]) << 16 | uint32_t(h[6]) << 8 | h[7]
                    : uint32_t(h[7]) << 24 | uint32_t(h[6]) << 16 | uint32_t(h[5]) << 8 | h[4];
    return version_ == 42;
}

TzalErrorCode TzalTIFFImage::CheckSignature(TStream* stream) {
    // error_ becomes EC_OK only when the header is valid; otherwise it keeps the code the base
    // check left.
    if (TzalImageFile::CheckSignature(stream) == EC_FILENOTOPEN) return error_;
    try {
        if (ReadHeader()) error_ = EC_OK;
    } catch (...) {
        error_ = CaughtErrorCode(EC_EXCEPTION);
    }
    return error_;
}

// Example: a directory at 8 with 10 entries has its link at 8 + 2 + 120 = 130, and it is accepted
// only if 134 bytes fit in the file.
bool TzalTIFFImage::DirectoryAt(int64_t pos, uint32_t& entries, uint32_t& next) {
    const int64_t size = FileSize();
    if (pos < 8 || pos + 2 > size) return false;  // a directory never overlaps the header
    SeekFromStart(pos);
    entries = bufferStream_.ReadWord();
    const int64_t linkPos = pos + 2 + 12 * int64_t(entries);
    if (linkPos + 4 > size) return false;
    SeekFromStart(linkPos);
    next = bufferStream_.ReadLong();
    return true;
}

TzalErrorCode TzalTIFFImage::SeekIFD(int32_t& index) {
    if (!bufferStream_.Stream()) return EC_NOSUBIMAGE;
    if (firstIFD_ == 0 && !ReadHeader()) return EC_NOSUBIMAGE;
    std::unordered_set<int64_t> visited;
    int64_t pos = firstIFD_;
    int32_t n = 0;
    for (;;) {
        uint32_t entries = 0, next = 0;
        if (!DirectoryAt(pos, entries, next)) return EC_NOSUBIMAGE;
        // An index of -1 never equals n, so the walk goes on to the last directory.
        if (n == index) break;
        if (next == 0) {
            if (index != -1) return EC_NOSUBIMAGE;
            // Example: with three directories, n is 2 at the last one, so index becomes 3 and the
            // stream is left at that directory.
            index = n + 1;
            break;
        }
        visited.insert(pos);
        // visited keeps every directory already passed, so a link back to any of them ends the
        // walk.
        if (visited.count(next) || ++n >= kMaxDirectories) return EC_NOSUBIMAGE;  // a loop, or no end
        pos = next;
    }
    SeekFromStart(pos);
    return EC_OK;
}

int TzalTIFFImage::GetNumberOfImages() {
    // A known count other than 1 or -1 is returned as it is; only the values meaning one or an
    // unknown number are counted again.
    if ((imageCount_ != 1 && imageCount_ != -1) || !bufferStream_.Stream()) return imageCount_;
    const int64_t saved = bufferStream_.Position();
    try {
        if (firstIFD_ != 0 || ReadHeader()) {
            std::unordered_set<int64_t> visited;
            int64_t pos = firstIFD_;
            int32_t count = 0;
            uint32_t entries = 0, next = 0;
            // The count stops at the cap, at a revisited directory, or at a directory that does
            // not lie whole in the file, so it counts only sound directories.
            while (count < kMaxDirectories && !visited.count(pos) && DirectoryAt(pos, entries, next)) {
                ++count;
                visited.insert(pos);
                if (next == 0) break;
                pos = next;
            }
            imageCount_ = count;
        }
    } catch (...) {
    }
    // The saved position is restored, so a count taken in the middle of reading does not disturb
    // the caller; an exception leaves imageCount_ as it was.
    bufferStream_.SetPosition(saved);
    return imageCount_;
}

TzalErrorCode TzalTIFFImage::ReadIFD() {
    int32_t index = imageIndex_;
    const TzalErrorCode seek = SeekIFD(index);
    // If even the first directory cannot be reached, the file is unreadable rather than short of
    // pages.
    if (seek != EC_OK) return index == 0 ? EC_READFILE : seek;
    const int64_t dirPos = bufferStream_.Position() - startOffset_;
    uint32_t entries = 0, next = 0;
    if (!DirectoryAt(dirPos, entries, next)) return EC_READFILE;
    SeekFromStart(dirPos + 2);
    // FindTag starts at index 1, so this null entry is never returned by a lookup.
    tags_.assign(1, TzalTIFFTag{});  // the null entry: tag 0, value 0
    tags_[0].TagType = 3;
    tags_[0].TagCount = 1;
    tags_.reserve(entries + 1);
    const bool big = BigEndianFile();
    for (uint32_t i = 0; i < entries; ++i) {
        TzalTIFFTag t;
        t.Tag = bufferStream_.ReadWord();
        t.TagType = bufferStream_.ReadWord();
        t.TagCount = bufferStream_.ReadLong();
        bufferStream_.Read(t.Raw, 4);
        const uint64_t size = uint64_t(TypeSize(t.TagType)) * t.TagCount;
        const uint8_t* r = t.Raw;
        const uint32_t asLong = big ? uint32_t(r[0]) << 24 | uint32_t(r[1]) << 16 | uint32_t(r[2]) << 8 | r[3]
                                    : uint32_t(r[3]) << 24 | uint32_t(r[2]) << 16 | uint32_t(r[1]) << 8 | r[0];
        // When the values fit in the 4-byte field, Value is the first one read in file order; for
        // example, a little-endian SHORT stored as 05 00 gives 5. Otherwise Value is the whole
        // field as a long, which is the offset when the values do not fit.
        if (size > 0 && size <= 4 && TypeSize(t.TagType) == 2)
            t.Value = big ? uint32_t(r[0]) << 8 | r[1] : uint32_t(r[1]) << 8 | r[0];  // the first SHORT
        else if (size > 0 && size <= 4 && TypeSize(t.TagType) == 1)
            t.Value = r[0];
        else
            t.Value = asLong;
        tags_.push_back(t);
    }
    nextIFD_ = next;
    // A further link shows that the file has more than one page, which -1 records until the pages
    // are counted.
    if (next != 0 && imageCount_ == 1) imageCount_ = -1;
    return EC_OK;
}

const TzalTIFFTag* TzalTIFFImage::FindTag(uint16_t tag) const {
    for (size_t i = 1; i < tags_.size(); ++i)
        if (tags_[i].Tag == tag) return &tags_[i];
    return nullptr;
}

uint32_t TzalTIFFImage::TagValue(uint16_t tag, uint32_t fallback) const {
    const TzalTIFFTag* t = FindTag(tag);
    // An entry with a count of 0 is treated as missing.
    return t && t->TagCount > 0 ? t->Value : fallback;
}

std::optional<uint32_t> TzalTIFFImage::NumberTag(uint16_t tag, uint32_t fallback) const {
    const TzalTIFFTag* t = FindTag(tag);
    if (!t) return fallback;
    if (t->TagCount != 1) return std::nullopt;
    switch (t->TagType) {
    case 1: case 3: case 4: return t->Value;   // BYTE, SHORT, LONG
    // The sign bit is tested at the width of the type, so a negative SBYTE, SSHORT or SLONG is
    // refused rather than read as a large number.
    case 6: if (t->Value & 0x80) return std::nullopt; return t->Value;         // SBYTE
    case 8: if (t->Value & 0x8000) return std::nullopt; return t->Value;       // SSHORT
    case 9: if (t->Value & 0x80000000u) return std::nullopt; return t->Value;  // SLONG
    default: return std::nullopt;
    }
}

std::optional<uint32_t> TzalTIFFImage::PerSampleNumberTag(uint16_t tag, uint32_t fallback) {
    const TzalTIFFTag* t = FindTag(tag);
    if (!t || t->TagCount == 1) return NumberTag(tag, fallback);
    std::vector<uint32_t> values;
    const uint64_t samples = std::max<uint16_t>(samplesPerPixel_, 1);
    // Example: with 3 samples, BitsPerSample 8,8,8 gives 8, while 8,8,16, fewer than 3 values, or
    // a single-sample pixel with a list gives nullopt. Exactly `samples` values are read.
    if (samples < 2 || t->TagCount < samples || !ReadValues(*t, std::numeric_limits<uint32_t>::max(), values, samples) ||
        values.size() != samples || !std::all_of(values.begin(), values.end(), [&](uint32_t v) { return v == values[0]; }))
        return std::nullopt;
    return values[0];
}

bool TzalTIFFImage::ReadValues(const TzalTIFFTag& t, uint64_t maxCount, std::vector<uint32_t>& out, uint64_t take,
                               uint64_t skip) {
    out.clear();
    const int size = TypeSize(t.TagType);
    // ASCII and the 8-byte types (rationals, doubles) are refused, as are unknown types with size
    // 0.
    if (t.TagType == 2 || (size != 1 && size != 2 && size != 4) || t.TagCount > maxCount) return false;
    const uint64_t bytes = uint64_t(size) * t.TagCount;
    const bool big = BigEndianFile();
    // A skip at or past the end is not an error: the result is an empty list.
    if (skip >= t.TagCount) return true;
    const uint32_t n = uint32_t(std::min<uint64_t>(take, t.TagCount - skip));
    // Values that fit are taken from Raw in file byte order; a 4-byte type holds only one value
    // there, and that value is Value.
    if (bytes <= 4) {
        for (uint32_t i = uint32_t(skip); i < skip + n; ++i) {
            const uint8_t* r = t.Raw + i * size;
            if (size == 1) out.push_back(r[0]);
            else if (size == 2) out.push_back(big ? uint32_t(r[0]) << 8 | r[1] : uint32_t(r[1]) << 8 | r[0]);
            else out.push_back(t.Value);
        }
        return true;
    }
    // The whole array must lie in the file, not only the part that is taken.
    if (int64_t(t.Value) + int64_t(bytes) > FileSize()) return false;
    SeekFromStart(int64_t(t.Value) + int64_t(skip) * size);
    out.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        if (size == 1) out[i] = bufferStream_.ReadByte();
        else if (size == 2) out[i] = bufferStream_.ReadWord();
        else out[i] = bufferStream_.ReadLong();
    }
    return true;
}

bool TzalTIFFImage::ReadRational(uint16_t tag, uint32_t& numerator, uint32_t& denominator) {
    const TzalTIFFTag* t = FindTag(tag);
    // A rational always needs 8 bytes, so it is never inline; only the first one is read, from the
    // offset, and its 8 bytes must lie in the file.
    if (!t || t->TagType != 5 || t->TagCount < 1 || int64_t(t->Value) + 8 > FileSize()) return false;
    SeekFromStart(t->Value);
    numerator = bufferStream_.ReadLong();
    denominator = bufferStream_.ReadLong();
    return true;
}

bool TzalTIFFImage::ReadText(uint16_t tag, std::string& text) {
    const TzalTIFFTag* t = FindTag(tag);
    if (!t || t->TagType != 2) return false;
    const int64_t n = t->TagCount;
    // A text of up to four characters is stored in the entry itself; a count of 0 gives an empty
    // string and true.
    if (n <= 4) {
        text.assign(reinterpret_cast<const char*>(t->Raw), size_t(n));
    } else {
        if (int64_t(t->Value) + n > FileSize()) return false;
        text.resize(size_t(n));
        SeekFromStart(t->Value);
        bufferStream_.Read(text.data(), n);
    }
    // Stored strings end with a NUL, and anything from the first NUL on is cut off.
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return true;
}
