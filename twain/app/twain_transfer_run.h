#pragma once
// One run of the transfer loop: what TransferImages does when the source
// says images are ready. Every image is transferred by the negotiated
// mechanism, ended (MSG_ENDXFER), handed to the application and followed by
// the application's say over the images still pending; the run ends when
// nothing is pending, no source is open any more, or the source cannot end
// an image.
#include "platform/gdi_types.h"
#include "platform/global_memory.h"
#include "twain/data/twain_transfer_dib.h"
#include "twain/protocol/twain_types.h"

#include <QString>
#include <cstdint>

class TzalTWAINIntf;

class TTwnTransferRun {
public:
    explicit TTwnTransferRun(TzalTWAINIntf& intf) : intf_(intf) {}
    void Run();

private:
    enum class TOutcome { Done, Cancelled, Failed };
    // What the application is handed; at most one of them is set, none
    // after a cancelled or failed image.
    struct THandOver {
        TTwnDIB dib;
        platform::HGLOBAL raw = nullptr;
        QString path;
    };

    void NativeImage();
    void FileImage();
    // Sets the file up again under name with the extension of format, the
    // one the source reported; both follow what the source then reports.
    TW_UINT16 RenameForFormat(QString& name, int& format);
    // False when the run must end (the source was told to drop the rest).
    bool MemoryImage();
    void MemoryToApplication(platform::BITMAPINFO& header, uint32_t bufSize);
    uint32_t StripBytes(const TW_SETUPMEMXFER& setup, platform::BITMAPINFO& header);
    TW_UINT16 Strip(TW_IMAGEMEMXFER& strip);

    // Keeps why an image did not come, before MSG_ENDXFER replaces the
    // condition code.
    void Ended(TW_UINT16 rc);
    bool FeederEmpty(TW_UINT16 condition);
    void EndImage(TOutcome outcome);
    void Abandon();
    void HandOver(THandOver& image);
    void DoXferNext();
    void CloseWhenDone();

    TzalTWAINIntf& intf_;
};
