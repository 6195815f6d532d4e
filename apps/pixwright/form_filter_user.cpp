/*
 * Builds a dialog for a user-defined kernel filter: a kernel mode, kernel height and width, scale
 * and bias, and two kMaxKernel-square grids of integer cells for the first and second kernel. The
 * grids always hold every cell; KernelSizeChange only hides the rows and columns beyond the chosen
 * size, and FilterKernelChange makes the second grid reachable only for the dual modes. Callers
 * read and write the fields through the Get and Set methods, and cells through GetKernelValue and
 * SetKernelValue, which address any cell of the full grid.
 */
#include "apps/pixwright/form_filter_user.h"

#include "apps/pixwright/dialog_buttons.h"
#include "apps/pixwright/dialog_fields.h"
#include "imaging/processing/image_filter.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QIntValidator>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

struct TKernelMode {
    const char* caption;
    // The kind stored as the combo item's data and returned by GetFilter.
    uint8_t kind;
};
constexpr TKernelMode kModes[] = {
    {"Single kernel", FK_SINGLE_KERNEL},   {"Single kernel ABS", FK_SINGLE_KERNEL_ABS},
    {"Dual kernel ABS", FK_DUAL_KERNEL_ABS}, {"Dual kernel DIF", FK_DUAL_KERNEL_DIF},
    {"Dual kernel RMS", FK_DUAL_KERNEL_RMS}, {"Dual kernel SUM", FK_DUAL_KERNEL_SUM},
};
// Index in kModes of the first dual mode; every later entry is dual too, which FilterKernelChange
// relies on.
constexpr int kFirstDualMode = 2;

// A cell takes whole numbers only, so the filter never meets a text it
// cannot read; a cell left empty counts as 0.
class IntegerCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        auto* edit = new QLineEdit(parent);
        // The validator lets intermediate text such as an empty cell or a lone "-" stand while
        // typing; setModelData turns such text into 0.
        edit->setValidator(new QIntValidator(-99999, 99999, edit));
        edit->setFrame(false);
        (void)option;
        (void)index;
        return edit;
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        const QString text = static_cast<QLineEdit*>(editor)->text();
        bool ok = false;
        const int value = text.toInt(&ok);
        // For example "-" fails toInt and is written back as "0"; "42" stays "42".
        model->setData(index, QString::number(ok ? value : 0));
    }
};

}  // namespace

TFormFilterUser::TFormFilterUser(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormFilterUser"));
    setWindowTitle(QStringLiteral("User defined filter"));

    auto* group = new QGroupBox(QStringLiteral("Kernel"), this);
    cbFilterKernel_ = new QComboBox(group);
    cbFilterKernel_->setObjectName(QStringLiteral("cbFilterKernel"));
    for (const TKernelMode& mode : kModes) cbFilterKernel_->addItem(QString::fromLatin1(mode.caption), mode.kind);
    seKernelHeight_ = MakeSpin(group, "seKernelHeight", 2, kMaxKernel, 3);
    seKernelWidth_ = MakeSpin(group, "seKernelWidth", 2, kMaxKernel, 3);
    seScale_ = MakeSpin(group, "seScale", 0, 10000, 1);
    seBias_ = MakeSpin(group, "seBias", 0, 10000, 0);
    auto* fields = new QFormLayout(group);
    fields->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    fields->addRow(QStringLiteral("Filter kernel:"), cbFilterKernel_);
    fields->addRow(QStringLiteral("Height:"), seKernelHeight_);
    fields->addRow(QStringLiteral("Width:"), seKernelWidth_);
    fields->addRow(QStringLiteral("Scale:"), seScale_);
    fields->addRow(QStringLiteral("Bias:"), seBias_);

    pcKernel_ = new QTabWidget(this);
    pcKernel_->setObjectName(QStringLiteral("pcKernel"));
    sgKernel1_ = MakeGrid("sgKernel1");
    sgKernel2_ = MakeGrid("sgKernel2");
    pcKernel_->addTab(sgKernel1_, QStringLiteral("Kernel 1"));
    pcKernel_->addTab(sgKernel2_, QStringLiteral("Kernel 2"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(pcKernel_, 1);
    layout->addLayout(OkCancelRow(*this, [this] { accept(); }));

    connect(seKernelHeight_, &QSpinBox::valueChanged, this, [this] { KernelSizeChange(); });
    connect(seKernelWidth_, &QSpinBox::valueChanged, this, [this] { KernelSizeChange(); });
    connect(cbFilterKernel_, &QComboBox::currentIndexChanged, this, [this] { FilterKernelChange(); });
    // Run once after connecting, so the grids open at 3 x 3 and the second tab starts disabled for
    // the first, single mode.
    KernelSizeChange();
    FilterKernelChange();
    // Room for the whole 15 x 15 grid without scrolling.
    resize(431, 463);
}

QTableWidget* TFormFilterUser::MakeGrid(const char* name) {
    // Created without a parent; addTab in the constructor gives it one.
    auto* grid = new QTableWidget(kMaxKernel, kMaxKernel);
    grid->setObjectName(QString::fromLatin1(name));
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setDefaultSectionSize(24);
    grid->horizontalHeader()->setMinimumSectionSize(8);
    grid->verticalHeader()->setDefaultSectionSize(18);
    grid->verticalHeader()->setMinimumSectionSize(8);
    grid->setItemDelegate(new IntegerCellDelegate(grid));
    for (int y = 0; y < kMaxKernel; ++y)
        for (int x = 0; x < kMaxKernel; ++x) {
            // Every cell gets an item, so item(y, x) in GetKernelValue and SetKernelValue is never
            // null.
            auto* cell = new QTableWidgetItem(QStringLiteral("0"));
            cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->setItem(y, x, cell);
        }
    return grid;
}

void TFormFilterUser::KernelSizeChange() {
    // Cells beyond the size keep their values for when the grid grows again.
    for (QTableWidget* grid : {sgKernel1_, sgKernel2_}) {
        // For example a height of 5 shows rows 0 to 4 and hides every row from 5 on.
        for (int y = 0; y < kMaxKernel; ++y) grid->setRowHidden(y, y >= seKernelHeight_->value());
        for (int x = 0; x < kMaxKernel; ++x) grid->setColumnHidden(x, x >= seKernelWidth_->value());
    }
}

void TFormFilterUser::FilterKernelChange() {
    const bool dual = cbFilterKernel_->currentIndex() >= kFirstDualMode;
    // A single mode moves back to the first kernel before the second tab is disabled.
    if (!dual) pcKernel_->setCurrentIndex(0);
    pcKernel_->setTabEnabled(1, dual);
}

QTableWidget* TFormFilterUser::Grid(int kernel) const {
    if (kernel == 0) return sgKernel1_;
    if (kernel == 1) return sgKernel2_;
    return nullptr;
}

uint8_t TFormFilterUser::GetFilter() const { return uint8_t(cbFilterKernel_->currentData().toInt()); }
int TFormFilterUser::GetKernelHeight() const { return seKernelHeight_->value(); }
// Setting a size emits valueChanged, so the grids hide and show rows as if the user had changed
// it.
void TFormFilterUser::SetKernelHeight(int value) { seKernelHeight_->setValue(value); }
int TFormFilterUser::GetKernelWidth() const { return seKernelWidth_->value(); }
void TFormFilterUser::SetKernelWidth(int value) { seKernelWidth_->setValue(value); }
int TFormFilterUser::GetScale() const { return seScale_->value(); }
void TFormFilterUser::SetScale(int value) { seScale_->setValue(value); }
int TFormFilterUser::GetBias() const { return seBias_->value(); }
void TFormFilterUser::SetBias(int value) { seBias_->setValue(value); }

int32_t TFormFilterUser::GetKernelValue(int kernel, int x, int y) const {
    QTableWidget* grid = Grid(kernel);
    // The bounds are the full grid, not the current size, so hidden cells can be read; an unknown
    // kernel or a position outside the grid gives 0.
    if (!grid || x < 0 || y < 0 || x >= kMaxKernel || y >= kMaxKernel) return 0;
    // Text that is not a number reads as 0.
    return grid->item(y, x)->text().toInt();
}

void TFormFilterUser::SetKernelValue(int kernel, int x, int y, int32_t value) {
    QTableWidget* grid = Grid(kernel);
    if (!grid || x < 0 || y < 0 || x >= kMaxKernel || y >= kMaxKernel) return;
    // setText does not go through the delegate's validator, so any int32 value is written as it
    // is.
    grid->item(y, x)->setText(QString::number(value));
}
