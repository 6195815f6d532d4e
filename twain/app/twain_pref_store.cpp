/*
 * Reads and writes named scan settings and dialog defaults through a settings file object rooted
 * at the machine key. Each named setting is a subsection of "Defines". A "Sources" section maps
 * each source name to the setting last chosen for it, and "Default" holds the page and source.
 * Reals pass through WriteReal and ReadReal, and optional codes through ReadCode, so loading
 * tolerates missing or unconvertible values by keeping the caller's current ones.
 */
#include "twain/app/twain_pref_store.h"

#include "platform/registry.h"
#include "twain/app/negotiate_grid.h"

#include <QLocale>
#include <cmath>

namespace twain {

namespace {

const QString kDefines = QStringLiteral("Defines");

QString DefineSection(const QString& name) { return kDefines + "\\" + name; }

// Reads a stored integer; text that is no integer keeps def.
int ReadInt(const platform::TRegistryIniFile& ini, const QString& section, const char* ident, int def) {
    return ini.ReadInteger(section, QString::fromLatin1(ident), def);
}

std::optional<int> ReadCode(const platform::TRegistryIniFile& ini, const QString& section, const char* ident,
                            std::optional<int> def) {
    // When def is empty, -1 stands for no value. For example, a missing or negative stored code
    // with no default gives none, and a stored 5 gives 5.
    int code = ReadInt(ini, section, ident, def.value_or(-1));
    return code < 0 ? def : std::optional<int>(code);
}

double ReadReal(const platform::TRegistryIniFile& ini, const QString& section, const char* ident, double def) {
    QString text = ini.ReadString(section, QString::fromLatin1(ident), QString());
    // A missing value reads as empty text and keeps def; text TextToReal cannot convert also keeps
    // def.
    if (text.isEmpty())
        return def;
    std::optional<double> value = negotiate::TextToReal(text);
    return value ? *value : def;
}

void WriteReal(platform::TRegistryIniFile& ini, const QString& section, const char* ident, double value) {
    // Written in the current locale with up to 15 significant digits, so 1.5 becomes "1,5" where
    // the decimal separator is a comma.
    ini.WriteString(section, QString::fromLatin1(ident), QLocale().toString(value, 'g', 15));
}

}  // namespace

TwainPrefStore::TwainPrefStore()
    : ini_(std::make_unique<platform::TRegistryIniFile>(QString::fromLatin1(kBaseKey),
                                                         platform::HKEY_LOCAL_MACHINE)) {}

// Defined here, where TRegistryIniFile is a complete type, because the unique_ptr member must
// delete it.
TwainPrefStore::~TwainPrefStore() = default;

QStringList TwainPrefStore::PredefinedNames() const {
    return ini_->SectionExists(kDefines) ? ini_->ReadSubSections(kDefines) : QStringList();
}

bool TwainPrefStore::PredefinedExists(const QString& name) const {
    // An empty name is refused, so the lookup never asks for "Defines\" with nothing after it.
    return !name.isEmpty() && ini_->SectionExists(DefineSection(name));
}

void TwainPrefStore::DeletePredefined(const QString& name) {
    if (!name.isEmpty())
        ini_->EraseSection(DefineSection(name));
}

void TwainPrefStore::SavePredefined(const QString& name, const TwainPrefSetting& s) {
    if (name.isEmpty())
        return;
    const QString section = DefineSection(name);
    platform::TRegistryIniFile& ini = *ini_;
    ini.WriteInteger(section, "Xfer", s.xfer);
    ini.WriteBool(section, "DAA", s.disableAfterAcquire);
    ini.WriteBool(section, "SSI", s.showIndicators);
    // Unset optional values are skipped, and the section is not erased first. Any Format, Unit or
    // PixelType stored earlier under the same name therefore stays and is loaded again.
    if (s.fileFormat)
        ini.WriteInteger(section, "Format", *s.fileFormat);
    if (s.unit)
        ini.WriteInteger(section, "Unit", *s.unit);
    WriteReal(ini, section, "xRes", s.xRes);
    WriteReal(ini, section, "yRes", s.yRes);
    ini.WriteBool(section, "Aspect", s.keepAspect);
    WriteReal(ini, section, "Left", s.left);
    WriteReal(ini, section, "Top", s.top);
    WriteReal(ini, section, "Right", s.right);
    WriteReal(ini, section, "Bottom", s.bottom);
    ini.WriteInteger(section, "Degree", s.degree);
    ini.WriteInteger(section, "Rotate", s.rotate);
    if (s.pixelType)
        ini.WriteInteger(section, "PixelType", *s.pixelType);
}

TwainPrefSetting TwainPrefStore::LoadPredefined(const QString& name, const TwainPrefSetting& current) const {
    if (!PredefinedExists(name))
        return current;
    const QString section = DefineSection(name);
    const platform::TRegistryIniFile& ini = *ini_;
    TwainPrefSetting s = current;
    s.xfer = ReadInt(ini, section, "Xfer", current.xfer);
    // The three Booleans fall back to true, not to current, when their value is missing.
    s.disableAfterAcquire = ini.ReadBool(section, "DAA", true);
    s.showIndicators = ini.ReadBool(section, "SSI", true);
    s.fileFormat = ReadCode(ini, section, "Format", current.fileFormat);
    s.unit = ReadCode(ini, section, "Unit", current.unit);
    s.xRes = ReadReal(ini, section, "xRes", current.xRes);
    s.yRes = ReadReal(ini, section, "yRes", current.yRes);
    s.keepAspect = ini.ReadBool(section, "Aspect", true);
    s.left = ReadReal(ini, section, "Left", current.left);
    s.top = ReadReal(ini, section, "Top", current.top);
    s.right = ReadReal(ini, section, "Right", current.right);
    s.bottom = ReadReal(ini, section, "Bottom", current.bottom);
    s.degree = ReadInt(ini, section, "Degree", current.degree);
    s.rotate = ReadInt(ini, section, "Rotate", current.rotate);
    s.pixelType = ReadCode(ini, section, "PixelType", current.pixelType);
    return s;
}

TwainPrefDefaults TwainPrefStore::LoadDefaults() const {
    TwainPrefDefaults d;
    d.page = ini_->ReadInteger("Default", "Page", 0);
    d.source = ini_->ReadString("Default", "Source", QString());
    return d;
}

void TwainPrefStore::SaveDefaults(const TwainPrefDefaults& d, const QString& predefined, int predefinedIndex) {
    ini_->WriteInteger("Default", "Page", d.page);
    ini_->WriteString("Default", "Source", d.source);
    // Links the source to its chosen setting only when a source is named.
    if (!d.source.isEmpty())
        ini_->WriteString("Sources", d.source, predefined);
    // Reads the store again; when there are no named settings, the index is not written.
    if (!PredefinedNames().isEmpty())
        ini_->WriteInteger(kDefines, "Item", predefinedIndex);
}

QString TwainPrefStore::PredefinedForSource(const QString& source) const {
    // An empty source reads nothing and gives empty text.
    return source.isEmpty() ? QString() : ini_->ReadString("Sources", source, QString());
}

}  // namespace twain
