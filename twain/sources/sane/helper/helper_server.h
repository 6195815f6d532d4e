#pragma once
// The helper's side of the conversation with the SANE source: the control
// requests answered one at a time on the main thread, and cancels answered
// on a thread of their own while a request blocks in the backend.
#include <cstdint>

namespace sane_helper {

// Serves the control socket until the source closes it; when SANE did not
// start, every request fails with SANE_STATUS_IO_ERROR.
void ServeControl(uint8_t* pages, bool saneReady);
// Serves the cancel socket; ends the process when the source closes it.
void ServeCancels();
// Ends the process as soon as the source is gone, whatever the other
// threads are stuck in: a helper never outlives its program.
void WatchSource();

}  // namespace sane_helper
