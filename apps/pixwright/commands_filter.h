#pragma once
// The Filter menu's commands: the fixed filters, the filter browser and the
// user-defined filter all end in ApplyFilter, which runs the main window's
// filter engine on the active image and opens the result in a new window.
#include <cstdint>

class QAction;
class TFormFilterUser;
class TCommandContext;

namespace commands {

// One fixed filter; the sender's tag is the filter kind (3 x 3 window,
// hysteresis 9; kinds with a window of their own set it themselves).
void FilterItemClick(TCommandContext& form, QAction& sender);
void FilterBrowserClick(TCommandContext& form, QAction& sender);
void UserDefFilterItemClick(TCommandContext& form, QAction& sender);

// The filter of that kind on the active image into a new window
// "Filter_<n>". Bias, scale and the kernels are taken only from a user
// dialog (kinds 34 to 39).
void ApplyFilter(TCommandContext& form, uint8_t kind, uint16_t height, uint16_t width, int32_t bias, int32_t scale,
                 int32_t hysteresis, const TFormFilterUser* userDialog);

}  // namespace commands
