/*
 * Keeps one process-wide exception handler in a function-local static. HandleApplicationException
 * passes each exception to it; with none set, it rethrows the exception to log its what() text, or
 * a bare warning for non-std exceptions, through qWarning.
 */
#include "imaging/components/controls/app_exceptions.h"

#include <QtGlobal>

namespace components {
namespace {

ExceptionHandler& Handler() {
    static ExceptionHandler handler;
    return handler;
}

}  // namespace

void HandleApplicationException(std::exception_ptr error) {
    if (Handler()) {
        Handler()(error);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qWarning("Unhandled exception: %s", e.what());
    } catch (...) {
        qWarning("Unhandled exception");
    }
}

ExceptionHandler SetApplicationExceptionHandler(ExceptionHandler handler) {
    ExceptionHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

}  // namespace components
