// The form's handlers of the component's events: each arriving image, the
// question between images, the memory buffer size, device events, failures
// and the source's own closing.
#include "apps/scanwright/device_event_text.h"
#include "apps/scanwright/form_twain.h"
#include "apps/scanwright/jpeg_file.h"
#include "apps/scanwright/mem_xfer_size.h"
#include "apps/scanwright/picture_view.h"
#include "imaging/model/image.h"
#include "twain/app/condition_words.h"
#include "twain/app/twain_component.h"
#include "twain/protocol/twain_strings.h"

#include <QFileInfo>
#include <QThread>

// Each event is forwarded through Run, and [&] captures are enough because Run executes the
// command before the component's call returns. The out-parameters (doOpen, count, skip, size) are
// written through their references, so the component reads the form's answer.
void TFormTWAIN::BindEvents() {
    TzalTWAIN& c = *zalTWAIN_;
    // Handlers run inside the component's calls: nothing they throw may
    // leave through it.
    c.OnCloseSource = [this](TzalTWAINKernel&) { Run([this] { zalTWAINCloseSource(); }); };
    // The last value is named cc because c already names the component here.
    c.OnDeviceEvent = [this](TzalTWAINIntf&, TTwnDeviceEvent event, const QString& device, const TTwnValue& a,
                             const TTwnValue& b, const TTwnValue& cc) {
        Run([&] { zalTWAINDeviceEvent(event, device, a, b, cc); });
    };
    c.OnDeviceNotReady = [this](TzalTWAIN&, bool& doOpen) { Run([&] { zalTWAINDeviceNotReady(doOpen); }); };
    c.OnDisableMenus = [this](TzalTWAINKernel&) { Run([this] { zalTWAINDisableMenus(); }); };
    c.OnEnableMenus = [this](TzalTWAINKernel&) { Run([this] { zalTWAINEnableMenus(); }); };
    c.OnFailure = [this](TzalTWAINKernel&, int dg, TW_UINT16 dat, TW_UINT16 cap, TW_UINT16 msg, TW_UINT16 error,
                         TW_UINT16 status) { Run([&] { zalTWAINFailure(dg, dat, cap, msg, error, status); }); };
    c.OnImageReady = [this](TzalTWAINIntf&, void* bits, platform::BITMAPINFO* info, platform::HBITMAP section,
                            platform::HGLOBAL block, const QString& path) {
        Run([&] { zalTWAINImageReady(bits, info, section, block, path); });
    };
    c.OnMemXferSize = [this](TzalTWAINIntf&, int minSize, int maxSize, int& size, platform::BITMAPINFO* info) {
        Run([&] { zalTWAINMemXferSize(minSize, maxSize, size, info); });
    };
    c.OnNegotiation = [this](TzalTWAIN&) { Run([this] { zalTWAINNegotiation(); }); };
    c.OnXferNext = [this](TzalTWAINIntf&, int& count, bool& skip) { Run([&] { zalTWAINXferNext(count, skip); }); };
    c.OnXferReady = [this](TzalTWAINKernel&) { Run([this] { zalTWAINXferReady(); }); };
}

// Three cases, checked in order: a memory handle (a section, a global block, or both), a file
// path, or nothing at all.
void TFormTWAIN::zalTWAINImageReady(void* /*bits*/, platform::BITMAPINFO* /*info*/, platform::HBITMAP section,
                                    platform::HGLOBAL block, const QString& filePath) {
    if (section != platform::kNullBitmap || block) {
        // The block is freed at once; only the section becomes the picture. A block alone
        // therefore leaves the previous picture on screen, although the status still reports a
        // received image.
        if (block) platform::GlobalFree(block);
        if (section != platform::kNullBitmap) {
            auto picture = std::make_unique<TzalImage>();
            picture->AttachDIB(section);
            image1_->SetPicture(std::move(picture));
        }
        ShowStatus(QStringLiteral("Image was received in a memory Handle"));
    } else if (!filePath.isEmpty()) {
        ShowStatus(QStringLiteral("Image was received in file: ") + filePath);
        ShowFilePicture(filePath);
    } else {
        // Nothing came: the status must not go on telling of the last success.
        ShowStatus(NoImageText(zalTWAIN_->LastImageOutcome()));
    }
    // Runs in every case, because a new picture may have a different size from the last one.
    LayoutImage();
    update();
}

// A cancelled or unreadable image is reported by its end state alone. Any other end reports the
// source's condition code.
QString TFormTWAIN::NoImageText(const TTwnImageOutcome& outcome) const {
    switch (outcome.end) {
    case TTwnImageEnd::Cancelled: return QStringLiteral("The scan was cancelled.");
    case TTwnImageEnd::Unreadable: return QStringLiteral("No image was received: the image could not be read.");
    default:
        // TWCC_SUCCESS means the source gave no reason, so the text stops after the plain
        // statement.
        if (outcome.conditionCode == TWCC_SUCCESS) return QStringLiteral("No image was received.");
        return QStringLiteral("No image was received: ") +
               twain::ConditionText(zalTWAIN_->Log(), outcome.conditionCode, outcome.feederEmpty, outcome.reason);
    }
}

void TFormTWAIN::ShowFilePicture(const QString& filePath) {
    if (!QFileInfo(filePath).isFile()) return;
    // Lower-cased so that ".BMP" and ".JPG" match too. Any other extension leaves the previous
    // picture in place, while the status still names the file.
    const QString name = filePath.toLower();
    // A file that cannot be read leaves the previous picture.
    if (name.endsWith(QStringLiteral(".bmp"))) {
        auto picture = std::make_unique<TzalImage>();
        picture->FileOpen(filePath.toStdString());
        // The old picture is replaced only when the file opened without error and gave a non-empty
        // image.
        if (picture->Error() == EC_OK && !picture->Empty()) image1_->SetPicture(std::move(picture));
    } else if (name.endsWith(QStringLiteral(".jpg"))) {
        if (auto picture = scanwright::LoadJpegFile(filePath)) image1_->SetPicture(std::move(picture));
    }
}

void TFormTWAIN::zalTWAINXferReady() {
    // Asked as an application would before the transfer; nothing shows it.
    zalTWAIN_->GetImageInfo();
}

// A numImages of 0 means no images follow, and then nothing is asked. Abort ends the batch by
// setting 0. No keeps the count and sets skipNext. Yes changes neither.
void TFormTWAIN::zalTWAINXferNext(int& numImages, bool& skipNext) {
    if (numImages != 0) {
        // A source that cannot count its pages (a feeder) says -1.
        const QString count = numImages < 0 ? QStringLiteral("not known") : QString::number(numImages);
        const QMessageBox::StandardButton answer =
            Confirm(QStringLiteral("Number of images: %1\nGet next image ?").arg(count),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Abort);
        if (answer == QMessageBox::Abort)
            numImages = 0;
        else if (answer == QMessageBox::No)
            skipNext = true;
    }
    // Every further image gets a file of its own, also when the source
    // cannot say how many follow: the next image must not overwrite this one.
    if (IsFileTransfer(zalTWAIN_->XferMech()) && numImages != 0)
        zalTWAIN_->SetFilename(transferFiles_.Next(zalTWAIN_->Filename()));
}

void TFormTWAIN::zalTWAINMemXferSize(int minSize, int maxSize, int& bufSize, platform::BITMAPINFO* info) {
    // Without a header, bufSize keeps the value the component passed in.
    if (!info) return;
    const platform::BITMAPINFOHEADER& h = info->bmiHeader;
    bufSize = scanwright::MemXferBufferSize(h.biWidth, h.biBitCount, h.biHeight, minSize, maxSize);
}

void TFormTWAIN::zalTWAINDeviceEvent(TTwnDeviceEvent event, const QString& deviceName, const TTwnValue& a,
                                     const TTwnValue& b, const TTwnValue& c) {
    // The lambda is handed to the text builder, which can query CAP_DEVICEONLINE when it needs to.
    // It gives nullopt when the read fails or yields no container.
    auto readOnline = [this]() -> std::optional<bool> {
        TTwnContainer* online = nullptr;
        if (zalTWAIN_->GetCapability(CAP_DEVICEONLINE, MSG_GET, online) != TWRC_SUCCESS || !online)
            return std::nullopt;
        return online->CurrentValue().ToBool();
    };
    Inform(scanwright::DeviceEventMessage(deviceName, scanwright::DeviceEventText(event, a, b, c, readOnline)));
}

void TFormTWAIN::zalTWAINDeviceNotReady(bool& doOpenSource) {
    const QMessageBox::StandardButton answer =
        Confirm(QStringLiteral("Device is not attached, powered on or communicating! \nWould you like to retry ?"),
                QMessageBox::Yes | QMessageBox::No);
    // Yes waits half a second and leaves doOpenSource unchanged, so the open is tried again. No
    // sets it to false.
    if (answer == QMessageBox::Yes)
        QThread::msleep(500);
    else
        doOpenSource = false;
}

void TFormTWAIN::zalTWAINFailure(int dg, uint16_t dat, uint16_t cap, uint16_t /*msg*/, uint16_t error,
                                 uint16_t status) {
    // Only a non-success status overwrites lastCondition_, so a later failure with no reason keeps
    // the earlier one.
    if (status != TWCC_SUCCESS) lastCondition_ = status;
    if (error == 10) {
        const std::string_view product = FieldText(zalTWAIN_->SourceIdentity().ProductName);
        Inform(QStringLiteral("An exception occured in the driver: ") +
               QString::fromUtf8(product.data(), qsizetype(product.size())));
    }
    // Only a capability call on ICAP_PIXELTYPE, in the control or image group, raises this
    // message.
    if (dat == DAT_CAPABILITY && (dg == DG_CONTROL || dg == DG_IMAGE) && cap == ICAP_PIXELTYPE)
        Inform(QStringLiteral("Something went wrong!"));
}

void TFormTWAIN::zalTWAINCloseSource() {
    ShowStatus(QStringLiteral("Data Source was closed. An image was not transferred."));
}
