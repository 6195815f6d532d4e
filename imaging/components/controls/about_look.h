#pragma once
// The look the about boxes share: Arial by pixel size, navy captions
// centred on a white panel with a raised inner and a lowered outer bevel.
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QLabel;
class QWidget;

namespace components {

class TBevelPanel;

inline const QColor kAboutNavy(0, 0, 128);

QFont ArialPixels(int pixels, bool bold = false);
// The colour of the widget's text.
void SetTextColor(QWidget* widget, const QColor& color);
TBevelPanel* MakeAboutPanel(QWidget* parent, const char* name);
// A navy caption on the panel, centred at the top of its place.
QLabel* AboutLabel(QWidget* panel, const char* name, const QString& caption, const QRect& geometry);

}  // namespace components
