#pragma once
// Huffman code tables shared by the two entropy-coded formats. The base
// holds the per-symbol arrays, the canonical decode tables and the
// bit-by-bit decoder; the JPEG and deflate subclasses build the codes.
#include "imaging/model/image_types.h"
#include "platform/persistent.h"

#include <cstdint>
#include <functional>
#include <vector>

// Limits the size histogram bits[1..deepest] to maxBits by moving pairs
// of the deepest codes up the tree; true when anything moved.
bool LimitCodeLengths(int64_t* bits, int deepest, int maxBits);

class TzalHuffmanBase : public platform::TPersistent {
public:
    // Delivers the next `count` bits of the owner's stream, first bit in
    // the most significant place of the result.
    using TReadBits = std::function<int(uint16_t count)>;

    TzalHuffmanBase(int numSymbols, int maxCodeLength);
    ~TzalHuffmanBase() override = default;

    virtual void Clear();
    virtual TzalErrorCode InitDecodeTables(int count);
    virtual TzalErrorCode BuildCodes();

    // The next symbol read through ReadBits, or -1 when no code of up to
    // MaxCodeLength bits matches.
    int DecodeSymbol();

    void GetCode(int symbol, uint32_t& code, int& length) const;

    TzalErrorCode Error() const { return error_; }
    int UsedCount() const { return usedCount_; }
    int MaxCodeLength() const { return maxCodeLength_; }
    int SymbolCount() const { return symbolCount_; }

    uint32_t Frequency(int i) const { return frequency_[i]; }
    void SetFrequency(int i, uint32_t v) { frequency_[i] = v; }
    uint32_t Value(int i) const { return value_[i]; }
    void SetValue(int i, uint32_t v) { value_[i] = v; }
    uint32_t CodeSize(int i) const { return codeSize_[i]; }
    void SetCodeSize(int i, uint32_t v) { codeSize_[i] = v; }
    uint32_t Code(int i) const { return code_[i]; }

    // Decode tables by code length (1-based): first and last code of that
    // length and the position in Value of its first symbol.
    int32_t MinCode(int length) const { return minCode_[length - 1]; }
    int32_t MaxCode(int length) const { return maxCode_[length - 1]; }
    int32_t ValPtr(int length) const { return valPtr_[length - 1]; }

    TReadBits ReadBits;

protected:
    // Merges the two least frequent symbols until one tree remains, in the
    // order that makes ties go to the larger symbol index. Works on 64-bit
    // counts so that large sums cannot wrap. Returns false when some code
    // would be longer than `slots` bits.
    bool MergeCounts(const std::vector<uint64_t>& counts, int symbols, int slots, std::vector<int>& sizes) const;
    // Code sizes from counts, no longer than `slots` bits: when the tree is
    // too deep the counts are halved (used symbols stay used) and it is
    // built again.
    void UnlimitedSizes(const std::vector<uint64_t>& counts, int symbols, int slots, std::vector<int>& sizes) const;
    // LimitCodeLengths on a vector.
    static bool LimitLengths(std::vector<int64_t>& bits, int deepest, int maxBits);
    // Value := the symbols ordered by size (then index); canonical codes
    // from bits[1..maxBits] are handed out in that order.
    void AssignCanonical(const std::vector<int>& sizes, int symbols, const std::vector<int64_t>& bits, int maxBits);
    // The consistency checks after building; throw std::range_error.
    void CheckCodes(const std::vector<uint64_t>& counts, int symbols, int maxBits) const;
    [[noreturn]] static void Fail(int stringId);

    TzalErrorCode error_ = EC_OK;
    int usedCount_ = 0;
    std::vector<uint32_t> frequency_, value_, codeSize_, code_;
    std::vector<int32_t> minCode_, maxCode_, valPtr_;
    int maxCodeLength_;
    int symbolCount_;
};
