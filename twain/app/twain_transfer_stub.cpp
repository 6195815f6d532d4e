// Stand-in for the transfer half until its loops exist: an acquisition that
// reaches the transfer step is ended cleanly (pending images discarded,
// everything closed when the acquisition asked for it), and the triplets are
// plain calls to the source.
#include "twain/app/twain_intf.h"

#include "twain/protocol/twain_constants.h"

namespace {

template <typename T>
TW_UINT16 ToSource(TzalTWAINIntf& self, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, T* data) {
    if (!self.DSOpen()) return TWRC_FAILURE;
    return self.CallDSMEntry(&self.AppIdentity(), &self.SourceIdentity(), int(dg), dat, msg, data);
}

}  // namespace

void TzalTWAINIntf::TransferImages() {
    TW_INT16 count = 0;
    PendingXfersMsg(MSG_RESET, count);
    pendingXfers_ = 0;
    if (AcquireMode() == 1) CloseAll();
    SetAcquireMode(0);
}

TW_UINT16 TzalTWAINIntf::NativeXferMsg(TW_HANDLE& handle) {
    return ToSource(*this, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
}

TW_UINT16 TzalTWAINIntf::FileXferMsg() {
    return ToSource<void>(*this, DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
}

TW_UINT16 TzalTWAINIntf::ImageInfoMsg(TW_IMAGEINFO& info) {
    return ToSource(*this, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
}

TW_UINT16 TzalTWAINIntf::GetSetupMemXfer(TW_SETUPMEMXFER& setup) {
    setup = {};
    return ToSource(*this, DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup);
}

TW_UINT16 TzalTWAINIntf::PendingXfersMsg(TW_UINT16 msg, TW_INT16& count) {
    TW_PENDINGXFERS pending{};
    const TW_UINT16 rc = ToSource(*this, DG_CONTROL, DAT_PENDINGXFERS, msg, &pending);
    if (rc == TWRC_SUCCESS) {
        count = pending.Count;
        SetTWAINState(count != 0 ? 6 : 5);
    }
    return rc;
}

TW_UINT16 TzalTWAINIntf::Palette8Msg(TTwnPalette&, TW_UINT16&, TW_UINT16) { return TWRC_FAILURE; }

TW_UINT16 TzalTWAINIntf::SetupFileXfer(TW_UINT16, QString&, int&) { return TWRC_FAILURE; }

TW_UINT16 TzalTWAINIntf::SetupFileXfer2(TW_UINT16, QString&, int&) { return TWRC_FAILURE; }

TW_UINT16 TzalTWAINIntf::SetupFileTransfer(TW_UINT16, QString&, int&) { return TWRC_FAILURE; }
