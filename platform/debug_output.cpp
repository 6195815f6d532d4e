#include "platform/debug_output.h"

namespace platform {
namespace {
// Warnings and up only by default: debug text stays silent until asked for.
Q_LOGGING_CATEGORY(lcDebugOutput, "veltrane.debugoutput", QtWarningMsg)
}  // namespace

const QLoggingCategory& DebugOutputCategory() { return lcDebugOutput(); }

void OutputDebugString(const QString& text) { qCDebug(lcDebugOutput).noquote() << text; }

}  // namespace platform
