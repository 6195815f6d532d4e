#include "apps/pixwright/commands_file.h"

#include "apps/pixwright/command_runner.h"
#include "apps/pixwright/form_main.h"
#include "imaging/components/file_dialog.h"
#include "imaging/formats/image_file_mgr.h"
#include "platform/registry.h"
#include "platform/unique_section.h"

#include <QFileInfo>
#include <exception>
#include <memory>

namespace {

// scan.tif, page index 1 -> scan_2.tif: the page's own name for its window.
QString PageName(const QString& fileName, int32_t pageIndex) {
    const QString suffix = QFileInfo(fileName).suffix();
    const QString ext = suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix;
    return fileName.left(fileName.size() - ext.size()) + QStringLiteral("_") +
           QString::number(int64_t(pageIndex) + 1) + ext;
}

// The pages after the first, each into a window of its own.
void OpenFurtherPages(TFormMain& form, const QString& fileName) {
    const std::string name = fileName.toStdString();
    TzalImageFileMgr& mgr = ImageFileMgr();
    for (;;) {
        const int32_t before = mgr.ImageIndex();
        platform::UniqueSection page(mgr.LoadImageIndex(name, FF_DETECT, -1));
        // A reader that does not move on would open the same page forever.
        if (!page || mgr.ImageIndex() <= before) break;
        const QString pageName = PageName(fileName, mgr.ImageIndex());
        TFormChild* pageChild = form.CreateChild(fileName, 0, IF_NONE, 0);
        auto pageImage = std::make_unique<TzalImage>();
        pageImage->SetDibHandle(page.Release());
        if (TzalImageInfo* info = mgr.ImageInfo()) pageImage->ImageInfo()->Assign(*info);
        pageImage->ImageInfo()->SetFileName(pageName.toStdString());
        pageChild->SetImage(std::move(pageImage));
        pageChild->setWindowTitle(pageName);
    }
}

}  // namespace

namespace commands {

TFileCommandState StartFileCommands() {
    TFileCommandState state;
    try {
        platform::TRegistryIniFile ini(QString::fromLatin1(kPixwrightKey), platform::HKEY_LOCAL_MACHINE);
        state.path = ini.ReadString(QString(), QStringLiteral("Path"), QString());
        state.openFilterIndex = ini.ReadInteger(QString(), QStringLiteral("rFilter"), 0);
    } catch (const std::exception&) {
    }
    auto formats = ImageFileMgr().SupportedFormats();
    formats.Exclude(FF_ICO);
    ImageFileMgr().SetSupportedFormats(formats);
    state.openFilter = QString::fromStdString(ImageFileMgr().GetReadFilter());
    return state;
}

void OpenItemClick(TFormMain& form, QAction&) {
    TFileCommandState& state = form.FileState();
    TOpenDialog dialog(&form);
    dialog.SetFilter(state.openFilter);
    dialog.SetFilterIndex(state.openFilterIndex);
    dialog.SetInitialDir(state.path);
    if (!dialog.Execute()) return;
    state.path = QFileInfo(dialog.FileName()).absolutePath();
    state.openFilterIndex = dialog.FilterIndex();
    try {
        platform::TRegistryIniFile ini(QString::fromLatin1(kPixwrightKey), platform::HKEY_LOCAL_MACHINE);
        ini.WriteString(QString(), QStringLiteral("Path"), state.path);
        ini.WriteInteger(QString(), QStringLiteral("rFilter"), state.openFilterIndex);
    } catch (const std::exception&) {
    }
    OpenImageFile(form, dialog.FileName());
}

void ExitItemClick(TFormMain& form, QAction&) { form.close(); }

void AssociatefileItemClick(TFormMain&, QAction&) {}

void OpenImageFile(TFormMain& form, const QString& fileName) {
    const int64_t start = CounterNs();
    RunCommand(
        [&] {
            auto image = std::make_unique<TzalImage>();
            image->FileOpen(fileName.toStdString());
            if (image->Empty()) return;
            TFormChild* child = form.CreateChild(fileName, 0, IF_NONE, 0);
            child->SetImage(std::move(image));
            child->setWindowTitle(fileName);
            if (ImageFileMgr().IsMultiImage()) OpenFurtherPages(form, fileName);
        },
        form.ShowMessage);
    form.ShowElapsedTime(CounterNs(), start);
    const TzalErrorCode error = ImageFileMgr().Error();
    if (error != EC_OK && form.ShowMessage)
        form.ShowMessage(QStringLiteral("Error reading image: ") + QString::fromStdString(ErrorMessages[error]));
}

}  // namespace commands
