#pragma once
// TBevelPanel: a plain panel with an outer and an inner one-pixel bevel and
// a border between them, as forms frame their contents. Children laid out
// by ContentsRect() sit inside both bevels and the border.
#include <QWidget>

namespace components {

enum TPanelBevel { bvNone, bvLowered, bvRaised };

class TBevelPanel : public QWidget {
    Q_OBJECT
public:
    // A raised outer bevel, no inner bevel, no border.
    explicit TBevelPanel(QWidget* parent = nullptr);

    TPanelBevel BevelOuter() const { return outer_; }
    void SetBevelOuter(TPanelBevel value);
    TPanelBevel BevelInner() const { return inner_; }
    void SetBevelInner(TPanelBevel value);
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int value);
    // Pixels between the panel's edge and its contents on each side.
    int Inset() const;
    QRect ContentsRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TPanelBevel outer_ = bvRaised;
    TPanelBevel inner_ = bvNone;
    int borderWidth_ = 0;
};

}  // namespace components
