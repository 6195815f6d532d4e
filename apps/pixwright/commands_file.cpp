#include "apps/pixwright/commands_file.h"

#include "apps/pixwright/command_runner.h"
#include "apps/pixwright/form_browse.h"
#include "apps/pixwright/form_file_compress.h"
#include "apps/pixwright/command_context.h"
#include "apps/pixwright/form_print_preview.h"
#include "apps/pixwright/save_choices.h"
#include "apps/pixwright/save_types.h"
#include "imaging/components/file_dialog.h"
#include "imaging/components/printer.h"
#include "imaging/components/thumb_view.h"
#include "imaging/components/save_dialog.h"
#include "imaging/formats/image_file_mgr.h"
#include "platform/registry.h"
#include "platform/unique_section.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QPushButton>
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
void OpenFurtherPages(TCommandContext& form, const QString& fileName) {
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
        pageChild->MarkUnchanged();
        pageChild->setWindowTitle(pageName);
    }
}

// Store errors are ignored: a lost folder must not stop a save or an open.
void StoreFolderAndFilter(const QString& path, const char* filterValue, int filterIndex) {
    try {
        platform::TRegistryIniFile ini(QString::fromLatin1(kPixwrightKey), platform::HKEY_LOCAL_MACHINE);
        ini.WriteString(QString(), QStringLiteral("Path"), path);
        ini.WriteInteger(QString(), QString::fromLatin1(filterValue), filterIndex);
    } catch (const std::exception&) {
    }
}

void ShowWriteError(TCommandContext& form) {
    const TzalErrorCode error = ImageFileMgr().Error();
    if (error != EC_OK)
        form.ShowMessage(QStringLiteral("Error writing image: ") + QString::fromStdString(ImageFileMgr().ErrorText()));
}

// The save options dialog for format, started from the options in hand;
// OK keeps its choice for the save or append that runs next.
void ChooseSaveOptions(TCommandContext& form, QWidget* over, TzalImage* image, TzalFileFormat format) {
    TFileCommandState& state = form.FileState();
    TFormFileCompress dialog(over ? over : form.Window());
    dialog.SetCompression(state.saveCompression);
    dialog.SetInterlaced(state.saveInterlaced);
    dialog.SetQuality(state.saveQuality);
    dialog.SetFileFormat(image, format);
    if (dialog.exec() != QDialog::Accepted) return;
    state.saveCompression = dialog.Compression();
    state.saveInterlaced = dialog.Interlaced();
    state.saveQuality = dialog.Quality();
}

// The save and append dialogs share the options button and its hint.
void PrepareOptionButton(TzalSaveDialog& dialog) {
    dialog.SetOptionEnabled(true);
    dialog.OptionButton()->setToolTip(QStringLiteral("Option"));
}

// The type chosen decides the extension and whether there are options.
void SaveTypeChange(TzalSaveDialog& dialog, TzalImage& image) {
    TzalFileFormat format = SaveTypeFormat(dialog.Filter(), dialog.FilterIndex());
    // An index outside the list (none stored yet) starts the dialog on its first type.
    if (format == FF_UNKNOWN) format = SaveTypeFormat(dialog.Filter(), 1);
    const TSaveType type = SaveTypeOf(format, image.ImageFormat());
    dialog.SetDefaultExt(type.extension);
    dialog.SetOptionEnabled(type.hasOptions);
}

// Writes the image in format, timed, under the hourglass, with the options
// in hand where format can write them for this picture and the format's
// own where it cannot. True when the file was written.
template <typename Write>
bool WriteImage(TCommandContext& form, TzalImage& image, TzalFileFormat format, Write write) {
    const TFileCommandState& state = form.FileState();
    const TSaveOptions options =
        SaveOptionsFor(format, image.ImageFormat(), {state.saveCompression, state.saveQuality, state.saveInterlaced});
    const int64_t start = CounterNs();
    const bool ran = RunCommand(
        [&] {
            // How a picture is written is no change of the picture.
            const bool modified = image.Modified();
            image.SetCompression(options.compression);
            image.SetInterlaced(options.interlaced);
            image.SetQuality(options.quality);
            if (!modified) image.SetModified(false);
            write();
        },
        form.ShowMessage);
    form.ShowElapsedTime(CounterNs(), start);
    return ran && ImageFileMgr().Error() == EC_OK;
}

void TakeSaveOptionsOf(TFileCommandState& state, TzalImage& image) {
    state.saveCompression = image.Compression();
    state.saveQuality = image.Quality();
    state.saveInterlaced = image.Interlaced();
}

// Every image window becomes a page of printer (a copy of its image); other
// windows, such as the browse window, print nothing.
void AddWindowPages(TCommandContext& form, TzalPrinter& printer) {
    for (QMdiSubWindow* window : form.MdiArea()->subWindowList()) {
        auto* child = qobject_cast<TFormChild*>(window);
        if (!child) continue;
        printer.GetPage(printer.NewPage())->Assign(child->Image());
    }
}

int ImageWindowCount(TCommandContext& form) {
    int count = 0;
    for (QMdiSubWindow* window : form.MdiArea()->subWindowList()) count += qobject_cast<TFormChild*>(window) != nullptr;
    return count;
}

}  // namespace

namespace commands {

void NewItemClick(TCommandContext& form, QAction&) {
    const int64_t start = CounterNs();
    TFormChild* child = form.CreateChild(QStringLiteral("New_"), 512, IF_GREY8, 512);
    // A grey picture needs the grey ramp: with an all-black table nothing
    // drawn, inverted or filtered into it would ever show. Its pixels stay
    // 0, so it still starts black, and untouched it has nothing to save.
    child->Image()->CreateGreyPalette();
    child->MarkUnchanged();
    TzalImageInfo* info = child->Image()->ImageInfo();
    info->SetArtist("Veltrane");
    info->SetSoftware("Pictorion for Delphi");
    info->SetVersion(1);
    info->SetDescription("Pictorion for Delphi");
    form.ShowElapsedTime(CounterNs(), start);
    form.UpdateMenus();
}

void SaveItemClick(TCommandContext& form, QAction&) {
    if (TFormChild* child = form.ActiveImageChild()) SaveImageWindow(form, *child);
}

bool SaveImageWindow(TCommandContext& form, TFormChild& child) {
    TzalImage& image = *child.Image();
    TFileCommandState& state = form.FileState();
    TzalSaveDialog dialog(form.Window());
    dialog.SetTitle(QStringLiteral("Save Image"));
    dialog.SetOptions(ofOverwritePrompt | ofHideReadOnly | ofPathMustExist | ofEnableSizing);
    dialog.SetFilter(state.saveFilter);
    // Until a type has been chosen once, the picture's own format is offered.
    dialog.SetFilterIndex(state.saveFilterIndex > 0
                              ? state.saveFilterIndex
                              : SaveTypeIndexOf(state.saveFilter, WrittenFormatOf(state.saveFilter, child.windowTitle())));
    dialog.SetInitialDir(state.path);
    PrepareOptionButton(dialog);
    state.saveFileName = WithoutExtension(child.windowTitle());
    dialog.SetFileName(state.saveFileName);
    dialog.OnTypeChange = [&](TOpenDialog*) { SaveTypeChange(dialog, image); };
    dialog.OnOptionClick = [&](TOpenDialog*) {
        SaveTypeChange(dialog, image);
        const TzalFileFormat format =
            TzalImageFileMgr::GetFormatFromName(("." + dialog.DefaultExt()).toStdString());
        ChooseSaveOptions(form, dialog.Dialog(), &image, format);
    };
    SaveTypeChange(dialog, image);
    TakeSaveOptionsOf(state, image);
    if (!dialog.Execute()) return false;

    const QString chosen = dialog.FileName();
    state.saveFileName = chosen;
    state.path = QFileInfo(chosen).absolutePath();
    state.saveFilterIndex = dialog.FilterIndex();
    StoreFolderAndFilter(state.path, "wFilter", state.saveFilterIndex);

    const QString fileName = SaveFileName(chosen, dialog.Filter(), dialog.DefaultExt());
    // The dialog asked about the name as typed; the file written may be another.
    if (fileName != chosen && QFileInfo::exists(fileName) &&
        !form.Confirm(QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(fileName)))
        return false;
    const TzalFileFormat format = TzalImageFileMgr::GetFormatFromName(fileName.toStdString());
    const bool written = WriteImage(form, image, format, [&] { image.FileSave(fileName.toStdString()); });
    ShowWriteError(form);
    // A window named after a file that was never written would pass that
    // file off as its picture: a failed save keeps the old name.
    if (!written) return false;
    child.setWindowTitle(fileName);
    child.MarkUnchanged();
    return true;
}

bool MayCloseImageWindow(TCommandContext& form, TFormChild& child) {
    if (!child.HoldsUnsavedWork()) return true;
    // The window asked about is the one in front.
    if (QMdiArea* area = child.mdiArea()) area->setActiveSubWindow(&child);
    switch (form.AskYesNoCancel(QStringLiteral("Save changes to %1?").arg(child.windowTitle()))) {
    case TAnswer::Yes: return SaveImageWindow(form, child);
    case TAnswer::No: return true;
    case TAnswer::Cancel: return false;
    }
    return false;
}

void AppendItemClick(TCommandContext& form, QAction&) {
    TFormChild* child = form.ActiveImageChild();
    if (!child) return;
    TzalImage& image = *child->Image();
    TFileCommandState& state = form.FileState();
    TzalSaveDialog dialog(form.Window());
    dialog.SetTitle(QStringLiteral("Append image"));
    dialog.SetDefaultExt(QStringLiteral("tif"));
    dialog.SetFilter(QStringLiteral("TIFF (*.tif)|*.tif"));
    dialog.SetOptions(ofHideReadOnly | ofFileMustExist | ofEnableSizing);
    dialog.SetInitialDir(state.appendDir);
    PrepareOptionButton(dialog);
    dialog.SetFileName(WithoutExtension(state.saveFileName));
    // Pages are only ever appended to TIFF files.
    dialog.OnOptionClick = [&](TOpenDialog*) { ChooseSaveOptions(form, dialog.Dialog(), &image, FF_TIFF); };
    TakeSaveOptionsOf(state, image);
    if (!dialog.Execute()) return;

    state.appendDir = QFileInfo(dialog.FileName()).absolutePath();
    const QString fileName = ReplaceExtension(dialog.FileName(), dialog.DefaultExt());
    WriteImage(form, image, FF_TIFF, [&] { image.FileAppend(fileName.toStdString()); });
    ShowWriteError(form);
}

TFileCommandState StartFileCommands() {
    TFileCommandState state;
    try {
        platform::TRegistryIniFile ini(QString::fromLatin1(kPixwrightKey), platform::HKEY_LOCAL_MACHINE);
        state.path = ini.ReadString(QString(), QStringLiteral("Path"), QString());
        state.openFilterIndex = ini.ReadInteger(QString(), QStringLiteral("rFilter"), 0);
        state.saveFilterIndex = ini.ReadInteger(QString(), QStringLiteral("wFilter"), 0);
    } catch (const std::exception&) {
    }
    auto formats = ImageFileMgr().SupportedFormats();
    formats.Exclude(FF_ICO);
    ImageFileMgr().SetSupportedFormats(formats);
    state.openFilter = QString::fromStdString(ImageFileMgr().GetReadFilter());
    state.saveFilter = QString::fromStdString(ImageFileMgr().GetWriteFilter());
    return state;
}

void OpenItemClick(TCommandContext& form, QAction&) {
    TFileCommandState& state = form.FileState();
    TOpenDialog dialog(form.Window());
    dialog.SetFilter(state.openFilter);
    // Until a type has been chosen once, every picture the program reads shows.
    dialog.SetFilterIndex(state.openFilterIndex > 0
                              ? state.openFilterIndex
                              : FilterEntryIndex(state.openFilter, QString::fromStdString(FileFormatNames[FF_DETECT])));
    dialog.SetInitialDir(state.path);
    if (!dialog.Execute()) return;
    state.path = QFileInfo(dialog.FileName()).absolutePath();
    state.openFilterIndex = dialog.FilterIndex();
    StoreFolderAndFilter(state.path, "rFilter", state.openFilterIndex);
    OpenImageFile(form, dialog.FileName());
}

void BrowseItemClick(TCommandContext& form, QAction&) {
    TFormBrowse* browse = TFormBrowse::Instance();
    if (!browse) {
        browse = new TFormBrowse;
        browse->OnScanDone = [&form](TFormBrowse*, int64_t endNs, int64_t startNs) {
            form.ShowElapsedTime(endNs, startNs);
        };
        browse->ThumbView()->OnLoadImage = [&form](QObject*, const std::string& fileName) {
            form.OpenImageFile(QString::fromStdString(fileName));
        };
        // Inside the frame's area, so that its status line shows.
        browse->resize(browse->size().boundedTo(form.MdiArea()->viewport()->size()));
        form.MdiArea()->addSubWindow(browse);
        browse->move(0, 0);
        browse->setWindowIcon(form.Window()->windowIcon());
    }
    browse->show();
    form.MdiArea()->setActiveSubWindow(browse);
}

void PrintItemClick(TCommandContext& form, QAction&) {
    TzalPrinter printer;
    if (!form.RunPrintDialog(ImageWindowCount(form), printer)) return;
    printer.SetImageCenter(true);
    printer.SetImageFitToPage(true);
    AddWindowPages(form, printer);
    printer.Print();
}

void PrintPreviewItemClick(TCommandContext& form, QAction&) {
    TFormPrintPreview preview(form.Window());
    preview.ShowMessage = form.ShowMessage;
    TzalPrinter& printer = *preview.Printer();
    AddWindowPages(form, printer);
    printer.SetPageBorderColor(platform::RGB(0, 0, 128));
    printer.SetPageBorders({PB_TOP, PB_BOTTOM});
    printer.SetPageBorderWidth(3);
    printer.SetPageBorderOffset(0.1);
    preview.exec();
}

void PrinterSetupItemClick(TCommandContext& form, QAction&) { form.RunPrinterSetup(); }

void ExitItemClick(TCommandContext& form, QAction&) { form.Window()->close(); }

void AssociatefileItemClick(TCommandContext&, QAction&) {}

void OpenImageFile(TCommandContext& form, const QString& fileName) {
    const int64_t start = CounterNs();
    RunCommand(
        [&] {
            auto image = std::make_unique<TzalImage>();
            image->FileOpen(fileName.toStdString());
            if (image->Empty()) return;
            TFormChild* child = form.CreateChild(fileName, 0, IF_NONE, 0);
            child->SetImage(std::move(image));
            child->MarkUnchanged();
            child->setWindowTitle(fileName);
            if (ImageFileMgr().IsMultiImage()) OpenFurtherPages(form, fileName);
        },
        form.ShowMessage);
    form.ShowElapsedTime(CounterNs(), start);
    const TzalErrorCode error = ImageFileMgr().Error();
    if (error != EC_OK && form.ShowMessage)
        form.ShowMessage(QStringLiteral("Error reading image: ") + QString::fromStdString(ImageFileMgr().ErrorText()));
}

}  // namespace commands
