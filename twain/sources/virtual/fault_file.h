#pragma once
// The fault switches of the module form, which tests in another process
// cannot reach: section [Faults] of an INI file, each switch by its name
// (RefuseFile2=1, OfflineReads=3, Unlisted=0x1005,0x0101 ...).
#include "twain/sources/virtual/fault_switches.h"

#include <QString>

namespace virtual_scanner {

// "$XDG_CONFIG_HOME/Veltrane/VirtualScanner.ini".
QString FaultFilePath();
// The switches the file sets; all off when it is missing.
FaultSwitches ReadFaultFile(const QString& path);

}  // namespace virtual_scanner
