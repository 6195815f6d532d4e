#pragma once
// The settings a source keeps for its next opening in the same process:
// real scanner drivers keep the last choices, so an application that set
// them and closed the source finds them again when it opens it to scan.
#include "twain/sources/kit/capability_store.h"
#include "twain/sources/kit/file_setup.h"

#include <optional>

namespace source_kit {

struct KeptSettings {
    KeptValues caps{};
    std::optional<FileSetup> file{};  // when the application named a file
};

}  // namespace source_kit
