#pragma once
// The channel combination dialog ("Combine images"): for each channel of a
// colour space, one of the open image windows. The lists hold the windows
// as they were when the dialog was filled; a window closed since then is
// never handed out.
#include <QDialog>
#include <QList>
#include <QPointer>

#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TFormChild;

class TFormCombineImage : public QDialog {
    Q_OBJECT
public:
    static constexpr int kChannels = 4;

    explicit TFormCombineImage(QWidget* parent = nullptr);

    // Every list offers every window, captioned with its title. Fills the
    // lists anew (never adds to what they hold).
    void ListWindows(const QList<TFormChild*>& windows);
    // "<text>:" beside channel 1..4; other numbers change nothing.
    void SetChannelCaption(int channel, const QString& text);
    // "Combine <name> to RGB".
    void SetColorSpaceName(const QString& name);
    // 3 or 4; three hide the fourth channel and shorten the dialog.
    void SetChannelCount(int count);
    int ChannelCount() const { return channelCount_; }
    // The window chosen for channel 1..4; nullptr for no choice, another
    // number, or a window closed since it was listed.
    TFormChild* GetChannelWindow(int channel) const;

private:
    QGroupBox* gbCombine_;
    QLabel* labels_[kChannels];
    QComboBox* lists_[kChannels];
    QPushButton* btnOK_;
    std::vector<QPointer<TFormChild>> windows_;
    int channelCount_ = kChannels;
};
