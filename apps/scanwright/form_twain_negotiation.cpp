// The capabilities Scanwright asks of a source while it opens: the feeder,
// the pixel format by the chosen colour format, 150 dpi, no automatic
// corrections, an A4 frame within the bed, and a small batch from the feeder.
// Refusals are not reported here; the component's failure event sees them.
#include "apps/scanwright/form_twain.h"
#include "twain/app/twain_component.h"

#include <QAction>

namespace {

// The target resolution for both axes, in dots per inch.
constexpr double kResolution = 150.0;
// A4 in inches.
constexpr double kPageWidth = 8.2677, kPageHeight = 11.6929;
// ICAP_BITDEPTHREDUCTION's methods and CAP_CLEARBUFFERS's "clear".
constexpr int kReduceThreshold = 0, kReduceHalftone = 1, kReduceDiffusion = 3;
constexpr int kClearBuffers = 1;

// The list's container for cap read afresh; nullptr when it cannot be read.
TTwnContainer* Read(TzalTWAIN& t, TW_UINT16 cap) {
    TTwnContainer* c = nullptr;
    // The container is returned only on TWRC_SUCCESS. Otherwise nullptr is returned, even when
    // GetCapability has filled c.
    return t.GetCapability(cap, MSG_GET, c) == TWRC_SUCCESS ? c : nullptr;
}

// Sets the container's current value and sends it as a one value.
bool Send(TzalTWAIN& t, TTwnContainer& c, const TTwnValue& value) {
    // The container is changed in place before it is sent, so the cached copy keeps the requested
    // value even when the source refuses it.
    c.SetCurrentValue(value);
    return t.SetCapability(MSG_SET, -1, &c) == TWRC_SUCCESS;
}

// The value of a resolution container that comes nearest to the target.
TTwnValue NearestResolution(const TTwnContainer& c) {
    // A range is clamped to the target. For example, 200..600 gives 200 and 75..100 gives 100,
    // while 100..300 gives exactly 150.
    if (c.ContainerType() == TWON_ONEVALUE) return TTwnValue(kResolution);
    const double low = c.MinValue().ToReal(), high = c.MaxValue().ToReal();
    if (low <= kResolution && kResolution <= high) return TTwnValue(kResolution);
    return low > kResolution ? c.MinValue() : c.MaxValue();
}

void NegotiateResolution(TzalTWAIN& t, TW_UINT16 cap, double current) {
    // A source already at 150 is left alone. Otherwise the cached container from Containers() is
    // used rather than one read afresh.
    if (current == kResolution) return;
    if (TTwnContainer* c = t.Containers().Find(cap)) Send(t, *c, NearestResolution(*c));
    const double now = cap == ICAP_XRESOLUTION ? t.GetXResolution() : t.GetYResolution();
    // When the read-back gives -1.0, the capability is reset to the source's default with
    // MSG_RESET.
    if (now == -1.0) {
        TTwnContainer* c = nullptr;
        t.GetCapability(cap, MSG_RESET, c);
    }
}

// Turns a Boolean capability off when the source has it on.
void TurnOff(TzalTWAIN& t, TW_UINT16 cap) {
    if (!t.IsCapSupported(cap)) return;
    // Nothing is sent when the capability is off or cannot be read.
    if (TTwnContainer* c = Read(t, cap); c && c->CurrentValue().ToBool()) Send(t, *c, TTwnValue(false));
}

}  // namespace

void TFormTWAIN::zalTWAINNegotiation() {
    // With negotiation unchecked in the menu, the source keeps all of its own settings.
    if (!Item("EnableNegotiatItem")->isChecked()) return;
    TzalTWAIN& t = *zalTWAIN_;
    bool feederOn = false;
    // The feeder comes first, because its outcome decides whether the batch is negotiated at the
    // end.
    NegotiateFeeder(feederOn);

    // Inches are set before the physical sizes are read and before the layout, which both work in
    // inches.
    if (t.GetUnits() != TWUN_INCHES) t.SetUnits(TWUN_INCHES);
    const double physicalWidth = t.GetPhysicalWidth();
    const double physicalHeight = t.GetPhysicalHeight();
    if (t.GetBitOrder() != TWBO_MSBFIRST) t.SetBitOrder(TWBO_MSBFIRST);
    NegotiatePixels();
    NegotiateResolutions();
    NegotiateAutomatics();
    if (t.GetSupportedSizes() != TWSS_A4LETTER) t.SetSupportedSizes(TWSS_A4LETTER);
    NegotiateLayout(physicalWidth, physicalHeight);
    if (t.GetOrientation() != 0) t.SetOrientation(0);
    if (t.IsCapSupported(ICAP_FLIPROTATION))
        if (TTwnContainer* c = Read(t, ICAP_FLIPROTATION); c && c->CurrentValue().ToInteger() != 0)
            Send(t, *c, TTwnValue(0));
    if (t.GetRotation() != 0.0) t.SetRotation(0.0);
    if (t.IsCapSupported(CAP_AUTHOR)) {
        if (TTwnContainer* c = Read(t, CAP_AUTHOR)) Send(t, *c, TTwnValue("Veltrane"));
        // The author's container is dropped from the cache after it has been sent.
        t.Containers().Remove(CAP_AUTHOR);
    }
    if (feederOn) NegotiateBatch();
}

void TFormTWAIN::NegotiateFeeder(bool& feederOn) {
    TzalTWAIN& t = *zalTWAIN_;
    const bool wanted = Item("EnableADFItem")->isChecked();
    // When the source refuses the requested state, the cached CAP_FEEDERENABLED value decides. A
    // missing container counts as off.
    if (t.SetFeederEnabled(wanted)) {
        feederOn = wanted;
    } else {
        const TTwnContainer* c = t.Containers().Find(CAP_FEEDERENABLED);
        feederOn = c && c->CurrentValue().ToBool();
    }
    if (!feederOn) {
        // The menu item is unchecked to match a feeder that ended up off.
        Item("EnableADFItem")->setChecked(false);
        return;
    }
    // A missing sheet only raises a warning; negotiation goes on.
    if (t.GetPaperDetectable() && !t.GetFeederLoaded()) Inform(QStringLiteral("Could not detect paper in feeder."));
    t.SetAutoFeed(Item("EnableAutoFeedItem")->isChecked());
    if (t.GetDuplex() != 0) t.SetDuplexEnabled(true);
}

void TFormTWAIN::NegotiatePixels() {
    TzalTWAIN& t = *zalTWAIN_;
    // The source may keep another type, and SetColorFormat then moves colorFormat_ to it. Every
    // later choice follows that value, for example the bit depth: 1 for black and white, 24 for
    // RGB, and 8 for grey or palette.
    if (t.IsCapSupported(ICAP_PIXELTYPE) && t.GetPixelType() != colorFormat_) {
        t.SetPixelType(colorFormat_);
        // The source may keep another type: what it has decides from here on.
        const int accepted = t.GetPixelType();
        if (accepted >= 0) SetColorFormat(accepted);
    }
    const int depth = colorFormat_ == TWPT_BW ? 1 : colorFormat_ == TWPT_RGB ? 24 : 8;
    if (t.GetBitDepth() != depth) {
        t.SetBitDepth(depth);
        t.GetBitDepth();
    }
    if (t.GetPixelFlavor() != TWPF_CHOCOLATE) t.SetPixelFlavor(TWPF_CHOCOLATE);
    if (colorFormat_ == TWPT_RGB) {
        if (t.GetPlanarChunky() != TWPC_CHUNKY) t.SetPlanarChunky(TWPC_CHUNKY);
    } else if (colorFormat_ == TWPT_BW || colorFormat_ == TWPT_GRAY || colorFormat_ == TWPT_PALETTE) {
        NegotiateBitDepthReduction();
    }
}

void TFormTWAIN::NegotiateBitDepthReduction() {
    TzalTWAIN& t = *zalTWAIN_;
    // -1 stands for an unsupported or unreadable capability and matches neither branch below.
    int reduction = -1;
    if (t.IsCapSupported(ICAP_BITDEPTHREDUCTION)) {
        if (TTwnContainer* c = Read(t, ICAP_BITDEPTHREDUCTION)) {
            // Black and white uses the threshold, grey uses diffusion, and palette uses the
            // halftone. After a successful send, the value is re-read so that the source's own
            // setting decides the branch.
            reduction = colorFormat_ == TWPT_BW ? kReduceThreshold : colorFormat_ == TWPT_GRAY ? kReduceDiffusion : kReduceHalftone;
            if (c->CurrentValue().ToInteger() != reduction && Send(t, *c, TTwnValue(reduction)))
                if (TTwnContainer* again = Read(t, ICAP_BITDEPTHREDUCTION)) c = again;
            reduction = int(c->CurrentValue().ToInteger());
        }
    }
    if (reduction == kReduceThreshold && t.IsCapSupported(ICAP_THRESHOLD)) {
        // A fixed threshold of 128 is asked for.
        if (TTwnContainer* c = Read(t, ICAP_THRESHOLD)) Send(t, *c, TTwnValue(128.0));
    } else if (reduction == kReduceHalftone && t.IsCapSupported(ICAP_HALFTONES)) {
        if (TTwnContainer* c = Read(t, ICAP_HALFTONES); c && c->CurrentIndex() != c->DefaultIndex()) {
            // The halftone is set back to the source's default entry.
            c->SetCurrentIndex(c->DefaultIndex());
            t.SetCapability(MSG_SET, -1, c);
        }
    }
}

void TFormTWAIN::NegotiateResolutions() {
    TzalTWAIN& t = *zalTWAIN_;
    NegotiateResolution(t, ICAP_XRESOLUTION, t.GetXResolution());
    // Y is set to 150 outright, and then negotiated from what the source reports back.
    t.SetYResolution(kResolution);
    NegotiateResolution(t, ICAP_YRESOLUTION, t.GetYResolution());
    if (t.GetXScaling() != 1.0) t.SetXScaling(1.0);
    if (t.GetYScaling() != 1.0) t.SetYScaling(1.0);
    t.SetAutoBright(true);
}

void TFormTWAIN::NegotiateAutomatics() {
    TzalTWAIN& t = *zalTWAIN_;
    if (t.IsCapSupported(ICAP_UNDEFINEDIMAGESIZE)) {
        // Only when the source refuses to turn undefined image size off, and still reports it on,
        // is border detection turned off instead.
        if (TTwnContainer* c = Read(t, ICAP_UNDEFINEDIMAGESIZE); c && !Send(t, *c, TTwnValue(false))) {
            TTwnContainer* again = Read(t, ICAP_UNDEFINEDIMAGESIZE);
            if (again && again->CurrentValue().ToBool() && t.IsCapSupported(ICAP_AUTOMATICBORDERDETECTION))
                if (TTwnContainer* border = Read(t, ICAP_AUTOMATICBORDERDETECTION))
                    Send(t, *border, TTwnValue(false));
        }
    }
    TurnOff(t, ICAP_AUTOMATICDESKEW);
    TurnOff(t, ICAP_AUTOMATICROTATE);
}

void TFormTWAIN::NegotiateLayout(double physicalWidth, double physicalHeight) {
    TzalTWAIN& t = *zalTWAIN_;
    t.ResetImageLayout();
    TTwnImageLayout layout = t.GetImageLayout();
    layout.Left = 0;
    layout.Top = 0;
    layout.Right = kPageWidth;
    layout.Bottom = kPageHeight;
    // The frame is A4 from the origin, clipped to the bed when its size is known. For example, a
    // bed of 8.5 by 11.0 inches gives 8.2677 by 11.0.
    if (physicalWidth > 0 && physicalWidth < layout.Right) layout.Right = physicalWidth;
    if (physicalHeight > 0 && physicalHeight < layout.Bottom) layout.Bottom = physicalHeight;
    t.SetImageLayout(layout);
}

void TFormTWAIN::NegotiateBatch() {
    TzalTWAIN& t = *zalTWAIN_;
    // Three images are requested. Batch buffers and clearing are negotiated only if the source
    // accepts auto scan, and clearing only if the read-back buffer count is above zero.
    t.SetXferCount(3);
    if (t.SetAutoScan(true)) {
        t.SetMaxBatchBuffers(1);
        if (t.GetMaxBatchBuffers() > 0) t.SetClearBuffers(kClearBuffers);
    }
}
