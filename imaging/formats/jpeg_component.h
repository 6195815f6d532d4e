#pragma once
// One colour component of a JPEG frame: its sampling, its block geometry,
// its coefficients and its sample plane, and the DCT that turns one into
// the other. Shared by the reader and the writer.
//
// The sample plane holds the component at its own resolution (BlocksPerLine
// x 8 samples per line); the reader repeats chroma samples while converting
// to RGB and the writer averages full-resolution samples down into it.
#include "imaging/formats/dct.h"
#include "imaging/model/image_types.h"
#include "platform/persistent.h"

#include "platform/large_memory.h"

#include <cstdint>
#include <cstring>
#include <memory>

// An array from platform::AllocateLarge (huge pages when large),
// zero-filled unless asked otherwise.
template <typename T>
class JpegBuffer {
public:
    // False when the memory is not available; the old content is dropped.
    // Uncleared for a buffer written completely before it is read. Both
    // come from platform::AllocateLargeUncleared, whose freed blocks may
    // be handed out again: a reused block is cleared here, which costs
    // less than the system's faults and clearing of fresh memory.
    bool Assign(size_t count, bool cleared = true) {
        bool zeroed = false;
        void* p = platform::AllocateLargeUncleared(count * sizeof(T), &zeroed);
        if (p && cleared && !zeroed) std::memset(p, 0, count * sizeof(T));
        data_.reset(static_cast<T*>(p));
        size_ = data_ ? count : 0;
        return bool(data_);
    }
    void Release() {
        data_.reset();
        size_ = 0;
    }
    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    struct Free {
        void operator()(T* p) const { platform::FreeLarge(p); }
    };
    std::unique_ptr<T, Free> data_;
    size_t size_ = 0;
};

class TzalHuffmanJPEG;
class JpegHuffmanLookup;
class TzalBufferStream;

class TzalJPEGComponent : public platform::TPersistent {
public:
    TzalJPEGComponent(uint8_t id, TzalBufferStream* stream) : id_(id), stream_(stream) {}

    uint8_t Id() const { return id_; }
    TzalDCT& DCT() { return dct_; }

    // Sampling factors (1..4) and the frame's geometry.
    int H = 1, V = 1;
    // HFactor, VFactor: how often each sample is repeated across and down
    // to full resolution (less for a reader at a reduced scale).
    int HMax = 1, VMax = 1, HFactor = 1, VFactor = 1;
    int MCUsAcross = 0, MCUsDown = 0;
    int BlocksPerLine = 0, BlockLines = 0;
    int CompBlocksAcross = 0, CompBlocksDown = 0;
    void SetGeometry(int hMax, int vMax, int mcusAcross, int mcusDown, int width, int height);
    // Reader: samples per block side in the plane, 8, or 4, 2 or 1 when
    // the picture is decoded at a reduced scale.
    int BlockSize = 8;

    // Plane of one MCU row (ring) or of the whole padded image, and,
    // when asked, the coefficient grid of the whole image. EC_MEMORY when
    // a size exceeds the section cap.
    TzalErrorCode AllocateBuffers(bool wholePlane, bool coefficientGrid);
    // Writer: the coefficient grid of the whole image and a plane for one
    // strip of MCUs (VMax * 8 lines) at full resolution, reduced in place by
    // DownsampleStrip. Working strip by strip keeps the writer from touching
    // fresh memory for whole-image planes. EC_MEMORY when a size exceeds the
    // section cap.
    TzalErrorCode AllocateEncoderBuffers();
    bool HasGrid() const { return !grid_.empty(); }
    // Bytes of the component's whole coefficient grid.
    uint64_t GridBytes() const { return uint64_t(BlocksPerLine) * uint64_t(BlockLines) * 64 * sizeof(int16_t); }
    int16_t* GridBlock(int row, int col) { return grid_.data() + (size_t(row) * BlocksPerLine + col) * 64; }
    int16_t* ScratchBlock() { return scratch_; }
    // Reader of a progressive frame: the DC coefficients of the grid's
    // blocks, one per block in a plane of their own, so that the DC scans
    // walk a compact array instead of every block of the grid.
    // FoldDcPlane puts them into their blocks and gives the plane back.
    // EC_MEMORY when not available.
    TzalErrorCode AllocateDcPlane();
    void FoldDcPlane();
    int16_t* DcCell(int row, int col) { return dc_.data() + size_t(row) * BlocksPerLine + col; }
    uint8_t* Plane() { return plane_.data(); }
    int PlaneStride() const { return planeStride_; }
    int PlaneRows() const { return planeRows_; }

    void SetForwardQuantTable(const uint16_t* q) { dct_.SetForwardQuantTable(q); }
    void SetInverseQuantTable(const uint16_t* q) { dct_.SetInverseQuantTable(q); }

    // Transforms the grid's block rows [first, first + count) into the
    // plane, block row first landing on plane line 0 (ring use) or on its
    // own line (whole plane), BlockSize lines each.
    void InverseRows(int firstBlockRow, int count, bool ring);
    void InverseAll() { InverseRows(0, BlockLines, false); }
    // One block into a BlockSize x BlockSize window of the plane.
    void InverseBlock(const int16_t* coefficients, uint8_t* samples) const {
        if (BlockSize == 8)
            dct_.InverseTo(coefficients, samples, planeStride_);
        else
            dct_.InverseReducedTo(coefficients, samples, planeStride_, BlockSize);
    }
    // A line of the plane repeated HFactor times into a full-resolution line.
    void UpsampleLine(int planeLine, uint8_t* out, int width) const;

    // Writer: the full-resolution strip -> own resolution (averages, V * 8
    // lines of BlocksPerLine * 8 samples), and its blocks -> the grid's
    // block rows [firstBlockRow, firstBlockRow + V), each block in zigzag
    // order: every pass of the entropy coder walks it that way, so the
    // reordering is paid once here instead of once per pass.
    void DownsampleStrip();
    void ForwardStrip(int firstBlockRow);

    // Entropy-coding state.
    int32_t LastDC = 0;
    int32_t EOBRun = 0;
    uint8_t Tq = 0;
    uint8_t Ss = 0, Se = 63, Ah = 0, Al = 0;
    TzalHuffmanJPEG* DCTable = nullptr;
    TzalHuffmanJPEG* ACTable = nullptr;
    const JpegHuffmanLookup* DCLookup = nullptr;
    const JpegHuffmanLookup* ACLookup = nullptr;
    // Writer: where the pending end-of-band run began.
    int RunStartRow = 0, RunStartCol = 0;

private:
    uint8_t id_;
    TzalBufferStream* stream_;  // not owned
    TzalDCT dct_;
    JpegBuffer<int16_t> grid_;
    JpegBuffer<int16_t> dc_;  // progressive reader: DC of each grid block
    alignas(16) int16_t scratch_[64] = {};
    JpegBuffer<uint8_t> plane_;
    int planeStride_ = 0;
    int planeRows_ = 0;
};
