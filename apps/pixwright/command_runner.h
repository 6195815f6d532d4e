#pragma once
// Runs one menu command: shows the hourglass while it runs, and whatever
// goes wrong inside is shown to the user instead of ending the program. The
// cursor is restored in every case.
#include <QString>
#include <cstdint>
#include <functional>

using TShowMessage = std::function<void(const QString& text)>;

// True when the command finished without an exception.
bool RunCommand(const std::function<void()>& command, const TShowMessage& showMessage);

// The counter commands are timed with: nanoseconds since a fixed start.
int64_t CounterNs();
