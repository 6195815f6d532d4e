/*
 * Fills the identity a module reports for one of its sources, from its index, the protocol minor
 * version and the three name texts.
 */
#include "twain/sources/kit/source_sessions.h"

#include "twain/protocol/twain_strings.h"

#include <cstring>

namespace source_kit {

void DescribeSource(TW_IDENTITY& id, size_t index, TW_UINT16 protocolMinor, const IdentityText& text) {
    // Zeroing first leaves every field not set below, such as the minor version number, at zero.
    std::memset(&id, 0, sizeof id);
    id.Id = TW_UINT32(index + 1);
    id.Version.MajorNum = 1;
    id.Version.Language = TWLG_ENGLISH;
    id.Version.Country = TWCY_USA;
    SetFieldText(id.Version.Info, "1.0");
    id.ProtocolMajor = TWON_PROTOCOLMAJOR;
    id.ProtocolMinor = protocolMinor;
    id.SupportedGroups = DG_CONTROL | DG_IMAGE;
    SetFieldText(id.Manufacturer, text.manufacturer);
    SetFieldText(id.ProductFamily, text.family);
    SetFieldText(id.ProductName, text.product);
}

}  // namespace source_kit
