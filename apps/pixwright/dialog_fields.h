#pragma once
// The number fields of Pixwright's dialogs, made one way: named for the
// tests, with their range, and never squeezed below the height their font
// needs.
class QSpinBox;
class QWidget;
class TzalRealSpin;

// A whole-number field.
QSpinBox* MakeSpin(QWidget* parent, const char* name, int low, int high, int value);
// A real-number field; a maximum of 0 leaves it without a range.
TzalRealSpin* MakeRealSpin(QWidget* parent, const char* name, int decimals, long double increment,
                           long double maximum, long double value = 0);
