#pragma once
// The debugger output: text that a developer may want to watch while the
// program runs (the scanning log mirrors its lines here). It goes to the Qt
// logging category "veltrane.debugoutput" at debug level, which is off by
// default; QT_LOGGING_RULES="veltrane.debugoutput.debug=true" turns it on.
#include <QLoggingCategory>
#include <QString>

namespace platform {

const QLoggingCategory& DebugOutputCategory();
void OutputDebugString(const QString& text);

}  // namespace platform
