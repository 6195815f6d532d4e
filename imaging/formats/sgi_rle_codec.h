#pragma once
// The run-length code of SGI image files: each call codes or decodes one row
// of one channel. Channels come in the file's order, red, green, blue, then
// alpha at 32 bits (DIB byte offsets 2, 1, 0, 3); an 8-bit image has one.
// Rows go bottom up, like the DIB. After each call the row moves up; a call
// that starts past the last row begins the next channel at row 0.
//
// A coded row ends with a count byte of 0, which Compress writes and
// Decompress stops at. Decompress writes only the Width bytes of its row;
// data that end inside a packet give EC_ENDOFDATA.
#include "imaging/formats/rle_codec.h"

class TzalImageSGIRLE : public TzalImageRLE {
public:
    TzalImageSGIRLE();

    void SetImage(platform::HBITMAP handle) override;
    // ImageBytes: Width on entry, unchanged on return.
    TzalErrorCode Compress(uint8_t*& buffer, uint32_t& count, uint32_t& imageBytes) override;
    // Count and imageBytes are left as given.
    TzalErrorCode Decompress(const uint8_t* data, uint32_t& count, uint32_t& imageBytes) override;

    // Byte offset of the current channel inside a pixel, and bytes a pixel.
    int Channel() const;
    int ChannelStep() const { return channelStep_; }
    int ChannelCount() const { return channelCount_; }
    int ChannelIndex() const { return channelIndex_; }
    // Places the next call at one row of one channel (by file order), for
    // readers that follow the file's table of row offsets.
    void SetRowChannel(int32_t row, int channelIndex);

private:
    bool StartCall();
    void EndCall() { ++row_; }

    int channelStep_ = 1;
    int channelCount_ = 1;
    int channelIndex_ = 0;
};
