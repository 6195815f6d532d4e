/*
 * Builds a form of name lists, code labels, a count spin box and a two-column data table, and
 * fills the lists from sections of the component log's INI file. Choosing a destination, data
 * group or data argument type reloads the lists below it in that order and lays the table out
 * again. Capability layouts show the component's stored container for the chosen capability. The
 * constructor detaches the component's failure callback, and done() or the destructor puts it
 * back.
 */
#include "twain/app/dlg_twn_send.h"

#include "imaging/components/controls/real_edit.h"
#include "platform/profile_file.h"
#include "twain/app/twain_intf.h"
#include "twain/data/twain_log.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

using twain::negotiate::GridLayout;

namespace {

// Row count of the table before any layout is applied; ApplyLayout later resizes it.
constexpr int kStartRows = 256;

QComboBox* List(const char* name, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QLabel* Value(const char* name, QWidget* parent) {
    auto* label = new QLabel(QStringLiteral("-"), parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QPushButton* Button(const char* name, const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Every button gets the same fixed 75 by 25 size.
    button->setFixedSize(75, 25);
    return button;
}

QTableWidgetItem* LabelItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    // Only enabled, so description cells can be neither selected nor edited; the button colour
    // sets them apart from data cells.
    item->setFlags(Qt::ItemIsEnabled);
    item->setBackground(QPalette().button());
    return item;
}

}  // namespace

TDlgTwnSend::TDlgTwnSend(TzalTWAINIntf& twain, QWidget* parent) : QDialog(parent), twain_(twain) {
    setObjectName(QStringLiteral("DlgTwnSend"));
    setWindowTitle(QStringLiteral("Negotiate"));
    // Installed before BuildForm so any handler can report through it.
    ShowMessage = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
    BuildForm();

    // The dialog shows codes itself; failures must not pop up beside it.
    savedOnFailure_ = std::move(twain_.OnFailure);
    twain_.OnFailure = nullptr;
    // The flag lets RestoreFailureEvent hand the callback back once, even though done() and the
    // destructor both call it.
    failureDetached_ = true;
    // Shown before the table check, so the state appears even when the lists stay empty.
    lStateVal_->setText(QString::number(twain_.TWAINState()));
    // Without the INI file table_ stays null: the lists stay empty, Code returns its fallback and
    // Send does nothing.
    auto table = platform::TProfileFile::Open(twain_.Log().INIFile());
    if (!table || !table->Exists())
        return;
    table_ = table;
    // Runs only when the table was found.
    FillLists();
}

// Covers a dialog that is destroyed without done() having run.
TDlgTwnSend::~TDlgTwnSend() { RestoreFailureEvent(); }

void TDlgTwnSend::done(int result) {
    RestoreFailureEvent();
    QDialog::done(result);
}

// Clearing the flag makes a second call do nothing.
void TDlgTwnSend::RestoreFailureEvent() {
    if (failureDetached_)
        twain_.OnFailure = std::move(savedOnFailure_);
    failureDetached_ = false;
}

void TDlgTwnSend::BuildForm() {
    auto* triplet = new QGroupBox(this);
    auto* tripletForm = new QFormLayout(triplet);
    lResultVal_ = Value("lResultVal", triplet);
    lStatusVal_ = Value("lStatusVal", triplet);
    lStateVal_ = Value("lStateVal", triplet);
    tripletForm->addRow(QStringLiteral("Result:"), lResultVal_);
    tripletForm->addRow(QStringLiteral("Status:"), lStatusVal_);
    tripletForm->addRow(QStringLiteral("State:"), lStateVal_);
    // The buddy lets the label's ampersand shortcut focus its list; Item Type and Num Items are
    // added without one.
    auto addList = [](QFormLayout* form, QComboBox* box, const QString& caption) {
        auto* label = new QLabel(caption);
        label->setBuddy(box);
        form->addRow(label, box);
    };
    cbDest_ = List("cbDest", triplet);
    cbDG_ = List("cbDG", triplet);
    cbDAT_ = List("cbDAT", triplet);
    cbMSG_ = List("cbMSG", triplet);
    addList(tripletForm, cbDest_, QStringLiteral("&Destination:"));
    addList(tripletForm, cbDG_, QStringLiteral("D&G:"));
    addList(tripletForm, cbDAT_, QStringLiteral("D&AT:"));
    addList(tripletForm, cbMSG_, QStringLiteral("&Message:"));

    auto* capability = new QGroupBox(QStringLiteral("Capability"), this);
    auto* capForm = new QFormLayout(capability);
    cbCAP_ = List("cbCAP", capability);
    cbCON_ = List("cbCON", capability);
    cbItemType_ = List("cbItemType", capability);
    // Whole numbers from 0 to 1024, starting at 1.
    rsNumItems_ = new TzalRealSpin(capability);
    rsNumItems_->setObjectName(QStringLiteral("rsNumItems"));
    rsNumItems_->SetDecimals(0);
    rsNumItems_->SetMinValue(0);
    rsNumItems_->SetMaxValue(1024);
    rsNumItems_->SetIncrement(1);
    rsNumItems_->SetValue(1);
    addList(capForm, cbCAP_, QStringLiteral("Ca&pability:"));
    addList(capForm, cbCON_, QStringLiteral("Co&ntainer:"));
    capForm->addRow(QStringLiteral("Item Type:"), cbItemType_);
    capForm->addRow(QStringLiteral("Num Items:"), rsNumItems_);

    sgData_ = new QTableWidget(kStartRows, 2, this);
    sgData_->setObjectName(QStringLiteral("sgData"));
    sgData_->setHorizontalHeaderLabels({QStringLiteral("Description"), QStringLiteral("Data")});
    sgData_->verticalHeader()->hide();
    sgData_->horizontalHeader()->setStretchLastSection(true);
    sgData_->verticalHeader()->setDefaultSectionSize(18);
    sgData_->setColumnWidth(0, 112);
    sgData_->setColumnWidth(1, 164);
    // Data cells open for editing on any trigger; description cells are excluded by their item
    // flags.
    sgData_->setEditTriggers(QAbstractItemView::AllEditTriggers);
    sgData_->setTabKeyNavigation(true);
    sgData_->setMinimumWidth(300);

    btnSend_ = Button("btnSend", QStringLiteral("&Send"), this);
    btnStatus_ = Button("btnStatus", QStringLiteral("S&tatus"), this);
    btnClose_ = Button("btnClose", QStringLiteral("&Close"), this);
    // Enter closes the dialog unless another button has focus.
    btnClose_->setDefault(true);

    auto* left = new QVBoxLayout;
    left->addWidget(triplet);
    left->addWidget(capability);
    left->addStretch();
    auto* top = new QHBoxLayout;
    top->addLayout(left, 0);
    top->addWidget(sgData_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSend_);
    buttons->addWidget(btnStatus_);
    buttons->addWidget(btnClose_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    resize(610, 415);

    connect(btnSend_, &QPushButton::clicked, this, &TDlgTwnSend::btnSendClick);
    connect(btnStatus_, &QPushButton::clicked, this, &TDlgTwnSend::btnStatusClick);
    // Close goes through accept() and so through done(), which restores the failure callback.
    connect(btnClose_, &QPushButton::clicked, this, &QDialog::accept);
}

void TDlgTwnSend::FillLists() {
    FillCombo(cbDest_, QStringLiteral("Dest"));
    FillCombo(cbCAP_, QStringLiteral("CAP"));
    FillCombo(cbCON_, QStringLiteral("ConType"));
    FillCombo(cbItemType_, QStringLiteral("ItemType"));
    // Picks the second destination when there are two or more, the first when there is one, and
    // none (-1) when the list is empty.
    cbDest_->setCurrentIndex(std::min(1, cbDest_->count() - 1));
    // Runs by hand because the lists are not connected yet; it refills DG, DAT and MSG in turn.
    cbDestChange();
    cbDG_->setCurrentIndex(cbDG_->count() > 0 ? 0 : -1);
    cbDGChange();
    cbDAT_->setCurrentIndex(cbDAT_->count() > 0 ? 0 : -1);
    cbMSG_->setCurrentIndex(cbMSG_->count() > 0 ? 0 : -1);
    cbCAP_->setCurrentIndex(cbCAP_->count() > 0 ? 0 : -1);
    // Picks the second-to-last container kind, for example index 2 of four entries.
    cbCON_->setCurrentIndex(cbCON_->count() - 2);
    cbDATChange();
    cbCAPChange();
    cbCONChange();

    // The user's choices run the handlers from here on.
    connect(cbDest_, &QComboBox::activated, this, [this] { cbDestChange(); });
    connect(cbDG_, &QComboBox::activated, this, [this] { cbDGChange(); });
    connect(cbDAT_, &QComboBox::activated, this, [this] { cbDATChange(); });
    connect(cbMSG_, &QComboBox::activated, this, [this] { cbMSGChange(); });
    connect(cbCAP_, &QComboBox::activated, this, [this] { cbCAPChange(); });
    connect(cbCON_, &QComboBox::activated, this, [this] { cbCONChange(); });
    // The spin box reports changes through its OnChange callback rather than a Qt signal.
    rsNumItems_->OnChange = [this](TzalRealEdit*) { rsNumItemsChange(); };
}

QString TDlgTwnSend::SelectedKey(const QComboBox* box) const {
    // An empty key when nothing is selected, which Code then maps to its fallback.
    return box->currentIndex() >= 0 ? box->currentText() : QString();
}

int TDlgTwnSend::Code(const QString& section, const QString& key, int missing) const {
    // Falls back to missing both without a table and for a key the section lacks.
    return table_ ? table_->ReadInteger(section, key, missing) : missing;
}

void TDlgTwnSend::FillCombo(QComboBox* box, const QString& section) {
    // Cleared first, so a missing section leaves the list empty.
    box->clear();
    if (table_)
        box->addItems(table_->Keys(section));
}

// findText gives -1 for text not in the list, so an unknown name clears the selection.
void TDlgTwnSend::SelectByText(QComboBox* box, const QString& text) { box->setCurrentIndex(box->findText(text)); }

QString TDlgTwnSend::NameOf(const QString& section, int code) const { return twain_.Log().CodeToName(section, code); }

// --- the lists -----------------------------------------------------------------

void TDlgTwnSend::cbDestChange() {
    // An empty DAT list or no selection leaves every code as it was.
    if (cbDest_->currentIndex() < 0)
        return;
    // The fallback is -1, so an unknown key keeps the previous prefix (initially "DG/DS").
    dest_ = Code(QStringLiteral("Dest"), SelectedKey(cbDest_));
    if (dest_ == 0)
        dgPrefix_ = QStringLiteral("DG/DSM");
    else if (dest_ == 1)
        dgPrefix_ = QStringLiteral("DG/DS");
    // The DG list is the section named by the prefix, for example "DG/DSM" for destination 0.
    FillCombo(cbDG_, dgPrefix_);
    cbDG_->setCurrentIndex(cbDG_->count() > 0 ? 0 : -1);
    cbDGChange();
}

void TDlgTwnSend::cbDGChange() {
    if (cbDG_->currentIndex() < 0)
        return;
    ClearGrid();
    // Fallback 0 matches none of the three groups btnSendClick handles.
    dg_ = Code(QStringLiteral("DG"), SelectedKey(cbDG_), 0);
    // For example "DG/DS" plus "DG_CONTROL" gives the section "DG/DS/DG_CONTROL".
    datSection_ = dgPrefix_ + "/" + SelectedKey(cbDG_);
    FillCombo(cbDAT_, datSection_);
    cbDAT_->setCurrentIndex(cbDAT_->count() > 0 ? 0 : -1);
    cbDATChange();
}

void TDlgTwnSend::cbDATChange() {
    if (cbDAT_->currentIndex() < 0)
        return;
    dat_ = Code(datSection_, SelectedKey(cbDAT_), 0);
    // The grid is cleared only when the data argument type actually changes, so picking the same
    // one again keeps typed values.
    if (dat_ != previousDat_)
        ClearGrid();
    previousDat_ = dat_;
    // The message section is the key without its first four characters: "DAT_CAPABILITY" gives
    // "CAPABILITY".
    msgSection_ = SelectedKey(cbDAT_).mid(4);
    // A key of four characters or fewer stops here, before the messages, capability controls and
    // layout.
    if (msgSection_.isEmpty())
        return;
    FillCombo(cbMSG_, msgSection_);
    cbMSG_->setCurrentIndex(cbMSG_->count() > 0 ? 0 : -1);
    cbMSGChange();
    EnableCapabilityControls();
    // Capabilities are laid out through cbCONChange, which also applies the container kind.
    if (dat_ == DAT_CAPABILITY)
        cbCONChange();
    else
        LayoutGrid();
}

void TDlgTwnSend::cbMSGChange() {
    if (cbMSG_->currentIndex() >= 0)
        msg_ = Code(msgSection_, SelectedKey(cbMSG_), 0);
}

void TDlgTwnSend::cbCAPChange() {
    if (cbCAP_->currentIndex() >= 0) {
        cap_ = Code(QStringLiteral("CAP"), SelectedKey(cbCAP_), 0);
        if (cap_ != previousCap_)
            ClearGrid();
        previousCap_ = cap_;
    }
    // Lays out even with no capability selected, using the previous cap_.
    LayoutGrid();
}

void TDlgTwnSend::cbCONChange() {
    // No container kind resets conType_ to 0 and skips the layout.
    if (cbCON_->currentIndex() < 0) {
        conType_ = 0;
        return;
    }
    conType_ = Code(QStringLiteral("ConType"), SelectedKey(cbCON_), 0);
    // Only arrays and enumerations have a variable number of items.
    rsNumItems_->setEnabled(conType_ == TWON_ARRAY || conType_ == TWON_ENUMERATION);
    // The chosen kind is also set on the component's stored container, if one exists, so
    // ShowContainer displays it in that kind.
    if (TTwnContainer* c = twain_.Containers().Find(TW_UINT16(cap_)))
        c->SetContainerType(TW_UINT16(conType_));
    LayoutGrid();
}

void TDlgTwnSend::rsNumItemsChange() {
    // Below zero means no layout has been applied yet.
    if (firstItemRow_ < 0)
        return;
    const int items = int(std::lround(double(rsNumItems_->Value())));
    // Only lays the rows out again; values already in the cells are not read back from the
    // container.
    GridLayout layout = twain::negotiate::CapabilityLayout(TW_UINT16(conType_), TW_UINT16(cap_), items);
    ApplyLayout(layout);
}

void TDlgTwnSend::EnableCapabilityControls() {
    // Compared by key text, so the controls are enabled only for exactly these two names.
    const bool on = SelectedKey(cbDG_) == QLatin1String("DG_CONTROL") &&
                    SelectedKey(cbDAT_) == QLatin1String("DAT_CAPABILITY");
    for (QWidget* w : {static_cast<QWidget*>(cbCAP_), static_cast<QWidget*>(cbCON_),
                       static_cast<QWidget*>(cbItemType_), static_cast<QWidget*>(rsNumItems_)})
        w->setEnabled(on);
}

void TDlgTwnSend::SetItemCount(int count) {
    const bool list = conType_ == TWON_ARRAY || conType_ == TWON_ENUMERATION;
    // A count of 0 for a single value or range disables the spin box and leaves its value
    // unchanged.
    rsNumItems_->setEnabled(count > 0 || list);
    if (count > 0 || list)
        rsNumItems_->SetValue(count);
}

// --- the grid ------------------------------------------------------------------

int TDlgTwnSend::RowCount() const { return sgData_->rowCount() + 1; }

// Column 0 holds the description that ApplyLayout wrote.
QString TDlgTwnSend::RowLabel(int row) const { return Cell(row, 0); }

QString TDlgTwnSend::Cell(int row, int column) const {
    // Row numbers are one above table rows: Cell(1) reads table row 0, and row 0 (the header)
    // always reads empty.
    const QTableWidgetItem* item = row >= 1 ? sgData_->item(row - 1, column) : nullptr;
    return item ? item->text() : QString();
}

void TDlgTwnSend::SetCell(int row, const QString& text, int column) {
    if (row < 1)
        return;
    // Writing past the end grows the table, for example SetCell(300, ...) on 256 rows makes 300
    // rows.
    if (row > sgData_->rowCount())
        sgData_->setRowCount(row);
    if (column == 0)
        sgData_->setItem(row - 1, 0, LabelItem(text));
    else
        sgData_->setItem(row - 1, column, new QTableWidgetItem(text));
}

// Empties the cells but keeps the row and column counts.
void TDlgTwnSend::ClearGrid() { sgData_->clearContents(); }

void TDlgTwnSend::ApplyLayout(const GridLayout& layout) {
    firstItemRow_ = layout.firstItemRow;
    // A palette layout uses three narrow colour columns instead of one data column.
    if (layout.palette) {
        sgData_->setColumnCount(4);
        sgData_->setHorizontalHeaderLabels(
            {QStringLiteral("Description"), QStringLiteral("Red"), QStringLiteral("Green"), QStringLiteral("Blue")});
        for (int c = 1; c < 4; ++c)
            sgData_->setColumnWidth(c, 53);
    } else {
        sgData_->setColumnCount(2);
        sgData_->setHorizontalHeaderLabels({QStringLiteral("Description"), QStringLiteral("Data")});
        sgData_->setColumnWidth(1, 164);
    }
    sgData_->setColumnWidth(0, 112);
    // The layout's count includes the header row, which the table does not store.
    sgData_->setRowCount(layout.RowCount() - 1);
    for (int i = 0; i < layout.labels.size(); ++i)
        SetCell(i + 1, layout.labels[i], 0);
}

void TDlgTwnSend::LayoutGrid() {
    if (dat_ != DAT_CAPABILITY) {
        ApplyLayout(twain::negotiate::DatLayout(TW_UINT16(dat_)));
        if (dat_ == DAT_USERINTERFACE)
            ShowUserInterfaceRows(twain_.ShowUI());
        return;
    }
    LayoutCapability();
}

void TDlgTwnSend::LayoutCapability() {
    TTwnContainer scratch;
    scratch.SetCapability(TW_UINT16(cap_));
    // The item type list shows the capability's default type; a name missing from the list clears
    // its selection.
    const QString typeName = NameOf(QStringLiteral("ItemType"), TTwnContainer::DefaultItemType(TW_UINT16(cap_)));
    SelectByText(cbItemType_, typeName);
    const int items = int(std::lround(double(rsNumItems_->Value())));
    // The layout is drawn from the spin box count, then ShowContainer replaces it when the
    // component has a container for this capability.
    ApplyLayout(twain::negotiate::CapabilityLayout(TW_UINT16(conType_), TW_UINT16(cap_), items));
    ShowContainer();
}

QString TDlgTwnSend::ValueText(const TTwnContainer& c, const TTwnValue& value) const {
    QVariant v;
    // The variant's type follows the value's kind: text, then real, else integer.
    if (value.IsText())
        v = QString::fromStdString(value.ToText());
    else if (value.IsReal())
        v = value.ToReal();
    else
        v = qlonglong(value.ToInteger());
    const QString capName = twain_.Log().CapabilityName(c.Capability());
    return twain_.Log().CapValueName(capName, c.Capability(), v, c.ItemType());
}

void TDlgTwnSend::ShowContainer() {
    TTwnContainer* c = twain_.Containers().Find(TW_UINT16(cap_));
    // With no stored container the bare layout stays on screen.
    if (!c)
        return;
    try {
        SelectByText(cbCON_, TzalTWAINLog::ContainerTypeName(c->ContainerType()));
        // conType_ follows the stored container, not the list, in case the name is missing from
        // it.
        conType_ = c->ContainerType();
        SelectByText(cbItemType_, NameOf(QStringLiteral("ItemType"), c->ItemType()));
        if (c->Capability() == ICAP_FRAMES)
            ShowFramesContainer(*c);
        else
            ShowListContainer(*c);
    } catch (const std::exception& e) {
        // Errors while reading the container go to ShowMessage instead of leaving the dialog.
        ShowMessage(QString::fromLocal8Bit(e.what()));
    }
}

// Two decimals, for example 8.5 becomes "8.50".
static QString Side(double value) { return QString::number(value, 'f', 2); }

void TDlgTwnSend::ShowFramesContainer(TTwnContainer& c) {
    int items = 1;
    if (c.ContainerType() == TWON_ENUMERATION) {
        // A negative count is treated as zero.
        items = std::max(c.NumItems(), 0);
        SetItemCount(items);
        ApplyLayout(twain::negotiate::CapabilityLayout(TWON_ENUMERATION, ICAP_FRAMES, items));
        SetCell(1, QString::number(c.CurrentIndex()));
        SetCell(2, QString::number(c.DefaultIndex()));
    } else {
        rsNumItems_->setEnabled(false);
        ApplyLayout(twain::negotiate::CapabilityLayout(TWON_ONEVALUE, ICAP_FRAMES, 1));
    }
    for (int i = 0; i < items; ++i) {
        TTwnFrame* frame = c.Frame(i);
        // Stops at the first frame the container lacks.
        if (!frame)
            break;
        // Each frame takes four rows: left, top, right, bottom. With firstItemRow_ 3, frame 1
        // fills rows 7 to 10.
        const int row = firstItemRow_ + 4 * i;
        SetCell(row, Side(frame->Left()));
        SetCell(row + 1, Side(frame->Top()));
        SetCell(row + 2, Side(frame->Right()));
        SetCell(row + 3, Side(frame->Bottom()));
    }
}

void TDlgTwnSend::ShowListContainer(TTwnContainer& c) {
    const TW_UINT16 cap = c.Capability();
    switch (c.ContainerType()) {
    case TWON_ARRAY:
    case TWON_ENUMERATION: {
        // A negative count is treated as zero.
        const int items = std::max(c.NumItems(), 0);
        SetItemCount(items);
        ApplyLayout(twain::negotiate::CapabilityLayout(c.ContainerType(), cap, items));
        // Rows 1 and 2 hold the current and default index; items follow from firstItemRow_.
        if (c.ContainerType() == TWON_ENUMERATION) {
            SetCell(1, QString::number(c.CurrentIndex()));
            SetCell(2, QString::number(c.DefaultIndex()));
        }
        for (int i = 0; i < items; ++i)
            SetCell(firstItemRow_ + i, ValueText(c, c.Item(i)));
        break;
    }
    case TWON_ONEVALUE:
        rsNumItems_->setEnabled(false);
        ApplyLayout(twain::negotiate::CapabilityLayout(TWON_ONEVALUE, cap, 1));
        SetCell(1, ValueText(c, c.CurrentValue()));
        break;
    case TWON_RANGE:
        rsNumItems_->setEnabled(false);
        // Five rows in this order: minimum, maximum, step size, default, current.
        ApplyLayout(twain::negotiate::CapabilityLayout(TWON_RANGE, cap, 0));
        SetCell(1, ValueText(c, c.MinValue()));
        SetCell(2, ValueText(c, c.MaxValue()));
        SetCell(3, ValueText(c, c.StepSize()));
        SetCell(4, ValueText(c, c.DefaultValue()));
        SetCell(5, ValueText(c, c.CurrentValue()));
        break;
    default:
        // Any other kind keeps the layout LayoutCapability drew.
        break;
    }
}

void TDlgTwnSend::ShowCodes() {
    // Uses the return and condition codes the component kept from its last call.
    lResultVal_->setText(NameOf(QStringLiteral("ReturnCode"), twain_.ReturnCode()));
    lStatusVal_->setText(NameOf(QStringLiteral("ConditionCode"), twain_.ConditionCode()));
}

void TDlgTwnSend::btnStatusClick() {
    TW_UINT16 condition = 0;
    // Always asks about the source identity, whatever destination is selected.
    TW_UINT16 rc = twain_.QueryStatus(condition, &twain_.SourceIdentity());
    lResultVal_->setText(NameOf(QStringLiteral("ReturnCode"), rc));
    lStatusVal_->setText(NameOf(QStringLiteral("ConditionCode"), condition));
}

void TDlgTwnSend::btnSendClick() {
    if (!table_)
        return;
    if (dg_ == int(DG_CONTROL)) {
        SendControl();
        ShowCodes();
    } else if (dg_ == int(DG_IMAGE)) {
        SendImage();
        ShowCodes();
    } else if (dg_ == int(DG_AUDIO)) {
        // Audio shows a notice and leaves the code labels unchanged.
        ShowMessage(QStringLiteral("NOT SUPPORTED"));
    }
    // The state is refreshed after every send, including data groups that do nothing.
    lStateVal_->setText(QString::number(twain_.TWAINState()));
}
