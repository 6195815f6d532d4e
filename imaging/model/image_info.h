/*
 * Holds an image's descriptive metadata: text tags, file facts, page data, resolutions and
 * positions. Every setter except SetDateTime goes through SetText or SetValue, which write a value
 * and raise Modified only when it differs from the stored one. Assign and SetDateTime raise
 * Modified unconditionally. Only Clear lowers it. Resolutions and positions pass through ToMeter
 * on the way in and FromMeter on the way out, both under the current Units, so one stored value
 * reads differently after SetUnits.
 */
#pragma once
// The metadata that travels with an image and with every file. Resolutions
// and positions are stored per metre and read and written in `Units`.
#include "imaging/model/image_types.h"
#include "platform/date_time.h"

#include <cstdint>
#include <string>

class TzalImageInfo {
public:
    TzalImageInfo() = default;  // the defaults below are those of Clear

    void Clear();
    // Copies every field, the stored per-metre values included; sets Modified.
    void Assign(const TzalImageInfo& source);

    const std::string& Artist() const { return artist_; }
    const std::string& Copyright() const { return copyright_; }
    const std::string& Description() const { return description_; }
    const std::string& DocumentName() const { return documentName_; }
    const std::string& HostComputer() const { return hostComputer_; }
    const std::string& Make() const { return make_; }
    const std::string& Model() const { return model_; }
    const std::string& Software() const { return software_; }
    const std::string& FileName() const { return fileName_; }
    const std::string& PageName() const { return pageName_; }
    void SetArtist(const std::string& v) { SetText(artist_, v); }
    void SetCopyright(const std::string& v) { SetText(copyright_, v); }
    void SetDescription(const std::string& v) { SetText(description_, v); }
    void SetDocumentName(const std::string& v) { SetText(documentName_, v); }
    void SetHostComputer(const std::string& v) { SetText(hostComputer_, v); }
    void SetMake(const std::string& v) { SetText(make_, v); }
    void SetModel(const std::string& v) { SetText(model_, v); }
    void SetSoftware(const std::string& v) { SetText(software_, v); }
    void SetFileName(const std::string& v) { SetText(fileName_, v); }
    void SetPageName(const std::string& v) { SetText(pageName_, v); }

    double Version() const { return version_; }
    void SetVersion(double v) { SetValue(version_, v); }
    TzalFileFormat FileFormat() const { return fileFormat_; }
    void SetFileFormat(TzalFileFormat v) { SetValue(fileFormat_, v); }
    uint32_t FileSize() const { return fileSize_; }
    void SetFileSize(uint32_t v) { SetValue(fileSize_, v); }
    platform::TDateTime DateTime() const { return dateTime_; }
    // Always marks the metadata modified, even for the same value.
    void SetDateTime(platform::TDateTime v) {
        dateTime_ = v;
        modified_ = true;
    }
    int32_t PageNumber() const { return pageNumber_; }
    void SetPageNumber(int32_t v) { SetValue(pageNumber_, v); }
    int16_t PixelWidth() const { return pixelWidth_; }
    void SetPixelWidth(int16_t v) { SetValue(pixelWidth_, v); }
    int16_t PixelHeight() const { return pixelHeight_; }
    void SetPixelHeight(int16_t v) { SetValue(pixelHeight_, v); }

    // Changing the unit converts nothing: only the reading changes.
    TzalUnit Units() const { return units_; }
    void SetUnits(TzalUnit v) { SetValue(units_, v); }

    // Each read converts afresh, so the same field gives, for example, about 100 under UN_INCH and
    // 3937 under UN_METER.
    double XResolution() const { return FromMeter(xResolution_); }
    double YResolution() const { return FromMeter(yResolution_); }
    double XPosition() const { return FromMeter(xPosition_); }
    double YPosition() const { return FromMeter(yPosition_); }
    // SetValue compares after conversion, so a value that converts to the one already stored
    // leaves Modified as it was.
    void SetXResolution(double v) { SetValue(xResolution_, ToMeter(v)); }
    void SetYResolution(double v) { SetValue(yResolution_, ToMeter(v)); }
    void SetXPosition(double v) { SetValue(xPosition_, ToMeter(v)); }
    void SetYPosition(double v) { SetValue(yPosition_, ToMeter(v)); }

    double FromMeter(double x) const;
    double ToMeter(double x) const;

    // Stays true through later setters. Only Clear sets it back to false.
    bool Modified() const { return modified_; }

private:
    // Comparing first means that setting an equal string neither writes nor marks the metadata
    // modified.
    void SetText(std::string& field, const std::string& v) {
        if (field != v) {
            field = v;
            modified_ = true;
        }
    }
    // For the double fields, a NaN never equals itself, so setting NaN always marks the metadata
    // modified.
    template <typename T>
    void SetValue(T& field, T v) {
        if (field != v) {
            field = v;
            modified_ = true;
        }
    }

    std::string artist_, copyright_, description_, documentName_, hostComputer_, make_, model_,
        software_;
    double version_ = 0;
    std::string fileName_;
    TzalFileFormat fileFormat_ = FF_BMP;
    uint32_t fileSize_ = 0;
    platform::TDateTime dateTime_ = 0;
    TzalUnit units_ = UN_METER;
    // These hold per-metre values, not values in the reading unit. Only the accessors above
    // convert them.
    double xResolution_ = 0, yResolution_ = 0, xPosition_ = 0, yPosition_ = 0;
    std::string pageName_;
    int32_t pageNumber_ = 1;
    int16_t pixelWidth_ = 1, pixelHeight_ = 1;
    bool modified_ = false;
};
