#pragma once
// The run/literal segmentation shared by the run-length codecs (BMP RLE4 and
// RLE8, PackBits, Targa, SGI). ScanRuns splits the elements of one row into
// runs of equal elements and literals, then evens out literals that are too
// short to pay for their packet by borrowing from or merging with a
// neighbour. The codecs only decide how a run or literal is written.
#include "imaging/formats/image_compress.h"

#include <cstdint>
#include <vector>

struct TzalRunSegment {
    int32_t Start = 0;   // element index
    int32_t Length = 0;  // element count; 0 for an entry merged away
    bool IsRun = false;
};

class TzalImageRLE : public TzalImageCompress {
public:
    TzalImageRLE();

    void SetImage(platform::HBITMAP handle) override;
    void Clear() override;

    // Splits elements [start, end) of data into Segments() entries 1..n and
    // returns n. Entries of length 0 are to be skipped by the writer.
    int ScanRuns(const uint8_t* data, int32_t start, int32_t end);

    const std::vector<TzalRunSegment>& Segments() const { return segments_; }
    int32_t MinRun() const { return minRun_; }
    int32_t MergeLimit() const { return mergeLimit_; }
    int32_t MinLiteral() const { return minLiteral_; }
    void SetThresholds(int32_t minRun, int32_t mergeLimit, int32_t minLiteral);
    // Bytes that make one element (1, 2, 3 or 4); two elements are equal
    // when all their bytes are.
    int ElementBytes() const { return elementBytes_; }

    // Pieces of a segment longer than the longest packet: the next piece is
    // half the rest when only one more full packet would fit, so no piece
    // ends up tiny. Calls emitPiece(start, length) for each (not `emit`,
    // which Qt's headers define to nothing).
    template <class Emit>
    static void CutSegment(int32_t start, int32_t length, int32_t longest, Emit emitPiece) {
        int32_t rest = length;
        while (rest > longest) {
            const int32_t piece = rest / longest == 1 ? rest / 2 : longest;
            emitPiece(start, piece);
            start += piece;
            rest -= piece;
        }
        if (rest > 0) emitPiece(start, rest);
    }

protected:
    // Element size for the bit count: RLE4, RLE8, PackBits and SGI code
    // bytes whatever the depth; Targa codes whole pixels.
    void SetElementBytes(int bytes) { elementBytes_ = bytes; }
    // Makes sure the segment list holds entries for `elements` elements.
    void ReserveSegments(int32_t elements);

    int32_t RepeatCount(const uint8_t* data, int32_t p, int32_t end) const;
    int32_t LiteralCount(const uint8_t* data, int32_t q, int32_t end) const;
    bool SameElement(const uint8_t* data, int32_t a, int32_t b) const;

    int32_t minRun_ = 4;
    int32_t mergeLimit_ = 5;
    int32_t minLiteral_ = 3;
    int elementBytes_ = 1;
    std::vector<TzalRunSegment> segments_;
    std::vector<uint8_t> rowBuffer_;

private:
    void EvenShortLiterals(int n);
    void JoinLiterals(int n);
};
