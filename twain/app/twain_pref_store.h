#pragma once
// The scanning preferences the user stores under a name ("predefined
// settings") and the dialog's defaults, kept in the settings store below
// "\SOFTWARE\zalTwain\" of the machine root: every value is text, integers
// in decimal, Booleans "1" or "0", reals in the locale's decimal text.
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace platform {
class TRegistryIniFile;
}

namespace twain {

struct TwainPrefSetting {
    int xfer = 0;  // TWFX_ code
    bool disableAfterAcquire = true;
    bool showIndicators = true;
    std::optional<int> fileFormat;  // TWFF_ code; none when no format is chosen
    std::optional<int> unit;        // TWUN_ code
    double xRes = 300, yRes = 300;
    bool keepAspect = true;
    double left = 1, top = 1, right = 1, bottom = 1;
    int degree = 0;
    int rotate = 1;
    std::optional<int> pixelType;  // TWPT_ code
};

struct TwainPrefDefaults {
    int page = 0;
    QString source;
};

class TwainPrefStore {
public:
    static constexpr const char* kBaseKey = "\\SOFTWARE\\zalTwain\\";

    TwainPrefStore();
    ~TwainPrefStore();

    // Names of the stored settings (unsorted; the dialog sorts its list).
    QStringList PredefinedNames() const;
    bool PredefinedExists(const QString& name) const;
    void DeletePredefined(const QString& name);

    // Writes every value of the setting; an empty name stores nothing.
    void SavePredefined(const QString& name, const TwainPrefSetting& setting);
    // The stored setting, each missing value taken from current. A value
    // that does not convert keeps the current one too, so a setting written
    // under another locale still loads ("." and "," both read as the
    // decimal point). A name that is not stored gives current.
    TwainPrefSetting LoadPredefined(const QString& name, const TwainPrefSetting& current) const;

    TwainPrefDefaults LoadDefaults() const;
    // The page, the source, the setting chosen for the source (empty for
    // none) and, when settings exist, the list index of that setting (-1
    // for none).
    void SaveDefaults(const TwainPrefDefaults& defaults, const QString& predefined, int predefinedIndex);
    // The setting last chosen for a source ("" for none).
    QString PredefinedForSource(const QString& source) const;

private:
    std::unique_ptr<platform::TRegistryIniFile> ini_;
};

}  // namespace twain
