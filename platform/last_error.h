#pragma once
// The per-thread "last error" of the platform calls (an errno value here,
// ENOMEM for a refused allocation).
#include <cstdint>

namespace platform {

uint32_t GetLastError();
void SetLastError(uint32_t code);

}  // namespace platform
