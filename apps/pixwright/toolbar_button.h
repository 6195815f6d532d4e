#pragma once
// A tool-bar button that runs a command's action but keeps its picture to
// itself: an action with an icon makes every menu that lists it leave a
// column for pictures, and the menus show captions only.
#include <QIcon>
#include <QToolButton>

class QAction;
class QToolBar;

class TToolBarButton : public QToolButton {
public:
    TToolBarButton(QAction* action, const QIcon& icon, QToolBar* toolBar);

protected:
    // The button takes the action's looks again at every change of the
    // action; the picture stays its own.
    void actionEvent(QActionEvent* event) override;

private:
    QIcon icon_;
};
