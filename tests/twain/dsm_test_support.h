#pragma once
// What the source manager's tests share: a private source folder the manager
// searches while the object lives, the fake source modules built with the
// tests, and small identity helpers.
#include "common/test_support.h"
#include "twain/dsm/dsm_settings.h"
#include "twain/dsm/source_manager.h"
#include "twain/protocol/twain_constants.h"
#include "twain/protocol/twain_strings.h"

#include <QString>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dsmtest {

inline constexpr char kFakeScannerModule[] = VELTRANE_TEST_MODULE_FAKE_SCANNER;
inline constexpr char kFakeCamerasModule[] = VELTRANE_TEST_MODULE_FAKE_CAMERAS;
// The one source the fake scanner module offers.
inline constexpr char kFakeScannerName[] = "Fake Scanner";

// The only folder the manager looks for modules in while this object lives
// (so modules installed for real runs stay out of the tests).
class SourceFolder {
public:
    SourceFolder() {
        if (const char* old = std::getenv(dsm::kSourceFoldersVariable)) old_ = old;
        setenv(dsm::kSourceFoldersVariable, dir_.path().c_str(), 1);
    }
    ~SourceFolder() {
        if (old_)
            setenv(dsm::kSourceFoldersVariable, old_->c_str(), 1);
        else
            unsetenv(dsm::kSourceFoldersVariable);
    }
    SourceFolder(const SourceFolder&) = delete;
    SourceFolder& operator=(const SourceFolder&) = delete;

    // Copies a module into the folder under a name of the test's choice.
    void Add(const char* module, const std::string& name) const {
        std::filesystem::copy_file(module, dir_.path() / name);
    }
    QString Path(const std::string& name) const { return QString::fromStdString(dir_.file(name)); }
    const std::filesystem::path& Folder() const { return dir_.path(); }

private:
    testsupport::TempDir dir_;
    std::optional<std::string> old_;
};

// By value: the records are packed, and the test macros bind references.
inline TW_UINT32 Id(const TW_IDENTITY& id) { return id.Id; }

inline QString Name(const TW_IDENTITY& id) {
    const std::string_view name = FieldText(id.ProductName);
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

// An application identity as the kernel makes it before opening the manager
// (its Id is its window's until the manager gives it one).
inline TW_IDENTITY AppIdentity() {
    TW_IDENTITY id{};
    id.Id = 0x101;
    id.Version.MajorNum = 2;
    id.Version.MinorNum = 4;
    id.Version.Language = TWLG_ENGLISH;
    id.Version.Country = TWCY_UNITEDKINGDOM;
    id.ProtocolMajor = 1;
    id.ProtocolMinor = 9;
    id.SupportedGroups = DG_CONTROL | DG_IMAGE;
    SetFieldText(id.Manufacturer, "Veltrane");
    SetFieldText(id.ProductFamily, "Image Capture");
    SetFieldText(id.ProductName, "TWAIN Application");
    return id;
}

// The product names the manager lists to app (whose manager is open), in
// its order.
inline std::vector<QString> ListedNames(dsm::SourceManager& manager, TW_IDENTITY& app) {
    std::vector<QString> names;
    TW_IDENTITY id{};
    for (TW_UINT16 msg = MSG_GETFIRST; manager.Entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, msg, &id) == TWRC_SUCCESS;
         msg = MSG_GETNEXT)
        names.push_back(Name(id));
    return names;
}

// An application's manager, opened, that finds its sources in one module
// alone (copied into a private source folder under fileName).
struct ManagerWithModule {
    ManagerWithModule(const char* module, const std::string& fileName) {
        folder.Add(module, fileName);
        opened = manager.Entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent);
    }
    TW_UINT16 CloseManager() { return manager.Entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent); }

    SourceFolder folder;
    dsm::SourceManager manager;
    TW_IDENTITY app = AppIdentity();
    TW_UINT32 parent = 0;
    TW_UINT16 opened = TWRC_FAILURE;
};

}  // namespace dsmtest
