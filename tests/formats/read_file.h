#pragma once
// Reads a file with a fresh object of a format's class, as the format
// table makes it, and keeps what the reader reports.
#include "imaging/formats/format_table.h"
#include "common/test_support.h"

#include <string>

namespace testsupport {

struct ReadResult {
    Section section;
    TzalErrorCode error;
    TzalCompress compression;
};

inline ReadResult ReadFile(TzalFileFormat format, const std::string& path, TzalImageInfo* info = nullptr) {
    const std::unique_ptr<TzalImageFile> reader = MakeFormatObject(format);
    reader->SetImageInfo(info);
    Section s(reader->LoadFromFile(path));
    return {std::move(s), reader->Error(), reader->Compression()};
}

}  // namespace testsupport
