#pragma once
// The program's private temporary folder: "Veltrane" under $XDG_RUNTIME_DIR
// (private to the user by design), else "Veltrane-<uid>" under $TMPDIR or
// /tmp. It is created with mode 0700 and used only when it is a real folder
// (no symbolic link) owned by the user and closed to others; a folder in a
// shared place that fails this check (someone else made it first) is passed
// over for a fresh one made by mkdtemp.
#include <string>

namespace platform {

// The folder's path without a trailing slash; "" when none can be had.
std::string PrivateTempFolder();

}  // namespace platform
