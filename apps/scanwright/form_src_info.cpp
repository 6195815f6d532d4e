/*
 * Builds the fixed-size "Data Source Info" dialog and fills it from a source's identity. For each
 * kRows entry, the constructor lays out a caption label and a value label, and gives the value
 * label the object name from the table. Value later finds a label by that name, and ShowSourceInfo
 * uses it to set every value. The names in kRows and in ShowSourceInfo must therefore stay the
 * same, or Value finds nothing.
 */
#include "apps/scanwright/form_src_info.h"

#include "imaging/components/controls/about_look.h"
#include "twain/app/twain_component.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {

using components::ArialPixels;

// The table order is the order of the rows from top to bottom. Each value string is an object
// name, not text shown to the user.
const struct {
    const char* caption;
    const char* value;
} kRows[] = {
    {"TWAIN Id:", "lValTWAINID"},           {"Version:", "lValVersion"},
    {"Language Code:", "lValLanguage"},     {"Country Code:", "lValCountry"},
    {"Information:", "lValInfo"},           {"Protocol:", "lValProtocol"},
    {"Groups:", "lValGroups"},              {"Manufacturer:", "lValManufacturer"},
    {"Product Family:", "lValProductFamily"}, {"Product Name:", "lValProductName"},
};

}  // namespace

TFormSrcInfo::TFormSrcInfo(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("FormSrcInfo"));
    setWindowTitle(QStringLiteral("Data Source Info"));
    setFont(ArialPixels(11));
    auto* group = new QGroupBox(QStringLiteral("Data Source Information"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    group->setFont(ArialPixels(12));
    group->setGeometry(8, 8, 345, 260);
    // Rows start 24 px down and step 24 px. The tenth row sits at 240 and, with its 16 px height,
    // ends at 256, inside the 260 px group box.
    int top = 24;
    for (const auto& row : kRows) {
        auto* caption = new QLabel(QString::fromLatin1(row.caption), group);
        caption->setGeometry(16, top, 100, 16);
        auto* value = new QLabel(group);
        value->setObjectName(QString::fromLatin1(row.value));
        value->setGeometry(120, top, 217, 16);
        // Makes the value selectable with the mouse, so the user can copy it.
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        top += 24;
    }
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    ok->setGeometry(143, 276, 75, 25);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    setFixedSize(361, 311);
    // Centres the dialog on the primary screen. With no screen, the dialog keeps its default
    // position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QLabel* TFormSrcInfo::Value(const char* objectName) const {
    // findChild searches all descendants, so it finds labels that sit inside the group box. A name
    // that is not in kRows yields null.
    return findChild<QLabel*>(QString::fromLatin1(objectName));
}

// Each set bit among the lowest three appends a name followed by ", ". chop(2) then removes the
// last separator: groups = 3 gives "DG_CONTROL, DG_IMAGE". With no bit set, the text stays empty.
// Higher bits are ignored.
QString SupportedGroupsText(uint32_t groups) {
    QString text;
    if (groups & 1) text += QStringLiteral("DG_CONTROL, ");
    if (groups & 2) text += QStringLiteral("DG_IMAGE, ");
    if (groups & 4) text += QStringLiteral("DG_AUDIO, ");
    text.chop(2);
    return text;
}

void ShowSourceInfo(TFormSrcInfo& form, const TTwnSourceInfo* info) {
    if (!info) return;
    // Shows the id as eight upper-case hex digits padded with zeros, so 0x1A2 becomes "000001A2".
    form.Value("lValTWAINID")->setText(QStringLiteral("%1").arg(info->Id(), 8, 16, QLatin1Char('0')).toUpper());
    form.Value("lValVersion")->setText(info->Version());
    form.Value("lValLanguage")->setText(QString::number(info->Language()));
    form.Value("lValCountry")->setText(QString::number(info->Country()));
    form.Value("lValInfo")->setText(info->VersionInfo());
    form.Value("lValProtocol")->setText(info->Protocol());
    form.Value("lValGroups")->setText(SupportedGroupsText(info->SupportedGroups()));
    form.Value("lValManufacturer")->setText(info->Manufacturer());
    form.Value("lValProductFamily")->setText(info->ProductFamily());
    form.Value("lValProductName")->setText(info->ProductName());
}
