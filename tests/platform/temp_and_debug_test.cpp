/*
 * Tests two platform helpers. PrivateTempFolder makes a per-user folder with mode 0700 under
 * XDG_RUNTIME_DIR, or else under TMPDIR, and must pass over a name someone else has planted.
 * OutputDebugString's text reaches Qt's message handler only once the veltrane.debugoutput
 * category is turned on. EnvVar scopes each environment change so the tests leave the process as
 * they found it.
 */
#include "platform/debug_output.h"
#include "platform/temp_folder.h"

#include "common/test_support.h"

#include <QLoggingCategory>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

// Sets an environment variable for one scope.
class EnvVar {
public:
    // Saves any earlier value before overwriting it; a nullopt value unsets the variable.
    EnvVar(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    // Restores the saved value, or unsets the variable if it had none; nested guards therefore
    // undo in reverse order.
    ~EnvVar() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Keeps only the permission bits; lstat looks at a link itself, not its target, and a missing path
// gives 0, which matches no expected mode.
mode_t ModeOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

QStringList g_messages;
// Keeps only messages of the debug output category, so other Qt logging in the process cannot
// disturb the comparison.
void Capture(QtMsgType, const QMessageLogContext& context, const QString& text) {
    if (QLatin1String(context.category) == QLatin1String("veltrane.debugoutput")) g_messages << text;
}

}  // namespace

TEST(PrivateTempFolder, IsMadeOwnerOnlyUnderTheRuntimeOrTemporaryFolder) {
    testsupport::TempDir runtime, tmp;
    {
        EnvVar r("XDG_RUNTIME_DIR", runtime.path().string());
        const std::string folder = PrivateTempFolder();
        EXPECT_EQ(folder, runtime.file("Veltrane"));
        EXPECT_EQ(ModeOf(folder), 0700u);
    }
    // With the runtime folder unset, the name gains the effective user id, keeping users apart in
    // a shared temporary folder.
    EnvVar r("XDG_RUNTIME_DIR", std::nullopt);
    EnvVar t("TMPDIR", tmp.path().string());
    const std::string folder = PrivateTempFolder();
    EXPECT_EQ(folder, tmp.file("Veltrane-" + std::to_string(::geteuid())));
    EXPECT_EQ(ModeOf(folder), 0700u);
}

TEST(PrivateTempFolder, PassesOverAFolderOthersCouldUse) {
    testsupport::TempDir tmp, elsewhere;
    EnvVar r("XDG_RUNTIME_DIR", std::nullopt);
    EnvVar t("TMPDIR", tmp.path().string());
    const std::string expected = tmp.file("Veltrane-" + std::to_string(::geteuid()));
    // Planted as a link to a folder open to everybody.
    ::chmod(elsewhere.path().c_str(), 0777);
    ASSERT_EQ(::symlink(elsewhere.path().c_str(), expected.c_str()), 0);
    const std::string folder = PrivateTempFolder();
    EXPECT_NE(folder, expected);
    EXPECT_EQ(folder.rfind(tmp.path().string() + "/Veltrane-", 0), 0u) << folder;
    EXPECT_EQ(ModeOf(folder), 0700u);
    // A second call must return the replacement folder rather than make yet another.
    EXPECT_EQ(PrivateTempFolder(), folder) << "the fresh folder is kept";
}

TEST(DebugOutput, IsSilentUntilItsCategoryIsTurnedOn) {
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(Capture);
    OutputDebugString("silent");
    EXPECT_FALSE(DebugOutputCategory().isDebugEnabled());
    QLoggingCategory::setFilterRules("veltrane.debugoutput.debug=true");
    OutputDebugString("heard");
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
    EXPECT_EQ(g_messages, QStringList({"heard"}));
}
