#pragma once
// Exceptions must not cross the Qt event loop. Code that runs from a timer
// or another event with no caller to report to hands what it caught to the
// application's handler (the programs install one that shows the message).
#include <exception>
#include <functional>

namespace components {

using ExceptionHandler = std::function<void(std::exception_ptr)>;

// Without an installed handler the message is written as a warning.
void HandleApplicationException(std::exception_ptr error);
ExceptionHandler SetApplicationExceptionHandler(ExceptionHandler handler);

}  // namespace components
