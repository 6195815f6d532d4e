#pragma once
// For tests that open the virtual scanners again and again in one process:
// each opening after this starts from the scanners' defaults, as in a new
// process, instead of what the last one set.
namespace virtual_scanner {

void ForgetKeptSettings();

}  // namespace virtual_scanner
