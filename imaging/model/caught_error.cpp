#include "imaging/model/caught_error.h"

#include <new>

TzalErrorCode CaughtErrorCode(TzalErrorCode stepCode) noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return EC_MEMORY;
    } catch (...) {
        return stepCode;
    }
}
