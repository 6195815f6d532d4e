/*
 * Connects the TWAIN scanning component and the Still Image launch to the main window through the
 * command context. StartScanning creates both components, stores them in form.Scanning(), and
 * routes each image the source hands over to zalTWAINImageReady, which opens it in a new window.
 * The menu handlers and the launch handler reach the components through form.Scanning() without
 * checking them, so StartScanning must have run before any of them.
 */
#include "apps/pixwright/commands_acquire.h"

#include "apps/pixwright/command_context.h"
#include "twain/app/still_image_launch.h"
#include "twain/app/twain_component.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <memory>

TScanning::TScanning() = default;
TScanning::~TScanning() = default;

namespace {

// Sets fixed settings on every new component. Files is the transfer mechanism, so images normally
// arrive as a file path rather than a handle.
void ConfigureTwain(TzalTWAIN& twain) {
    twain.SetCountry(TzalCountry::UNITEDKINGDOM);
    twain.SetDIBHandleType(THDT_DIBSEC);
    twain.SetFilename(QStringLiteral("c:\\image.bmp"));
    twain.SetLogFilename(QStringLiteral("C:\\APPTWN.LOG"));
    twain.SetManufacturer(QStringLiteral("Veltrane"));
    twain.SetProductFamily(QStringLiteral("Image Capture"));
    twain.SetProductName(QStringLiteral("TWAIN Application"));
    twain.SetReturnHandle(false);
    twain.SetXferMech(TWFX_FILES);
    twain.SetMessageLevel(ML_NONE);
}

}  // namespace

namespace commands {

void StartScanning(TCommandContext& form, const QStringList& arguments) {
    TScanning& scanning = form.Scanning();
    // The callback below captures form by reference, so the context must outlive this component.
    scanning.twain = std::make_unique<TzalTWAIN>(form.Window());
    ConfigureTwain(*scanning.twain);
    scanning.twain->OnImageReady = [&form](TzalTWAINIntf&, void*, platform::BITMAPINFO* info,
                                           platform::HBITMAP handle, platform::HGLOBAL, const QString& file) {
        zalTWAINImageReady(form, handle, info, file);
    };
    scanning.sti = std::make_unique<TzalSTI>(arguments, form.Window());
    scanning.sti->RegisterLaunchApp(QStringLiteral("Pictorion for Delphi"), QCoreApplication::applicationFilePath());
    QString device;
    // GetLaunchInfo fills device only when the arguments show that a device started the program.
    // It stays empty on a normal start, and then nothing is queued.
    scanning.sti->GetLaunchInfo(device);
    // The acquisition waits for the event loop: the window must be up first.
    if (!device.isEmpty())
        QMetaObject::invokeMethod(
            form.Window(), [&form] { RunCommand([&form] { WMStillImageLaunch(form); }, form.ShowMessage); },
            Qt::QueuedConnection);
}

void AcquireItemClick(TCommandContext& form, QAction&) {
    TzalTWAIN& twain = *form.Scanning().twain;
    if (twain.ConfirmDefaultSource()) twain.Acquire(QString());
}

void SourceItemClick(TCommandContext& form, QAction&) { form.Scanning().twain->SelectSource(); }

void WMStillImageLaunch(TCommandContext& form) {
    TScanning& scanning = form.Scanning();
    scanning.twain->Acquire(scanning.sti->ActualDeviceName());
}

void zalTWAINImageReady(TCommandContext& form, platform::HBITMAP handle, const platform::BITMAPINFO* info,
                        const QString& filePath) {
    // The source leaves its file where it wrote it; only a regular file is read.
    const bool file = !filePath.isEmpty() && QFileInfo(filePath).isFile();
    if (handle || file) {
        // The window is made before the image so that the image can take its title as its name.
        TFormChild* child = form.CreateChild(QStringLiteral("TWAIN_"), 0, IF_NONE, 0);
        auto image = std::make_unique<TzalImage>();
        if (handle) {
            image->SetDibHandle(handle);
            if (info) {
                // The header's pixels-per-meter values are passed on as they stand. Without info
                // the image keeps its default resolution.
                image->SetXResolution(info->bmiHeader.biXPelsPerMeter);
                image->SetYResolution(info->bmiHeader.biYPelsPerMeter);
            }
        } else {
            // A file that cannot be read leaves the window empty, unannounced.
            image->FileOpen(filePath.toStdString());
        }
        // The image is named after its new window, not after the source's file path.
        image->ImageInfo()->SetFileName(child->windowTitle().toStdString());
        child->SetImage(std::move(image));
    }
    // This runs even when neither a handle nor a file arrived, so the menus always reflect the
    // current windows.
    form.UpdateMenus();
}

}  // namespace commands
