#pragma once
// The Window menu: arranging the image windows, and the list of open
// windows the menu shows below its commands.
#include <QRect>
#include <vector>

class QAction;
class QMdiArea;
class QMenu;
class TFormMain;

namespace commands {

void WindowCascadeItemClick(TFormMain& form, QAction& sender);
// Tiles the windows side by side (see TileVertically).
void WindowTileItemClick(TFormMain& form, QAction& sender);

// Places for count windows in area, column by column from the left: about
// the square root of count rows per column (count / rows columns), the last
// column taking the windows left over, so few windows stand side by side,
// each the area's full height.
std::vector<QRect> TileVertically(int count, QRect area);

// From now on the menu ends, each time it opens, with one checkable item per
// window of the area ("&1 caption" ...), the active one checked; choosing
// one activates it.
void ListWindowsIn(QMenu& menu, QMdiArea& area);

}  // namespace commands
