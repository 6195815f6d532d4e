#pragma once
// Files that are replaced only when the new content is complete: it is
// written to a temporary file beside the target and renamed over it, so a
// failed or cancelled write never destroys the old file or leaves half a
// new one.
#include <string>

namespace platform {

// Creates a temporary file beside target (so that the final rename stays on
// one file system) with the target's permissions, or the usual 0666 less
// the umask for a new file. Returns its name with fd open on it, or an empty
// name (fd < 0, errno saying why) when it cannot be made.
std::string MakeTempBeside(const std::string& target, int& fd);

}  // namespace platform
