/*
 * Builds the window's page of editors from the device's option descriptors, choosing each editor
 * by the option's type and constraint. Every editor's signal goes through SetOption, which calls
 * the device's setter, records a taken value as the user's on the source, and queues at most one
 * Reload per event-loop turn when the device refused or reports that its options changed. Reload
 * builds a whole new page and swaps it into the scroll area named "Options", keeping the scroll
 * position and deleting the old page later. While attached, Cancel and closing only ask the source
 * to close, and Scan hands the batch to the source.
 */
#include "twain/sources/sane/options_dialog.h"

#include "twain/sources/sane/sane_source.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace sane_source {
namespace {

// Each suffix starts with a space so that it can be appended straight to a number; units not
// listed here get no suffix.
QString UnitSuffix(SANE_Unit unit) {
    switch (unit) {
    case SANE_UNIT_PIXEL: return " px";
    case SANE_UNIT_BIT: return " bit";
    case SANE_UNIT_MM: return " mm";
    case SANE_UNIT_DPI: return " dpi";
    case SANE_UNIT_PERCENT: return " %";
    case SANE_UNIT_MICROSECOND: return " \u00b5s";
    default: return {};
    }
}

// Fixed values keep up to six significant digits (25.4 shows as "25.4"), while integer values are
// rounded to a whole number (299.6 shows as "300").
QString NumberText(double value, SANE_Value_Type type) {
    return type == SANE_TYPE_FIXED ? QString::number(value, 'g', 6) : QString::number(std::lrint(value));
}

}  // namespace

OptionsDialog::OptionsDialog(SaneSource& source, QWidget* parent) : QDialog(parent), source_(&source) {
    setObjectName("SaneOptionsDialog");
    const SaneDevice& device = source.Device();
    setWindowTitle(QString::fromStdString(device.Name()));
    setModal(false);
    // The window is not deleted when it closes, so the source can keep using and deleting it.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("Options");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Long choices are cut in their boxes rather than widening the page
    // past the window.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // This first page is empty and is replaced by the Reload at the end of the constructor.
    options_ = new QWidget;
    optionsLayout_ = new QVBoxLayout(options_);
    scroll->setWidget(options_);

    auto* buttons = new QDialogButtonBox(this);
    scan_ = buttons->addButton(tr("Scan"), QDialogButtonBox::AcceptRole);
    scan_->setObjectName("ScanButton");
    scan_->setDefault(true);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName("CancelButton");
    connect(scan_, &QPushButton::clicked, this, &OptionsDialog::OnScan);
    connect(cancel, &QPushButton::clicked, this, &OptionsDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addWidget(buttons);
    // Reload looks the scroll area up by its object name, so that name must be set before this
    // call.
    Reload();
    resize(460, 560);
}

void OptionsDialog::Reload() {
    // Cleared first, so that a change made while this page is built can queue another reload.
    reloadQueued_ = false;
    if (!source_) return;
    // A new page of editors: the old ones may be in the middle of a signal.
    QWidget* fresh = new QWidget;
    optionsLayout_ = new QVBoxLayout(fresh);
    QFormLayout* form = nullptr;
    SaneDevice& device = source_->Device();
    const int count = device.OptionCount();
    // Starts at 1 because SANE's option 0 holds the option count and has no editor.
    for (int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = device.Descriptor(i);
        if (!d) continue;
        if (d->type == SANE_TYPE_GROUP) {
            auto* group = new QGroupBox(QString::fromUtf8(d->title ? d->title : ""), fresh);
            form = new QFormLayout(group);
            optionsLayout_->addWidget(group);
            continue;
        }
        // An inactive option keeps its row, disabled, so that the rows stay
        // where they are when a change turns options on and off.
        if (!d->name || !*d->name) continue;
        // Options that come before the first group go into an untitled group.
        if (!form) {
            auto* group = new QGroupBox(fresh);
            form = new QFormLayout(group);
            optionsLayout_->addWidget(group);
        }
        QWidget* editor = EditorFor(i);
        editor->setObjectName(QString::fromUtf8(d->name));
        editor->setToolTip(QString::fromUtf8(d->desc ? d->desc : ""));
        // Keeps a disable that EditorFor already chose, such as the label shown for a table.
        editor->setEnabled(editor->isEnabled() && IsSettable(d) && SANE_OPTION_IS_ACTIVE(d->cap));
        const QString title = QString::fromUtf8(d->title ? d->title : d->name);
        // Check boxes and buttons carry their own title, so their row label stays empty.
        form->addRow(d->type == SANE_TYPE_BOOL || d->type == SANE_TYPE_BUTTON ? QString() : title + ":", editor);
    }
    optionsLayout_->addStretch(1);
    auto* scroll = findChild<QScrollArea*>("Options");
    // The position is read before the swap, because setting a new widget resets the scroll bar.
    const int scrolled = scroll->verticalScrollBar()->value();
    QWidget* old = scroll->takeWidget();
    scroll->setWidget(fresh);
    options_ = fresh;
    // The page under the pointer stays where it was.
    fresh->resize(scroll->viewport()->width(), fresh->sizeHint().height());
    scroll->verticalScrollBar()->setValue(scrolled);
    // Deleted later because an editor on the old page may be the sender still on the stack.
    if (old) old->deleteLater();
    // Empty groups (every option inactive) are not shown.
    for (auto* group : fresh->findChildren<QGroupBox*>())
        if (group->layout() && group->layout()->count() == 0) group->hide();
}

QWidget* OptionsDialog::EditorFor(int option) {
    SaneDevice& device = source_->Device();
    const SANE_Option_Descriptor* d = device.Descriptor(option);
    const QString title = QString::fromUtf8(d->title ? d->title : d->name);
    switch (d->type) {
    case SANE_TYPE_BOOL: {
        auto* box = new QCheckBox(title);
        box->setChecked(device.NumberAt(option).value_or(0) != 0);
        connect(box, &QCheckBox::toggled, this, [this, option](bool on) {
            SetOption(option, [&](SaneDevice& device, bool* ok) { return device.SetNumberAt(option, on ? 1 : 0, ok); });
        });
        return box;
    }
    case SANE_TYPE_BUTTON: {
        auto* button = new QPushButton(title);
        connect(button, &QPushButton::clicked, this, [this, option] {
            SetOption(option, [&](SaneDevice& device, bool* ok) { return device.Press(option, ok); });
        });
        return button;
    }
    case SANE_TYPE_INT:
    case SANE_TYPE_FIXED:
        // Tables (gamma curves and the like) are not edited here.
        if (d->size != SANE_Int(sizeof(SANE_Word))) {
            auto* label = new QLabel(tr("%1 values").arg(d->size / SANE_Int(sizeof(SANE_Word))));
            label->setEnabled(false);
            return label;
        }
        return d->constraint_type == SANE_CONSTRAINT_WORD_LIST ? ChoiceEditor(option) : NumberEditor(option);
    case SANE_TYPE_STRING: {
        if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST) return ChoiceEditor(option);
        auto* edit = new QLineEdit(QString::fromStdString(device.TextAt(option).value_or("")));
        connect(edit, &QLineEdit::editingFinished, this, [this, option, edit] {
            SetOption(option, [&](SaneDevice& device, bool* ok) {
                return device.SetTextAt(option, edit->text().toStdString(), ok);
            });
        });
        return edit;
    }
    default: return new QLabel;
    }
}

QWidget* OptionsDialog::NumberEditor(int option) {
    SaneDevice& device = source_->Device();
    const SANE_Option_Descriptor* d = device.Descriptor(option);
    auto* spin = new QDoubleSpinBox;
    const bool fixed = d->type == SANE_TYPE_FIXED;
    spin->setDecimals(fixed ? 2 : 0);
    spin->setSuffix(UnitSuffix(d->unit));
    // The wide range comes first so that the device's value is not clamped to the spin box's own
    // default range when the option has no range constraint.
    spin->setRange(-1e9, 1e9);
    if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
        const SANE_Range& r = *d->constraint.range;
        auto value = [fixed](SANE_Word w) { return fixed ? SANE_UNFIX(w) : double(w); };
        spin->setRange(value(r.min), value(r.max));
        // A quantum of 0 means any value within the range is allowed, so the default step is kept.
        if (r.quant != 0) spin->setSingleStep(value(r.quant));
    }
    spin->setValue(device.NumberAt(option).value_or(0));
    // With keyboard tracking off, valueChanged fires only once typing is finished, not on each
    // keystroke.
    spin->setKeyboardTracking(false);
    connect(spin, &QDoubleSpinBox::valueChanged, this, [this, option, spin](double value) {
        SetOption(option, [&](SaneDevice& device, bool* ok) {
            const SANE_Int info = device.SetNumberAt(option, value, ok);
            // The device may round; show what it took.
            if (info & SANE_INFO_INEXACT) {
                // The blocker stops the corrected value from sending a second set to the device.
                const QSignalBlocker quiet(spin);
                spin->setValue(device.NumberAt(option).value_or(value));
            }
            return info;
        });
    });
    return spin;
}

QWidget* OptionsDialog::ChoiceEditor(int option) {
    SaneDevice& device = source_->Device();
    const SANE_Option_Descriptor* d = device.Descriptor(option);
    auto* combo = new QComboBox;
    // The combo stays about twelve characters wide, because the page cannot scroll sideways.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(12);
    if (d->type == SANE_TYPE_STRING) {
        for (const SANE_String_Const* s = d->constraint.string_list; s && *s; ++s) combo->addItem(QString::fromUtf8(*s));
        // An item whose text matches becomes the current one; a text the list lacks leaves the
        // selection unchanged.
        combo->setCurrentText(QString::fromStdString(device.TextAt(option).value_or("")));
        connect(combo, &QComboBox::textActivated, this, [this, option](const QString& text) {
            SetOption(option, [&](SaneDevice& device, bool* ok) { return device.SetTextAt(option, text.toStdString(), ok); });
        });
        return combo;
    }
    const double current = device.NumberAt(option).value_or(0);
    const QString suffix = UnitSuffix(d->unit);
    // Entry 0 of a SANE word list holds the count: {3, 75, 150, 300} gives three items.
    for (SANE_Int i = 1; d->constraint.word_list && i <= d->constraint.word_list[0]; ++i) {
        const SANE_Word w = d->constraint.word_list[i];
        const double value = d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w);
        combo->addItem(NumberText(value, d->type) + suffix, value);
        // The comparison is exact; a current value that the list lacks leaves the first item
        // selected.
        if (value == current) combo->setCurrentIndex(combo->count() - 1);
    }
    // activated fires only when the user picks an item, not when setCurrentIndex runs above.
    connect(combo, &QComboBox::activated, this, [this, option, combo](int index) {
        SetOption(option, [&](SaneDevice& device, bool* ok) {
            return device.SetNumberAt(option, combo->itemData(index).toDouble(), ok);
        });
    });
    return combo;
}

void OptionsDialog::SetOption(int option, const std::function<int(SaneDevice&, bool*)>& set) {
    if (!source_) return;
    bool ok = false;
    // ok starts false, so a setter that never writes it counts as refused.
    const int info = set(source_->Device(), &ok);
    // What the user set here is the user's for this device from now on, as
    // if the application had set it, and the next time too.
    if (ok) source_->UserSet(option);
    // Reloaded once control is back in the event loop: the editor that
    // sent the change is still on the stack. A value the device refused
    // (while it scans, say) must not stay shown as if taken.
    const bool reload = !ok || (info & SANE_INFO_RELOAD_OPTIONS);
    // A reload already queued covers this change as well.
    if (!reload || reloadQueued_) return;
    reloadQueued_ = true;
    QTimer::singleShot(0, this, &OptionsDialog::Reload);
}

// Only the Scan button is disabled; the option editors stay usable while a batch is read.
void OptionsDialog::SetScanning(bool scanning) { scan_->setEnabled(!scanning); }

void OptionsDialog::OnScan() {
    if (source_) source_->Scan();
}

void OptionsDialog::closeEvent(QCloseEvent* event) {
    // Once detached, the window closes normally.
    if (!source_) return QDialog::closeEvent(event);
    // The event is ignored so that the window stays open until the source closes it.
    event->ignore();
    reject();
}

void OptionsDialog::reject() {
    // Closing the window is the user's request to close the source, which
    // the application carries out; the window stays until then.
    if (source_) source_->RequestClose();
}

}  // namespace sane_source
