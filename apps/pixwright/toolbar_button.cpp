#include "apps/pixwright/toolbar_button.h"

#include <QToolBar>

TToolBarButton::TToolBarButton(QAction* action, const QIcon& icon, QToolBar* toolBar)
    : QToolButton(toolBar), icon_(icon) {
    // As the tool bar sets up the buttons it makes itself.
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setIconSize(toolBar->iconSize());
    setToolButtonStyle(toolBar->toolButtonStyle());
    setDefaultAction(action);
    setIcon(icon_);
}

void TToolBarButton::actionEvent(QActionEvent* event) {
    QToolButton::actionEvent(event);
    setIcon(icon_);
}
