/*
 * Helpers that processing commands call to open a result in a new child window, to format an
 * engine error for a message box and to show elapsed time.
 */
#include "apps/pixwright/result_window.h"

#include "apps/pixwright/command_context.h"
#include "imaging/model/image.h"
#include "imaging/model/image_info.h"

TFormChild* OpenResultWindow(TCommandContext& form, const QString& prefix, std::unique_ptr<TzalImage> image) {
    TFormChild* child = form.CreateChild(prefix, 0, IF_NONE, 0);
    child->SetImage(std::move(image));
    // The title is read back after the window is created, so the file name matches its caption.
    child->Image()->ImageInfo()->SetFileName(child->windowTitle().toStdString());
    return child;
}

QString ErrorText(const char* prefix, TzalErrorCode code) {
    // The code indexes ErrorMessages directly, so it must be one the table holds.
    return QString::fromUtf8(prefix) + QString::fromStdString(ErrorMessages[code]);
}

void ShowElapsed(TCommandContext& form, int64_t stopNs, int64_t startNs) { form.ShowElapsedTime(stopNs, startNs); }
