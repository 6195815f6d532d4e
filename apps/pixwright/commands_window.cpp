/*
 * Arranges the MDI area's windows and keeps a live list of them in the Window menu. Cascade and
 * tile collect the windows that are not minimised, restore any that are maximised, and set each
 * one to a rectangle from CascadePlaces or TileVertically. ListWindowsIn hooks the menu's
 * aboutToShow signal. Each time the menu opens, FillWindowList then replaces its tagged items with
 * one numbered, checkable item per window, in creation order.
 */
#include "apps/pixwright/commands_window.h"

#include "apps/pixwright/child_fit.h"
#include "apps/pixwright/command_context.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {

// The listed windows' items carry this, so a new listing removes the last.
constexpr const char* kWindowListProperty = "windowListItem";

// Qt's StackingOrder puts the topmost window last, so reversing the list puts it first.
QList<QMdiSubWindow*> TopmostFirst(QMdiArea& area) {
    QList<QMdiSubWindow*> windows = area.subWindowList(QMdiArea::StackingOrder);
    std::reverse(windows.begin(), windows.end());
    return windows;
}

void FillWindowList(QMenu& menu, QMdiArea& area) {
    // Only items tagged with the property are removed, so the menu's own commands stay. Each
    // removed item is deleted, because removeAction does not free it.
    for (QAction* item : menu.actions())
        if (item->property(kWindowListProperty).toBool()) {
            menu.removeAction(item);
            delete item;
        }
    const QList<QMdiSubWindow*> windows = area.subWindowList(QMdiArea::CreationOrder);
    if (windows.isEmpty()) return;
    // The separator carries the tag too, so it goes with the list. An area with no windows gets no
    // separator at all.
    menu.addSeparator()->setProperty(kWindowListProperty, true);
    int number = 1;
    for (QMdiSubWindow* window : windows) {
        // Only the first nine get a digit to type.
        const QString prefix = number <= 9 ? QStringLiteral("&%1 ").arg(number) : QStringLiteral("%1 ").arg(number);
        QAction* item = menu.addAction(prefix + window->windowTitle());
        item->setProperty(kWindowListProperty, true);
        item->setObjectName(QStringLiteral("WindowListItem%1").arg(number));
        item->setCheckable(true);
        item->setChecked(window == area.activeSubWindow());
        // A QPointer, so choosing an item whose window has since closed does nothing instead of
        // activating a dangling window.
        QPointer<QMdiSubWindow> target(window);
        QObject::connect(item, &QAction::triggered, &area, [&area, target] {
            if (target) area.setActiveSubWindow(target);
        });
        ++number;
    }
}

}  // namespace

namespace commands {

void WindowCascadeItemClick(TCommandContext& form, QAction&) {
    QMdiArea& area = *form.MdiArea();
    QList<QMdiSubWindow*> windows;
    // Bottom first, so the window in front ends furthest down the stairs;
    // minimised windows keep their place at the bottom.
    for (QMdiSubWindow* window : area.subWindowList(QMdiArea::StackingOrder))
        if (!window->isMinimized()) windows << window;
    // With every window minimised there is nothing to cascade.
    if (windows.isEmpty()) return;
    std::vector<QSize> sizes;
    for (QMdiSubWindow* window : windows) {
        // A maximised window is restored before its size is read, so the cascade keeps its normal
        // size.
        if (window->isMaximized()) window->showNormal();
        sizes.push_back(window->size());
    }
    auto* child = qobject_cast<TFormChild*>(windows.front());
    // The step comes from the bottom window of the list when it is a TFormChild, and is 0
    // otherwise.
    const int step = child ? child->StaircaseStep() : 0;
    const std::vector<QRect> places = CascadePlaces(sizes, area.viewport()->size(), step);
    // CascadePlaces gives one rectangle per size, in the same order, so index i matches window i.
    for (int i = 0; i < windows.size(); ++i) windows[i]->setGeometry(places[size_t(i)]);
}

void WindowTileItemClick(TCommandContext& form, QAction&) {
    QMdiArea& area = *form.MdiArea();
    QList<QMdiSubWindow*> windows;
    // Minimised windows keep their place at the bottom, as icons do.
    for (QMdiSubWindow* window : TopmostFirst(area))
        if (!window->isMinimized()) windows << window;
    // With no windows left, TileVertically returns an empty list and the loop does nothing.
    const std::vector<QRect> places = TileVertically(int(windows.size()), area.viewport()->rect());
    for (int i = 0; i < windows.size(); ++i) {
        if (windows[i]->isMaximized()) windows[i]->showNormal();
        windows[i]->setGeometry(places[size_t(i)]);
    }
}

std::vector<QRect> TileVertically(int count, QRect area) {
    std::vector<QRect> places;
    if (count <= 0 || area.isEmpty()) return places;
    // For example, 5 windows give 2 rows and 2 columns of half the width: the first column holds 2
    // windows and the last takes the remaining 3. With 3 windows, rows is 1, so there are 3
    // full-height columns.
    int rows = std::max(1, int(std::sqrt(double(count))));
    const int columns = count / rows;
    const int width = area.width() / columns;
    for (int column = 0, placed = 0; column < columns; ++column) {
        // The last column takes whatever the earlier columns left over, so every window is placed.
        if (column == columns - 1) rows = count - placed;
        const int height = area.height() / rows;
        for (int row = 0; row < rows; ++row, ++placed)
            places.emplace_back(area.left() + column * width, area.top() + row * height, width, height);
    }
    return places;
}

std::vector<QRect> CascadePlaces(const std::vector<QSize>& sizes, QSize area, int step) {
    std::vector<QRect> places;
    for (size_t i = 0; i < sizes.size(); ++i) {
        // The corner for window i comes from DefaultChildGeometry with index i, the same step that
        // new windows use.
        const QPoint corner = DefaultChildGeometry(area, step, int(i)).topLeft();
        // Within the room left from its step, so every title bar and close
        // button stays in the area.
        const QSize room = (area - QSize(corner.x(), corner.y())).expandedTo(QSize(1, 1));
        places.emplace_back(corner, sizes[i].boundedTo(room));
    }
    return places;
}

void ListWindowsIn(QMenu& menu, QMdiArea& area) {
    // The menu is the connection's context, so the connection ends when the menu is destroyed. The
    // area is captured by reference and must outlive the menu.
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [&menu, &area] { FillWindowList(menu, area); });
}

}  // namespace commands
