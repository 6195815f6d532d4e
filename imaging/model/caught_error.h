#pragma once
// The one way exceptions end inside the imaging library: each call catches
// what its steps throw and reports a code instead. Memory that ran out is
// EC_MEMORY whichever step it happened in; anything else gets the code of
// the step that threw.
#include "imaging/model/image_types.h"

// Only inside a catch block: the code for the exception being handled.
TzalErrorCode CaughtErrorCode(TzalErrorCode stepCode) noexcept;
