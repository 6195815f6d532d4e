/*
 * Maps the exception being handled to a code by rethrowing it; the errno values ENOSPC and EDQUOT
 * both count as a full disk.
 */
#include "imaging/model/caught_error.h"

#include <cerrno>
#include <new>

bool IsDiskFull(int error) noexcept { return error == ENOSPC || error == EDQUOT; }

TzalErrorCode CaughtErrorCode(TzalErrorCode stepCode) noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return EC_MEMORY;
    } catch (const EDiskFull&) {
        return EC_DISKFULL;
    } catch (...) {
        return stepCode;
    }
}
