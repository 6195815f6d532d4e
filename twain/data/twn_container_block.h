#pragma once
// Moving containers between the component's local copies and the global
// blocks that travel to and from a source. A block from a source is checked
// against its real size before any of it is read.
#include "platform/global_memory.h"
#include "twain/data/twn_container.h"

// Fills container from the block a source answered for cap (conType as the
// source reported it). False, leaving container untouched, when the block is
// dead, shorter than its header and items, or of another container type.
// The block stays the caller's to free.
bool TwnContainerFromBlock(TTwnContainer& container, TW_UINT16 cap, TW_UINT16 conType, platform::HGLOBAL block);

// A new block holding container as TWAIN lays it out, items at their
// published size, and its container type in conType. An array goes whole;
// other containers whole when mode is 0, else as a one value holding the
// current value. nullptr when there is nothing to send or no memory.
platform::HGLOBAL TwnContainerToBlock(const TTwnContainer& container, int mode, TW_UINT16& conType);
