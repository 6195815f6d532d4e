#include "apps/pixwright/dialog_fields.h"

#include "imaging/components/controls/real_edit.h"

#include <QSpinBox>

// Creates number fields parented to the given widget, each with its object name, range or step,
// and starting value set.
QSpinBox* MakeSpin(QWidget* parent, const char* name, int low, int high, int value) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    // The range is set before the value. Otherwise a value such as 200 would be clamped to
    // QSpinBox's default range of 0 to 99 and end up as 99.
    spin->setRange(low, high);
    spin->setValue(value);
    return spin;
}

TzalRealSpin* MakeRealSpin(QWidget* parent, const char* name, int decimals, long double increment,
                           long double maximum, long double value) {
    auto* edit = new TzalRealSpin(parent);
    edit->setObjectName(QString::fromLatin1(name));
    // Decimals, increment and maximum are all set before the value, so the value is applied under
    // the field's final settings.
    edit->SetDecimals(decimals);
    edit->SetIncrement(increment);
    edit->SetMaxValue(maximum);
    edit->SetValue(value);
    // A layout that gave it less would leave its arrows where the text is.
    edit->setMinimumHeight(edit->MinHeight());
    return edit;
}
