#pragma once
// The records of DAT_SETUPFILEXFER and DAT_SETUPFILEXFER2, answered and
// read for a source that writes files: the name and the TWFF_ format.
#include "twain/protocol/twain_types.h"

#include <optional>
#include <string>

namespace source_kit {

struct FileSetup {
    std::string name{};
    TW_UINT16 format = 0;
};

// The source's default file: "TWAIN.TMP" as BMP.
FileSetup DefaultFileSetup();

// Fills the application's record (dat says which) with setup.
void AnswerFileSetup(TW_UINT16 dat, TW_MEMREF data, const FileSetup& setup);

// What the application's record names; empty for a name type the source
// cannot read.
std::optional<FileSetup> ReadFileSetup(TW_UINT16 dat, TW_MEMREF data);

}  // namespace source_kit
