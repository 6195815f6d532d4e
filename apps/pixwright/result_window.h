#pragma once
// The steps every processing command shares: timing the engine call into
// the status bar, and opening a result in a new window named for the
// command and the running number.
#include "apps/pixwright/command_runner.h"
#include "imaging/model/image_types.h"

#include <QString>
#include <memory>

class TFormChild;
class TCommandContext;
class TzalImage;

// Runs call between two counter readings and shows the time it took.
template <typename Call>
void Timed(TCommandContext& form, Call&& call);

// A new window "<prefix><number>" that takes the image; the image's file
// name becomes the caption, so a later save proposes it.
TFormChild* OpenResultWindow(TCommandContext& form, const QString& prefix, std::unique_ptr<TzalImage> image);

// "<prefix>" followed by the message of the code, for a message box.
QString ErrorText(const char* prefix, TzalErrorCode code);

void ShowElapsed(TCommandContext& form, int64_t stopNs, int64_t startNs);

template <typename Call>
void Timed(TCommandContext& form, Call&& call) {
    const int64_t start = CounterNs();
    call();
    ShowElapsed(form, CounterNs(), start);
}
