#pragma once
// The two shapes of the commands that run the main window's colour engine
// on the active image: one that makes a new image, opened in a window of
// its own, and one that changes the active image itself.
#include <functional>

class TFormChild;
class TCommandContext;
class TzalImageColor;

namespace commands {

// The active window when it holds an image, else nullptr.
TFormChild* ImageChild(TCommandContext& form);

using TColorOperation = std::function<void(TzalImageColor& engine)>;

// The engine reads the active image and makes its own result; a result it
// made opens as "<prefix><number>". The engine keeps no pointer to either
// image afterwards, so a window closed later cannot be reached through it.
void ColorIntoNewWindow(TCommandContext& form, const char* prefix, const TColorOperation& operation);

// The engine writes into the active image itself, and its window shows the
// change.
void ColorInPlace(TCommandContext& form, const TColorOperation& operation);

}  // namespace commands
