#pragma once
// The tool-bar pictures, drawn in code at 20 x 20 (and twice that for dense
// screens) so that the program needs no icon theme and looks the same on
// every desktop.
#include <QIcon>

#include <functional>

class QPainter;

enum TToolBarIcon {
    tiExit, tiNew, tiOpen, tiSave, tiPrint, tiPrintPreview, tiSelectSource, tiScan, tiFitInWindow, tiPick,
    tiSelectArea, tiText,
    tiPicture  // the program's and its image windows' own icon
};

QIcon ToolBarIcon(TToolBarIcon which);
// An icon drawn by draw on a 20 x 20 canvas, at one and two times that size.
QIcon DrawnIcon(const std::function<void(QPainter&)>& draw);
