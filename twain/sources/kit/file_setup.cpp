/*
 * Moves a source's file name and TWFF_ format between a FileSetup and the application's
 * DAT_SETUPFILEXFER or DAT_SETUPFILEXFER2 record, with dat choosing which record layout data
 * points to. AnswerFileSetup fills the record for the get family, and ReadFileSetup reads a
 * proposed record back, refusing one whose name it cannot read.
 */
#include "twain/sources/kit/file_setup.h"

#include "twain/protocol/twain_constants.h"
#include "twain/protocol/twain_strings.h"

#include <algorithm>
#include <cstring>

namespace source_kit {

FileSetup DefaultFileSetup() { return FileSetup{"TWAIN.TMP", TWFF_BMP}; }

void AnswerFileSetup(TW_UINT16 dat, TW_MEMREF data, const FileSetup& setup) {
    if (dat == DAT_SETUPFILEXFER2) {
        auto& record = *static_cast<TW_SETUPFILEXFER2*>(data);
        // The application owns the name buffer; 256 bytes is the published
        // minimum it provides.
        if (record.FileName) {
            char* out = static_cast<char*>(record.FileName);
            // At most 255 bytes are copied so the terminator still fits in the 256-byte buffer: a
            // 300-character name arrives cut to its first 255.
            const size_t n = std::min<size_t>(setup.name.size(), 255);
            std::memcpy(out, setup.name.data(), n);
            out[n] = '\0';
        }
        record.FileNameType = TWTY_STR255;
        record.Format = setup.format;
        return;
    }
    auto& record = *static_cast<TW_SETUPFILEXFER*>(data);
    SetFieldText(record.FileName, setup.name);
    record.Format = setup.format;
}

std::optional<FileSetup> ReadFileSetup(TW_UINT16 dat, TW_MEMREF data) {
    if (dat == DAT_SETUPFILEXFER2) {
        const auto& record = *static_cast<TW_SETUPFILEXFER2*>(data);
        // Only the two string types with a known size are read, and the item size of the declared
        // type limits how much of the buffer BoundedText may take.
        if (record.FileNameType != TWTY_STR255 && record.FileNameType != TWTY_STR1024) return std::nullopt;
        if (!record.FileName) return std::nullopt;
        return FileSetup{std::string(BoundedText(static_cast<const char*>(record.FileName),
                                                 TwainItemSize(record.FileNameType))),
                         record.Format};
    }
    const auto& record = *static_cast<TW_SETUPFILEXFER*>(data);
    return FileSetup{std::string(FieldText(record.FileName)), record.Format};
}

}  // namespace source_kit
