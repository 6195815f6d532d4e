#pragma once
// The scanning component's own enumerations. Their names and order are fixed
// (forms store them); where an ordinal is a TWAIN code it equals that code.
// File formats and device events share their value names with the protocol's
// constants (TWFF_BMP, TWDE_PAPERJAM), so those two are scoped.
#include "platform/enum_set.h"
#include "twain/protocol/twain_constants.h"

#include <cstdint>

enum class TTwnFileFmt : uint8_t {
    TWFF_TIFF,
    TWFF_PICT,
    TWFF_BMP,
    TWFF_XBM,
    TWFF_JFIF,
    TWFF_FPX,
    TWFF_TIFFMULTI,
    TWFF_PNG,
    TWFF_SPIFF,
    TWFF_EXIF,
};
using TTwnFileFmts = TzalSet<TTwnFileFmt>;

enum TTwnXferType : uint8_t { TWFX_NATIVE, TWFX_FILES, TWFX_MEMORY, TWFX_FILES2 };
// Files through either set-up record: to the user both are a file transfer.
constexpr bool IsFileTransfer(TTwnXferType mech) { return mech == TWFX_FILES || mech == TWFX_FILES2; }

// The form in which an image reaches the application.
enum TTwnHdlType : uint8_t { THDT_DIBHANDLE, THDT_DIBSEC, THDT_DIBRAW, THDT_MEMPTR };

// The log's message level.
enum TTwnErrorLevel : uint8_t { ML_NONE, ML_ERROR, ML_INFO, ML_FULL };

enum class TTwnDeviceEvent : uint8_t {
    TWDE_CHECKAUTOMATICCAPTURE,
    TWDE_CHECKBATTERY,
    TWDE_CHECKDEVICEONLINE,
    TWDE_CHECKFLASH,
    TWDE_CHECKPOWERSUPPLY,
    TWDE_CHECKRESOLUTION,
    TWDE_DEVICEADDED,
    TWDE_DEVICEOFFLINE,
    TWDE_DEVICEREADY,
    TWDE_DEVICEREMOVED,
    TWDE_IMAGECAPTURED,
    TWDE_IMAGEDELETED,
    TWDE_PAPERDOUBLEFEED,
    TWDE_PAPERJAM,
    TWDE_LAMPFAILURE,
    TWDE_POWERSAVE,
    TWDE_POWERSAVENOTIFY,
};
using TTwnDeviceEvents = TzalSet<TTwnDeviceEvent>;

// The ordinals are the protocol's codes.
static_assert(uint8_t(TTwnFileFmt::TWFF_EXIF) == TWFF_EXIF);
static_assert(uint8_t(TTwnFileFmt::TWFF_PNG) == TWFF_PNG);
static_assert(TWFX_FILES2 == TWSX_FILE2 && TWFX_MEMORY == TWSX_MEMORY);
static_assert(uint8_t(TTwnDeviceEvent::TWDE_POWERSAVENOTIFY) == TWDE_POWERSAVENOTIFY);
static_assert(uint8_t(TTwnDeviceEvent::TWDE_DEVICEREADY) == TWDE_DEVICEREADY);
