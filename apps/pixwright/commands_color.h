#pragma once
// The Colour menu's commands: the colour count, the tone dialogs, Bayer
// mosaics, colour depth, and splitting and combining colour channels. The
// items of one kind share a handler and tell themselves apart by their tag,
// one of the enumerations below.
class QAction;
class TCommandContext;

namespace commands {

// "Used colors: <n>" for the active image.
void UsedColorsItemClick(TCommandContext& form, QAction& sender);
// The tone dialogs; on OK their preview opens in a new window.
void BrightnessContrastItemClick(TCommandContext& form, QAction& sender);
void GammaCorrectionItemClick(TCommandContext& form, QAction& sender);

// The tag is the mosaic's pattern: 1 "Odd, Odd" to 4 "Even, Even".
void GreyToBayerItemClick(TCommandContext& form, QAction& sender);

// The check mark the 16- and 256-colour reductions read.
void InclWindowsPalItemClick(TCommandContext& form, QAction& sender);
enum TDepthConversion : int {
    dcDecTo2, dcDecTo16, dcDecTo256, dcDecTo32K, dcIncTo16, dcIncTo256, dcIncTo32K, dcIncTo16Mill,
};
void ConvertDepthItemClick(TCommandContext& form, QAction& sender);

enum TSplitChannel : int {
    scCIEX, scCIEY, scCIEZ, scCyan, scMagenta, scYellow, scBlack, scHue, scSaturation, scValue,
    scRed, scGreen, scBlue, scLuma, scCb, scCr, scI, scQ, scU, scV,
};
void SplitChannelItemClick(TCommandContext& form, QAction& sender);

enum TCombineSpace : int { csCIE, csCMYK, csHSV, csRGB, csYCbCr, csYIQ, csYUV };
// The channel combination dialog for the space; on OK the chosen windows'
// images are combined into a new RGB window.
void CombineChannelsItemClick(TCommandContext& form, QAction& sender);

}  // namespace commands
