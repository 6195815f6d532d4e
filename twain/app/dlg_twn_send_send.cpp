// The negotiation dialog's Send: one triplet through the component, by data
// group, data argument type and message, with the grid as its data.
#include "twain/app/dlg_twn_send.h"

#include "imaging/components/controls/real_edit.h"
#include "platform/profile_file.h"
#include "twain/app/twain_intf.h"
#include "twain/data/twain_log.h"
#include "twain/protocol/fix32.h"

#include <QComboBox>
#include <QTableWidget>
#include <cmath>

namespace {

// Two decimals, for example 2.125 becomes "2.13".
QString Fixed(double value) { return QString::number(value, 'f', 2); }

// strnlen stops at the field's size, so a fixed-length field without a terminating zero still ends
// within its array.
QString Text(const char* chars, size_t size) { return QString::fromLatin1(chars, int(strnlen(chars, size))); }

}  // namespace

QString TDlgTwnSend::GroupsText(TW_UINT32 groups) {
    QString text;
    // Names follow a fixed order with a trailing space; control and image give "DG_CONTROL
    // DG_IMAGE ", no groups give an empty string.
    if (groups & DG_CONTROL)
        text += QStringLiteral("DG_CONTROL ");
    if (groups & DG_IMAGE)
        text += QStringLiteral("DG_IMAGE ");
    if (groups & DG_AUDIO)
        text += QStringLiteral("DG_AUDIO");
    return text;
}

void TDlgTwnSend::SendControl() {
    switch (dat_) {
    case DAT_CAPABILITY:
        // Query support takes its own branch because GetCapability treats it differently; a
        // message not listed here sends nothing.
        if (msg_ == MSG_SET)
            SetCapability(TW_UINT16(msg_));
        else if (msg_ == MSG_QUERYSUPPORT)
            GetCapability(MSG_QUERYSUPPORT);
        else if (msg_ == MSG_GET || msg_ == MSG_GETCURRENT || msg_ == MSG_GETDEFAULT || msg_ == MSG_RESET)
            GetCapability(TW_UINT16(msg_));
        break;
    case DAT_IDENTITY: SendIdentity(); break;
    case DAT_PARENT: SendParent(); break;
    case DAT_DEVICEEVENT:
    case DAT_FILESYSTEM:
    // These types do nothing and show no notice, unlike the default branch.
    case DAT_SETUPFILEXFER2: break;
    case DAT_PENDINGXFERS: SendPendingXfers(); break;
    case DAT_SETUPMEMXFER: SendSetupMemXfer(); break;
    case DAT_SETUPFILEXFER: SendSetupFileXfer(); break;
    case DAT_STATUS: SendStatus(); break;
    case DAT_USERINTERFACE: SendUserInterface(); break;
    case DAT_XFERGROUP: SendXferGroup(); break;
    case DAT_TWUNKIDENTITY: {
        QString path;
        twain_.GetSourcePath(path);
        // Puts the source path reported by the component in row 1.
        SetCell(1, path);
        break;
    }
    default:
        // The \r puts the explanation on a new line.
        ShowMessage(QStringLiteral("Send Error\rControl or Capability unknown or just not supported here."));
        break;
    }
}

void TDlgTwnSend::SendImage() {
    switch (dat_) {
    case DAT_IMAGEINFO: SendImageInfo(); break;
    case DAT_IMAGELAYOUT: SendImageLayout(); break;
    case DAT_IMAGEFILEXFER: twain_.FileXferMsg(); break;
    case DAT_PALETTE8: SendPalette(); break;
    // Other image types send nothing and show no notice.
    default: break;
    }
}

// --- capabilities ----------------------------------------------------------------

// A source that does not answer the query shows "?" for every message.
void TDlgTwnSend::ShowQuerySupport(int flags) {
    // Bit i of the flags answers row i+1; flags 5 (bits 0 and 2) show YES for MSG_GET and
    // MSG_GETDEFAULT and NO for the rest.
    const char* rows[] = {"MSG_GET", "MSG_SET", "MSG_GETDEFAULT", "MSG_GETCURRENT", "MSG_RESET"};
    // Exactly five rows, whatever the layout had.
    sgData_->setRowCount(5);
    for (int i = 0; i < 5; ++i) {
        SetCell(i + 1, QString::fromLatin1(rows[i]), 0);
        SetCell(i + 1, flags < 0 ? QStringLiteral("?") : (flags & (1 << i)) ? QStringLiteral("YES") : QStringLiteral("NO"));
    }
}

void TDlgTwnSend::GetCapability(TW_UINT16 msg) {
    TTwnContainer* c = twain_.Containers().Find(TW_UINT16(cap_));
    // Created when missing, so the component always has a container to fill.
    if (!c)
        c = twain_.Containers().AddNew(TW_UINT16(cap_));
    if (msg == MSG_QUERYSUPPORT)
        conType_ = 0xffff;
    else
        c->SetContainerType(TW_UINT16(conType_));
    ClearGrid();
    try {
        const bool ok = twain_.GetCapability(TW_UINT16(cap_), msg, c) == TWRC_SUCCESS && c;
        if (msg == MSG_QUERYSUPPORT) {
            // -1 on failure makes every row show "?".
            ShowQuerySupport(ok ? c->QuerySupport() : -1);
            return;
        }
        if (!ok)
            return;
        // After a successful get, the list and conType_ follow the kind the source returned, and
        // LayoutCapability draws and fills it.
        SelectByText(cbCON_, TzalTWAINLog::ContainerTypeName(c->ContainerType()));
        conType_ = c->ContainerType();
        LayoutCapability();
    } catch (const std::exception& e) {
        ShowMessage(QString::fromLocal8Bit(e.what()));
    }
}

std::optional<TTwnValue> TDlgTwnSend::CellValue(int row, TW_UINT16 itemType, QString& error) const {
    const QString section = twain_.Log().CapabilityName(cap_);
    // Parsed with the capability's name as the section, so a value can be typed by its name from
    // the table.
    std::optional<TTwnValue> value = twain::negotiate::TextToValue(table_.get(), section, Cell(row), itemType);
    if (!value)
        error = QStringLiteral("'%1' in row %2 (%3) is not a valid %4 value")
                    .arg(Cell(row), QString::number(row), RowLabel(row), NameOf(QStringLiteral("ItemType"), itemType));
    return value;
}

bool TDlgTwnSend::FillContainerFromGrid(TTwnContainer& c, QString& error) {
    const TW_UINT16 itemType = c.ItemType();
    // Each failing cell writes its error, and filling stops at the first one.
    auto value = [&](int row, TW_UINT16 type) { return CellValue(row, type, error); };
    auto index = [&](int row) -> std::optional<int> {
        // Indices are parsed as TWTY_UINT32 and then narrowed to int.
        std::optional<TTwnValue> v = value(row, TWTY_UINT32);
        return v ? std::optional<int>(int(v->ToInteger())) : std::nullopt;
    };
    // An enumeration's current and default index, rows 1 and 2.
    auto listIndices = [&] {
        std::optional<int> current = index(1), def = index(2);
        if (!current || !def)
            return false;
        c.SetCurrentIndex(*current);
        c.SetDefaultIndex(*def);
        return true;
    };
    // The item count comes from the rounded spin box value.
    const int items = int(std::lround(double(rsNumItems_->Value())));
    if (c.Capability() == ICAP_FRAMES) {
        const bool list = c.ContainerType() == TWON_ENUMERATION;
        // Enumerated frames start at row 3 after the two index rows; a single frame uses rows 1 to
        // 4.
        const int first = list ? 3 : 1;
        const int count = list ? items : 1;
        if (list)
            c.SetNumItems(count);
        for (int i = 0; i < count; ++i) {
            double sides[4];
            for (int s = 0; s < 4; ++s) {
                std::optional<TTwnValue> v = value(first + 4 * i + s, TWTY_FIX32);
                if (!v)
                    return false;
                sides[s] = v->ToReal();
            }
            TTwnFrame* frame = c.Frame(i);
            // A frame the container cannot supply ends filling with false.
            if (!frame)
                return false;
            frame->SetLeft(sides[0]);
            frame->SetTop(sides[1]);
            frame->SetRight(sides[2]);
            frame->SetBottom(sides[3]);
        }
        return !list || listIndices();
    }
    switch (c.ContainerType()) {
    case TWON_ARRAY:
    case TWON_ENUMERATION: {
        // Arrays read items from row 1; enumerations from row 3, after their index rows.
        const int first = c.ContainerType() == TWON_ARRAY ? 1 : 3;
        c.SetNumItems(items);
        for (int i = 0; i < items; ++i) {
            std::optional<TTwnValue> v = value(first + i, itemType);
            if (!v)
                return false;
            c.SetItem(i, *v);
        }
        return c.ContainerType() != TWON_ENUMERATION || listIndices();
    }
    case TWON_ONEVALUE: {
        std::optional<TTwnValue> v = value(1, itemType);
        if (!v)
            return false;
        c.SetCurrentValue(*v);
        return true;
    }
    case TWON_RANGE: {
        // Rows 1, 2, 4 and 5 are read as minimum, maximum, default and current.
        std::optional<TTwnValue> low = value(1, itemType), high = value(2, itemType), def = value(4, itemType),
                                 current = value(5, itemType);
        if (!low || !high || !def || !current)
            return false;
        c.SetMinValue(*low);
        c.SetMaxValue(*high);
        c.SetDefaultValue(*def);
        c.SetCurrentValue(*current);
        return true;
    }
    default:
        // Any other kind is accepted without reading cells.
        return true;
    }
}

void TDlgTwnSend::SetCapability(TW_UINT16 msg) {
    TTwnContainer* c = twain_.Containers().Find(TW_UINT16(cap_));
    if (!c)
        c = twain_.Containers().AddNew(TW_UINT16(cap_));
    // Filled into a copy first: a wrong cell sends nothing and leaves the
    // component's container as it was.
    TTwnContainer filled;
    filled.SetCapability(TW_UINT16(cap_));
    filled.SetContainerType(TW_UINT16(conType_));
    if (cbItemType_->currentIndex() >= 0)
        filled.SetItemType(TW_UINT16(Code(QStringLiteral("ItemType"), SelectedKey(cbItemType_), 99)));
    QString error;
    if (!FillContainerFromGrid(filled, error)) {
        ShowMessage(error);
        return;
    }
    *c = filled;
    try {
        twain_.SetCapability(msg, 0, c);
    } catch (const std::exception& e) {
        ShowMessage(QString::fromLocal8Bit(e.what()));
    }
}

// --- control triplets ------------------------------------------------------------

void TDlgTwnSend::SendIdentity() {
    QString name;
    // The name the source calls fill is not shown; the grid shows the component's current source
    // identity after any message.
    switch (msg_) {
    case MSG_GETDEFAULT: twain_.GetDefaultSource(name); break;
    case MSG_GETFIRST: twain_.GetFirstSource(name); break;
    case MSG_GETNEXT: twain_.GetNextSource(name); break;
    case MSG_OPENDS: twain_.OpenDS(); break;
    case MSG_CLOSEDS: twain_.CloseDS(); break;
    case MSG_USERSELECT: twain_.UserSelectDS(); break;
    default: break;
    }
    ShowIdentity();
}

void TDlgTwnSend::ShowIdentity() {
    const TW_IDENTITY& id = twain_.SourceIdentity();
    // Ten rows in this order: id, version, language, country, version info, protocol, groups,
    // manufacturer, family, product.
    const QString rows[] = {
        QString::number(id.Id),
        QStringLiteral("%1.%2").arg(id.Version.MajorNum).arg(id.Version.MinorNum),
        QString::number(id.Version.Language),
        QString::number(id.Version.Country),
        Text(id.Version.Info, sizeof id.Version.Info),
        QStringLiteral("%1.%2").arg(id.ProtocolMajor).arg(id.ProtocolMinor),
        GroupsText(id.SupportedGroups),
        Text(id.Manufacturer, sizeof id.Manufacturer),
        Text(id.ProductFamily, sizeof id.ProductFamily),
        Text(id.ProductName, sizeof id.ProductName),
    };
    for (int i = 0; i < 10; ++i)
        SetCell(i + 1, rows[i]);
}

void TDlgTwnSend::SendParent() {
    // Other messages write nothing.
    if (msg_ == MSG_OPENDSM)
        SetCell(1, twain_.OpenDSM() == TWRC_SUCCESS ? QStringLiteral("Open") : QStringLiteral("FAILED"));
    else if (msg_ == MSG_CLOSEDSM)
        SetCell(1, twain_.CloseDSM() == TWRC_SUCCESS ? QStringLiteral("Closed") : QStringLiteral("FAILED"));
}

void TDlgTwnSend::SendPendingXfers() {
    TW_INT16 count = 0;
    twain_.PendingXfersMsg(TW_UINT16(msg_), count);
    SetCell(1, QString::number(count));
    // Row 2 is emptied.
    SetCell(2, QString());
}

void TDlgTwnSend::SendSetupMemXfer() {
    // Starts zeroed before the component fills it.
    TW_SETUPMEMXFER setup{};
    twain_.GetSetupMemXfer(setup);
    SetCell(1, QString::number(setup.MinBufSize));
    SetCell(2, QString::number(setup.MaxBufSize));
    SetCell(3, QString::number(setup.Preferred));
}

void TDlgTwnSend::SendSetupFileXfer() {
    QString name;
    // Defaults to BMP, and row 3 shows "-" after a get.
    int format = TWFF_BMP;
    if (msg_ == MSG_GET || msg_ == MSG_GETDEFAULT || msg_ == MSG_RESET) {
        twain_.SetupFileXfer(TW_UINT16(msg_), name, format);
        SetCell(1, name);
        SetCell(2, NameOf(QStringLiteral("ICAP_IMAGEFILEFORMAT"), format));
        SetCell(3, QStringLiteral("-"));
    } else if (msg_ == MSG_SET) {
        QString error;
        // Row 2 may hold a format name from the ICAP_IMAGEFILEFORMAT section; row 1 is the file
        // name.
        std::optional<TTwnValue> code = twain::negotiate::TextToValue(
            table_.get(), QStringLiteral("ICAP_IMAGEFILEFORMAT"), Cell(2), TWTY_UINT16);
        if (!code) {
            ShowMessage(QStringLiteral("'%1' in row 2 (Format) is not a valid TWTY_UINT16 value").arg(Cell(2)));
            return;
        }
        name = Cell(1);
        format = int(code->ToInteger());
        twain_.SetupFileXfer(MSG_SET, name, format);
    }
}

void TDlgTwnSend::SendStatus() {
    TW_UINT16 condition = 0;
    // Destination 0 asks the manager (null identity); any other destination asks the source.
    TW_UINT16 rc = twain_.QueryStatus(condition, dest_ == 0 ? nullptr : &twain_.SourceIdentity());
    SetCell(1, NameOf(QStringLiteral("ReturnCode"), rc));
    SetCell(2, NameOf(QStringLiteral("ConditionCode"), condition));
}

void TDlgTwnSend::ShowUserInterfaceRows(bool showUI) {
    SetCell(1, showUI ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    SetCell(2, QStringLiteral("0"));
    // The parent handle as uppercase hex padded to eight digits, for example 0x1a2b becomes
    // "00001A2B".
    SetCell(3, QStringLiteral("%1").arg(quintptr(twain_.ParentHandle()), 8, 16, QLatin1Char('0')).toUpper());
}

void TDlgTwnSend::SendUserInterface() {
    if (msg_ == MSG_DISABLEDS) {
        twain_.DisableDS();
    } else if (msg_ == MSG_ENABLEDS) {
        // Anything other than TRUE, compared case-insensitively after trimming, hides the source's
        // interface.
        bool showUI = Cell(1).trimmed().toUpper() == QLatin1String("TRUE");
        twain_.EnableDS(showUI);
        ShowUserInterfaceRows(showUI);
    }
}

void TDlgTwnSend::SendXferGroup() {
    TW_UINT32 groups = 0;
    if (msg_ == MSG_GET) {
        // The grid changes only on success.
        if (twain_.XferGroupMsg(MSG_GET, groups) == TWRC_SUCCESS)
            SetCell(1, GroupsText(groups));
    } else if (msg_ == MSG_SET) {
        const QString text = Cell(1);
        // Each group name found anywhere in the text sets its bit; text with none sends 0.
        if (text.contains(QLatin1String("DG_CONTROL")))
            groups |= DG_CONTROL;
        if (text.contains(QLatin1String("DG_IMAGE")))
            groups |= DG_IMAGE;
        if (text.contains(QLatin1String("DG_AUDIO")))
            groups |= DG_AUDIO;
        twain_.XferGroupMsg(MSG_SET, groups);
    }
}

// --- image triplets ---------------------------------------------------------------

void TDlgTwnSend::SendImageInfo() {
    TW_IMAGEINFO info{};
    if (twain_.ImageInfoMsg(info) != TWRC_SUCCESS)
        return;
    int row = 1;
    SetCell(row++, Fixed(FIX32ToFloat(info.XResolution)));
    SetCell(row++, Fixed(FIX32ToFloat(info.YResolution)));
    SetCell(row++, QString::number(info.ImageWidth));
    SetCell(row++, QString::number(info.ImageLength));
    SetCell(row++, QString::number(info.SamplesPerPixel));
    // One row per element of BitsPerSample, so the rows after it move down by that array's length.
    for (TW_INT16 bits : info.BitsPerSample)
        SetCell(row++, QString::number(bits));
    SetCell(row++, QString::number(info.BitsPerPixel));
    SetCell(row++, NameOf(QStringLiteral("ICAP_PLANARCHUNKY"), info.Planar));
    SetCell(row++, NameOf(QStringLiteral("ICAP_PIXELTYPE"), info.PixelType));
    SetCell(row++, NameOf(QStringLiteral("ICAP_COMPRESSION"), info.Compression));
}

void TDlgTwnSend::SendImageLayout() {
    TW_IMAGELAYOUT layout{};
    if (msg_ == MSG_SET) {
        double sides[4];
        // Rows 1 to 4 are the frame sides and rows 5 to 7 the document, page and frame numbers;
        // any bad cell sends nothing.
        for (int i = 0; i < 4; ++i) {
            std::optional<double> v = twain::negotiate::TextToReal(Cell(i + 1));
            if (!v) {
                ShowMessage(QStringLiteral("'%1' in row %2 (%3) is not a valid number")
                                .arg(Cell(i + 1), QString::number(i + 1), RowLabel(i + 1)));
                return;
            }
            sides[i] = *v;
        }
        TW_UINT32 numbers[3];
        for (int i = 0; i < 3; ++i) {
            bool ok = false;
            numbers[i] = Cell(i + 5).trimmed().toUInt(&ok);
            if (!ok) {
                ShowMessage(QStringLiteral("'%1' in row %2 (%3) is not a valid number")
                                .arg(Cell(i + 5), QString::number(i + 5), RowLabel(i + 5)));
                return;
            }
        }
        layout.Frame = {FloatToFIX32(sides[0]), FloatToFIX32(sides[1]), FloatToFIX32(sides[2]),
                        FloatToFIX32(sides[3])};
        layout.DocumentNumber = numbers[0];
        layout.PageNumber = numbers[1];
        layout.FrameNumber = numbers[2];
        twain_.ImageLayoutMsg(layout, MSG_SET);
        return;
    }
    if (msg_ != MSG_GET && msg_ != MSG_GETDEFAULT && msg_ != MSG_RESET)
        return;
    if (twain_.ImageLayoutMsg(layout, TW_UINT16(msg_)) != TWRC_SUCCESS)
        return;
    SetCell(1, Fixed(FIX32ToFloat(layout.Frame.Left)));
    SetCell(2, Fixed(FIX32ToFloat(layout.Frame.Top)));
    SetCell(3, Fixed(FIX32ToFloat(layout.Frame.Right)));
    SetCell(4, Fixed(FIX32ToFloat(layout.Frame.Bottom)));
    SetCell(5, QString::number(layout.DocumentNumber));
    SetCell(6, QString::number(layout.PageNumber));
    SetCell(7, QString::number(layout.FrameNumber));
}

void TDlgTwnSend::SendPalette() {
    // Set is not handled; only the three reading messages send.
    if (msg_ != MSG_GET && msg_ != MSG_GETDEFAULT && msg_ != MSG_RESET)
        return;
    TTwnPalette palette{};
    // Passes paletteType_, which starts at 0xffff.
    if (twain_.Palette8Msg(palette, paletteType_, TW_UINT16(msg_)) != TWRC_SUCCESS)
        return;
    // Writes 256 rows, with the three channels in columns 1 to 3 that a palette layout provides.
    for (int i = 0; i < 256; ++i) {
        SetCell(i + 1, QString::number(palette[i].Channel1), 1);
        SetCell(i + 1, QString::number(palette[i].Channel2), 2);
        SetCell(i + 1, QString::number(palette[i].Channel3), 3);
    }
}
