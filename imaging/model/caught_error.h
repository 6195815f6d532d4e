#pragma once
// The one way exceptions end inside the imaging library: each call catches
// what its steps throw and reports a code instead. Memory that ran out is
// EC_MEMORY whichever step it happened in, and so is a full disk
// EC_DISKFULL; anything else gets the code of the step that threw.
#include "imaging/model/image_types.h"
#include "platform/streams.h"

// A write refused because the file system is full or the user's quota is
// used up: the one write failure the user can do something about.
struct EDiskFull : platform::EWriteError {
    using platform::EWriteError::EWriteError;
};

// Whether an errno value says that (ENOSPC, EDQUOT).
bool IsDiskFull(int error) noexcept;

// Only inside a catch block: the code for the exception being handled.
TzalErrorCode CaughtErrorCode(TzalErrorCode stepCode) noexcept;
