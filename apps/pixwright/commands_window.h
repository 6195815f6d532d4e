#pragma once
// The Window menu: arranging the image windows, and the list of open
// windows the menu shows below its commands.
#include <QRect>
#include <QSize>
#include <vector>

class QAction;
class QMdiArea;
class QMenu;
class TCommandContext;

namespace commands {

// Sets the windows down a staircase from the area's corner, each keeping
// its size (see CascadePlaces).
void WindowCascadeItemClick(TCommandContext& form, QAction& sender);
// Tiles the windows side by side (see TileVertically).
void WindowTileItemClick(TCommandContext& form, QAction& sender);

// Places for count windows in area, column by column from the left: about
// the square root of count rows per column (count / rows columns), the last
// column taking the windows left over, so few windows stand side by side,
// each the area's full height.
std::vector<QRect> TileVertically(int count, QRect area);

// Places for windows of the given sizes, bottom first: each one step further
// down and right than the one before, starting again at the corner where new
// windows do, and each its own size, cut to the room left below and right of
// its corner.
std::vector<QRect> CascadePlaces(const std::vector<QSize>& sizes, QSize area, int step);

// From now on the menu ends, each time it opens, with one checkable item per
// window of the area ("&1 caption" ...), the active one checked; choosing
// one activates it.
void ListWindowsIn(QMenu& menu, QMdiArea& area);

}  // namespace commands
