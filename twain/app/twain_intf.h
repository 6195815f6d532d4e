#pragma once
// The layer between the kernel and the published component. Its capability
// half moves containers between the open source and the component's local
// copies, keeps the source's lists of supported and extended capabilities,
// walks the manager's source list, negotiates the transfer mechanism and
// the transfer file's format and name, and answers device events. Its
// transfer half (twain_transfer*.cpp) runs the image transfers when the
// source says images are ready and hands each image to the application.
#include "platform/dib_section.h"
#include "platform/global_memory.h"
#include "twain/app/twain_kernel.h"
#include "twain/data/twain_enums.h"
#include "twain/data/twain_transfer_memory.h"
#include "twain/data/twn_container.h"
#include "twain/data/twn_value.h"
#include "twain/protocol/twain_types.h"

#include <QString>
#include <array>
#include <functional>
#include <memory>

// The file format value meaning "none agreed" (what an unknown extension
// gives and what a failed negotiation leaves).
inline constexpr TTwnFileFmt kNoFileFormat = TTwnFileFmt(TWFF_NONE);

// How one image of a transfer ended. Unreadable: the source said it was
// done, but what it handed over could not be taken.
enum class TTwnImageEnd : uint8_t { Done, Cancelled, Failed, Unreadable };
struct TTwnImageOutcome {
    TTwnImageEnd end = TTwnImageEnd::Done;
    TW_UINT16 conditionCode = 0;  // the source's condition code for a failed image
    bool feederEmpty = false;     // the image failed with the feeder enabled and empty
    TwStatusReason reason = TwStatusReason::None;  // what the source said beside the code
};

class TzalTWAINIntf : public TzalTWAINKernel {
public:
    // (sender, event, device name, A, B, C): the values the event carries,
    // empty where it carries none.
    using TDeviceEventEvent = std::function<void(TzalTWAINIntf&, TTwnDeviceEvent, const QString&, const TTwnValue&,
                                                 const TTwnValue&, const TTwnValue&)>;
    // (sender, pixels, header and colour table, DIB section, packed DIB in a
    // global block, file path). Which arguments are set depends on the
    // hand-over form (TTwnHdlType); all empty after a cancelled or failed
    // image. A section and a global block are different handle types here,
    // so the packed DIB of THDT_DIBRAW has its own argument. Handles belong
    // to the application; the header pointer is valid during the call only.
    using TImageReadyEvent = std::function<void(TzalTWAINIntf&, void*, platform::BITMAPINFO*, platform::HBITMAP,
                                                platform::HGLOBAL, const QString&)>;
    // (sender, header, bytes per row, rows, bytes written, buffer): one strip
    // of a memory transfer into the application's buffers; the application
    // may hand another buffer for the next strip.
    using TMemXferBufferEvent =
        std::function<void(TzalTWAINIntf&, platform::BITMAPINFO*, int, int, int, void*&)>;
    // (sender, minimum, maximum, buffer size, header): the application's say
    // over the strip buffer size.
    using TMemXferSizeEvent = std::function<void(TzalTWAINIntf&, int, int, int&, platform::BITMAPINFO*)>;
    // (sender, images still pending, skip the next one)
    using TXferNextEvent = std::function<void(TzalTWAINIntf&, int&, bool&)>;
    // (sender, percent) — never raised: the component does not report progress.
    using TXferProgressEvent = std::function<void(TzalTWAINIntf&, TW_UINT16)>;

    explicit TzalTWAINIntf(QObject* parent = nullptr, std::unique_ptr<TSourceManagerLibrary> manager = nullptr);
    ~TzalTWAINIntf() override;

    // --- capability transport ---------------------------------------------
    // Results are TWRC_ codes; -1 means nothing was sent.
    int SendCapabilityMsg(TW_UINT16 cap, TW_UINT16 msg, TW_CAPABILITY& capability);
    // Reads a container into a new local copy (nullptr when the call failed
    // or the answer could not be read); the source's block is freed always.
    int GetCapabilityData(TW_UINT16 cap, TW_UINT16 msg, std::unique_ptr<TTwnContainer>& data, TW_UINT16& conType);
    // Sends a local copy (mode as in SetCapability); nullptr gives -1.
    int SetCapabilityData(TW_UINT16 cap, TW_UINT16 msg, const TTwnContainer* data, int mode);

    // The virtual operations the component overrides, in this order.
    virtual void ClearCapabilities();
    // With container nullptr the answer goes into the list's container for
    // cap (made when missing); container then points at it.
    virtual int GetCapability(TW_UINT16 cap, TW_UINT16 msg, TTwnContainer*& container);
    virtual bool IsCapSupported(TW_UINT16 cap) const;
    virtual bool IsCapExtended(TW_UINT16 cap) const;
    virtual int SetCapability(TW_UINT16 msg, int mode, TTwnContainer* container);

    int GetCapability(TW_UINT16 cap, TW_UINT16 msg) {
        TTwnContainer* c = nullptr;
        return GetCapability(cap, msg, c);
    }
    void ReadSupportedCaps();
    void ReadExtendedCaps();
    int SetBoolCapability(TW_UINT16 cap, TW_UINT16 msg, bool value);
    void ApplyIndicators();

    // --- sources ----------------------------------------------------------
    TW_UINT16 GetFirstSource(QString& name);
    TW_UINT16 GetNextSource(QString& name);
    TW_UINT16 GetDefaultSource(QString& name);
    TW_UINT16 SetDefaultSource(const QString& name);

    // --- negotiation and small calls ----------------------------------------
    int NegotiateXferMech();
    // TWFF_NONE when it cannot be read.
    int GetImageFileFormat();
    int SetImageFileFormat(int format);
    int GetPixelFlavor();
    int GetUnits();
    void SetPixelFlavor(int value);
    void SetUnits(int value);
    TW_UINT16 ImageLayoutMsg(TW_IMAGELAYOUT& layout, TW_UINT16 msg);
    TW_UINT16 XferGroupMsg(TW_UINT16 msg, TW_UINT32& groups);

    // --- file names -----------------------------------------------------------
    static int FileExtToFormat(const QString& fileName);
    static QString FormatToFileExt(int format);
    // The name with its last component lower-cased and without extension.
    static QString RemoveFileExt(const QString& fileName);
    // fileName with extension ext.
    // An empty name, or one in a missing folder, becomes a fresh name in the
    // program's private temporary folder (empty when there is none); a drive
    // path ("C:\\...") is mapped to its folder first.
    static QString MakeTransferFileName(const QString& fileName, const QString& ext);
    // Whether a source may write the transfer file: an existing file is only
    // asked for write access (never emptied), a new one is made exclusively
    // and removed again.
    static bool CanWriteTransferFile(const QString& fileName);
    // Whether a transfer under fileName would meet a file already there, in
    // any format: the extension follows the format the source settles on,
    // so a scan of the same name may have another one.
    static bool TransferFileExists(const QString& fileName);

    // --- transfer half (twain_transfer*.cpp) -----------------------------------
    TW_UINT16 NativeXferMsg(TW_HANDLE& handle);
    TW_UINT16 FileXferMsg();
    TW_UINT16 ImageInfoMsg(TW_IMAGEINFO& info);
    TW_UINT16 GetSetupMemXfer(TW_SETUPMEMXFER& setup);
    TW_UINT16 PendingXfersMsg(TW_UINT16 msg, TW_INT16& count);
    TW_UINT16 SendPendingXfers(TW_UINT16 msg, TW_INT16& count) { return PendingXfersMsg(msg, count); }
    TW_UINT16 Palette8Msg(TTwnPalette& palette, TW_UINT16& paletteType, TW_UINT16 msg);
    // A name longer than the record holds fails the call; it is never cut
    // to the name of another file.
    TW_UINT16 SetupFileXfer(TW_UINT16 msg, QString& fileName, int& format);
    TW_UINT16 SetupFileXfer2(TW_UINT16 msg, QString& fileName, int& format);
    // For MSG_SET first checks the target with CanWriteTransferFile.
    TW_UINT16 SetupFileTransfer(TW_UINT16 msg, QString& fileName, int& format);

    // --- properties -------------------------------------------------------------
    TTwnContainerList& Containers() { return containers_; }
    const TTwnContainerList& Containers() const { return containers_; }
    TTwnContainer* SupportedCaps() const { return supportedCaps_; }
    TTwnContainer* ExtendedCaps() const { return extendedCaps_; }
    int NumSupportedCaps() const { return numSupportedCaps_; }
    int NumExtendedCaps() const { return numExtendedCaps_; }
    bool LenientOnCaps() const { return lenientOnCaps_; }
    void SetLenientOnCaps(bool v) { lenientOnCaps_ = v; }
    TTwnDeviceEvents DeviceEventTypes() const { return deviceEventTypes_; }
    void SetDeviceEventTypes(TTwnDeviceEvents events);
    bool ShowUI() const { return showUI_; }
    void SetShowUI(bool v) { showUI_ = v; }
    bool ModalUI() const { return modalUI_; }
    bool ShowIndicators() const { return showIndicators_; }
    void SetShowIndicators(bool v) { showIndicators_ = v; }
    bool SwapMemRGB() const { return swapMemRGB_; }
    void SetSwapMemRGB(bool v) { swapMemRGB_ = v; }
    bool ReturnHandle() const { return returnHandle_; }
    virtual void SetReturnHandle(bool v) { returnHandle_ = v; }
    TTwnHdlType DIBHandleType() const { return dibHandleType_; }
    void SetDIBHandleType(TTwnHdlType type);
    TTwnXferType XferMech() const { return xferMech_; }
    void SetXferMech(TTwnXferType mech);
    TW_INT16 PendingXfers() const { return pendingXfers_; }
    // How the image last handed to OnImageReady ended: an image that came
    // empty-handed says why here.
    const TTwnImageOutcome& LastImageOutcome() const { return lastImage_; }
    TTwnFileFmt FileFormat() const { return fileFormat_; }
    virtual void SetFileFormat(TTwnFileFmt format) { fileFormat_ = format; }
    TTwnFileFmts FileFormats() const { return fileFormats_; }
    virtual void SetFileFormats(TTwnFileFmts formats) { fileFormats_ = formats; }
    QString Filename() const { return filename_; }
    virtual void SetFilename(const QString& name) { filename_ = name; }

    TDeviceEventEvent OnDeviceEvent;
    TImageReadyEvent OnImageReady;
    TMemXferBufferEvent OnMemXferBuffer;
    TMemXferSizeEvent OnMemXferSize;
    TXferNextEvent OnXferNext;
    TXferProgressEvent OnXferProgress;

protected:
    // The transfer loop keeps the pending count and the colour buffer.
    friend class TTwnTransferRun;

    void DoDeviceEvent() override;
    // twain_transfer*.cpp
    void TransferImages() override;

    // The list's container for cap, made when missing.
    TTwnContainer& ContainerFor(TW_UINT16 cap);
    // Sends value as a one value of itemType through the list's container
    // for cap (which becomes a one value holding it).
    int SendOneValue(TW_UINT16 cap, TW_UINT16 itemType, const TTwnValue& value);
    // The current value read with MSG_GET; false when it could not be read.
    bool GetCapValue(TW_UINT16 cap, TTwnValue& value);
    // Sets the current value of the list's container for cap (read first
    // when there is none) and sends it as a one value; -1 when the
    // capability cannot be read.
    int SetCapValue(TW_UINT16 cap, const TTwnValue& value);
    void NegotiateFileFormat();
    // Discards the images a source announced (state 6) so that it can be
    // disabled.
    void DropPendingTransfers();
    TW_UINT16 IdentityCall(TW_UINT16 msg, QString& name, const char* refusal);

    TTwnContainerList containers_;
    bool lenientOnCaps_ = false;
    TTwnContainer* supportedCaps_ = nullptr;
    TTwnContainer* extendedCaps_ = nullptr;
    int numSupportedCaps_ = 0;
    int numExtendedCaps_ = 0;
    TTwnDeviceEvents deviceEventTypes_;
    bool showUI_ = true;
    bool modalUI_ = false;
    bool showIndicators_ = true;
    bool swapMemRGB_ = true;
    bool returnHandle_ = false;
    TTwnHdlType dibHandleType_ = THDT_DIBHANDLE;
    TTwnXferType xferMech_ = TWFX_NATIVE;
    TW_INT16 pendingXfers_ = 0;
    TTwnImageOutcome lastImage_;
    TTwnFileFmt fileFormat_ = TTwnFileFmt::TWFF_BMP;
    TTwnFileFmts fileFormats_{TTwnFileFmt::TWFF_BMP};
    QString filename_;
    // The colour buffer DAT_PALETTE8 fills during a memory transfer.
    TTwnPalette palette_{};
};
