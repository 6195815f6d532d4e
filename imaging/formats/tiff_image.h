#pragma once
// Tag Image File Format: the only format here that holds several images
// (pages) in one file and can add a page to an existing file. The same
// class serves the ".tif"/".tiff" and ".cri" names.
//
// Reading: little- and big-endian files; bi-level, 4- and 8-bit grey and
// palette, 24-bit RGB and 32-bit RGBA images with 8 bits a sample;
// uncompressed (chunky, or planar with three samples), PackBits, Modified
// Huffman (also word-aligned), Group 3 and Group 4 fax; the text, position
// and resolution tags into the metadata. ImageIndex picks the page.
//
// Writing: one page as one directory with its strips, little-endian for a
// new file; appending links a new directory to the last one of an existing
// file, in that file's byte order. An append writes its strips and its
// directory past the old end first and patches the old last link last; a
// failure cuts the file back to its old length, so the old pages stay
// readable whatever happens.
//
// Every offset, count and size taken from a file is checked in 64 bits
// against the file's size before anything is read or allocated.
#include "imaging/formats/image_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One directory entry as read from (or written to) the file.
struct TzalTIFFTag {
    uint16_t Tag = 0;
    uint16_t TagType = 0;   // 1 BYTE, 2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL ...
    uint32_t TagCount = 0;
    uint32_t Value = 0;     // the first value when it lies in the entry, else the offset
    uint8_t Raw[4] = {};    // the entry's value field as stored (file byte order)
    uint32_t FilePos = 0;   // where the entry was written
};

class TzalTIFFImage : public TzalImageFile {
public:
    explicit TzalTIFFImage(bool invertBilevel = true);
    ~TzalTIFFImage() override;

    // Counts the directories of the attached file (chains that loop or run
    // off the file end at the last sound directory); without a stream the
    // count known so far (-1: more than one).
    int GetNumberOfImages() override;
    TzalErrorCode CheckSignature(platform::TStream* stream) override;
    void LoadFromStream(platform::TStream* stream) override;
    void SaveToStream(platform::TStream* stream) override;
    void CloseFile(std::unique_ptr<platform::TStream>& stream) override;

    // 1-bit grey images are written with white as 0 (the fax convention).
    bool TIFFInvertBilevel() const { return invertBilevel_; }
    void SetTIFFInvertBilevel(bool value) { invertBilevel_ = value; }

    // The directory read or written last (entry 0 is the null entry).
    const std::vector<TzalTIFFTag>& Tags() const { return tags_; }
    bool BigEndianFile() const { return byteOrder_ == 0x4D4D; }

protected:
    // Positions the stream at directory `index`. -1 finds the last one and
    // sets index to the number of directories. EC_NOSUBIMAGE when the chain
    // ends before, loops, or leaves the file.
    TzalErrorCode SeekIFD(int32_t& index);
    TzalErrorCode ReadIFD();
    void ReadDirectory();

private:
    // ---- reading (tiff_directory.cpp, tiff_reader.cpp) --------------------
    int64_t FileSize();
    bool ReadHeader();
    // The directory at pos (relative to the start): entry count and next
    // link. False when it does not lie whole inside the file.
    bool DirectoryAt(int64_t pos, uint32_t& entries, uint32_t& next);
    const TzalTIFFTag* FindTag(uint16_t tag) const;
    uint32_t TagValue(uint16_t tag, uint32_t fallback) const;
    // The number a tag of one value holds: fallback when the tag is
    // missing, nullopt when it holds anything but one integer that is not
    // negative (its value field would then be an offset or part of a list).
    std::optional<uint32_t> NumberTag(uint16_t tag, uint32_t fallback) const;
    // A tag that may also give one number per sample, all the same.
    std::optional<uint32_t> PerSampleNumberTag(uint16_t tag, uint32_t fallback);
    // The values of a BYTE, SHORT or LONG entry (inline or at its offset);
    // false when they do not lie inside the file or exceed maxCount.
    // The values of an entry; false when it has more than maxCount of them
    // or they lie outside the file. Only the first `take` values are read:
    // a count from the file never sizes more memory than the reader uses.
    bool ReadValues(const TzalTIFFTag& t, uint64_t maxCount, std::vector<uint32_t>& out,
                    uint64_t take = UINT64_MAX, uint64_t skip = 0);
    bool ReadRational(uint16_t tag, uint32_t& numerator, uint32_t& denominator);
    bool ReadText(uint16_t tag, std::string& text);
    void ReadMetadata();
    void ReadResolution();
    bool ReadStripTags();
    bool MakeColorTable();
    void ReadStrips();
    bool ReadCodedStrip(uint32_t strip, int64_t offset, int64_t bytes);
    bool ReadChunkyStrip(uint32_t strip, int64_t offset);
    bool ReadPlanarStrip(uint32_t strip, int64_t offset);
    uint8_t* DibRow(int64_t pictureRow) const;

    // ---- writing (tiff_writer.cpp) -----------------------------------------
    struct OutEntry;
    struct Page;
    TzalErrorCode PreparePage(Page& page);
    void BuildDirectory(Page& page);
    void WriteIFD(Page& page, bool header);
    void WriteEntryValue(const OutEntry& e);
    void WriteRows(const Page& page);
    bool WriteCodedStrips(Page& page);
    void PatchStripArrays(Page& page);
    // Appending: finds the link to patch and checks the byte order.
    TzalErrorCode FindAppendLink(int64_t& linkPos, int32_t& pages);

    uint16_t byteOrder_ = 0;
    uint16_t version_ = 0;
    uint32_t firstIFD_ = 0;
    uint32_t nextIFD_ = 0;
    std::vector<TzalTIFFTag> tags_;
    std::vector<uint32_t> stripOffsets_;
    std::vector<uint32_t> stripByteCounts_;
    std::vector<uint32_t> stripRows_;
    uint32_t stripCount_ = 0;
    uint32_t rowsPerStrip_ = 0;
    int64_t rowBytes_ = 0;
    int64_t rowsRead_ = 0;  // picture rows filled so far
    uint16_t planarConfiguration_ = 1;
    uint16_t bitsPerSample_ = 1;
    uint16_t samplesPerPixel_ = 1;
    uint16_t photometric_ = 0;  // the tag value; 0 to 3 equal the colour classes
    uint16_t fillOrder_ = 1;
    uint32_t t4Options_ = 0;
    uint32_t t6Options_ = 0;
    bool inverted_ = false;
    bool invertBilevel_ = true;
    bool swapRGB_ = false;
    std::vector<uint8_t> stripData_;
};

// Inverts every pixel of a section in place (the negative): the writer
// stores bi-level grey images with white as 0 and turns them back after.
void InvertDIB(platform::HBITMAP bitmap);
