#pragma once
// SANE as the source reaches it: through the helper process, so that a
// backend that hangs or crashes costs the scan and not the program. Every
// call has a deadline; a helper that misses one is killed, its devices
// then answer kStatusNotAnswering, and the next listing or opening starts
// a fresh helper. A cancel never waits: it is sent, and the helper has a
// few seconds (the patience) to acknowledge it before it is given up.
#include "twain/sources/sane/sane_api.h"

#include <chrono>
#include <memory>

namespace sane_source {

#include <sys/types.h>

// How long a device may take to stop after a cancel (five seconds) and to
// start a page or send its next bytes (a minute: a lamp warms up, a sheet
// is fed); $VELTRANE_SANE_PATIENCE_MS sets both, for tests that make a
// device go silent.
std::chrono::milliseconds CancelPatience();
std::chrono::milliseconds ScanPatience();

std::unique_ptr<SaneApi> MakeHelperSane();

// The helper process SystemSane() drives devices through now; -1 before
// the first or after one was given up. For tests that stop it, as a
// device that stops answering would.
pid_t SystemHelperPid();

}  // namespace sane_source
