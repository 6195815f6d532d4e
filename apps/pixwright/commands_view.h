#pragma once
// How the window at hand is viewed: the tool bar's zoom editor, its
// fit-in-window button, the mouse tools and the text tool.
class QAction;
class TCommandContext;

namespace commands {

// The zoom editor's arrow step: below 1 the zoom itself, so that stepping
// down halves it.
long double ZoomIncrement(double zoom);

// The zoom editor's value changed (not when the form only shows a zoom).
void rsZoomChange(TCommandContext& form);
void tbFitInWindowClick(TCommandContext& form, QAction& sender);
// The sender's tag is the tool.
void ImageToolClick(TCommandContext& form, QAction& sender);
// The text tool: "VELTRANE" written into the active image at (10, 10)
// with its canvas's font and brush.
void tbTextClick(TCommandContext& form, QAction& sender);

}  // namespace commands
