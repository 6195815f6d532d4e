// The name table "zalTWAIN.INI" as the log reads it: the fuzzer's bytes
// are the INI file. The log names the codes of a few calls through it (a
// capability call with its container dumped, an image-information call
// and a failed call with its condition), and the lookups the negotiation
// dialog makes (sections and their keys, integers by key).
#include "scanner_fuzz.h"
#include "platform/profile_file.h"
#include "twain/data/twain_log.h"
#include "twain/protocol/twain_constants.h"

namespace {

TzalTWAINLog* g_log = nullptr;
std::string g_table;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scanfuzz::SmallCaps();
    g_table = scanfuzz::ScratchFile(".INI");
    g_log = new TzalTWAINLog;
    g_log->SetINIFile(QString::fromStdString(g_table));
    g_log->SetLogFilename(QString::fromStdString(scanfuzz::ScratchFile(".LOG")));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const scanfuzz::LiveCheck live;
    scanfuzz::WriteFile(g_table, data, size);
    const auto table = platform::TProfileFile::Open(QString::fromStdString(g_table));
    const QStringList sections = table->Sections();
    for (qsizetype i = 0; i < sections.size() && i < 8; ++i) {
        const QStringList keys = table->Keys(sections[i]);
        if (!keys.isEmpty()) (void)table->ReadInteger(sections[i], keys.back(), -1);
    }

    // An enumeration of two 16-bit items for a capability the table may name.
    platform::HGLOBAL block = platform::GlobalAlloc(platform::GHND, 14 + 4);
    if (!block) return 0;
    auto* p = static_cast<uint8_t*>(platform::GlobalLock(block));
    const uint16_t items[] = {TWTY_UINT16, 2, 0, 0, 0, 1, 0, 0, 3};
    std::memcpy(p, items, sizeof items);
    platform::GlobalUnlock(block);
    TW_CAPABILITY capability{ICAP_PIXELTYPE, TWON_ENUMERATION, block};
    g_log->LogTriplet(true, DG_CONTROL, DAT_CAPABILITY, &capability, MSG_GET, 0, 0, ML_FULL);
    capability.Cap = CAP_SUPPORTEDCAPS;
    g_log->LogTriplet(true, DG_CONTROL, DAT_CAPABILITY, &capability, MSG_GET, kPreCallMark, kPreCallMark,
                      ML_FULL);
    platform::GlobalFree(block);
    TW_IMAGEINFO info{};
    info.PixelType = TWPT_RGB;
    g_log->LogTriplet(true, DG_IMAGE, DAT_IMAGEINFO, &info, MSG_GET, 0, 0, ML_FULL);
    g_log->LogTriplet(false, DG_CONTROL, DAT_IDENTITY, nullptr, MSG_OPENDS, TWRC_FAILURE, TWCC_BUMMER,
                      ML_FULL);
    (void)g_log->CodeToName(QStringLiteral("ReturnCode"), TWRC_FAILURE, 8);
    g_log->ClearLogFile();
    return 0;
}
