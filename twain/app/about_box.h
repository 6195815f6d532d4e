#pragma once
// The scanning component's about box: the product's name, version and
// notice on a white panel with its logo, and three link labels (the
// product's web page, the maker's web page and e-mail address, from the
// settings in link_settings.h) made when the box is shown.
#include <QDialog>

class QLabel;
class QPushButton;
class TqoURLLabel;

namespace components {
class TBevelPanel;
}

class TzalAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TzalAboutBox(QWidget* owner = nullptr);

    components::TBevelPanel* Panel() const { return panel_; }
    QPushButton* OkButton() const { return okButton_; }
    // The three links once the box was shown (empty before): the maker's
    // web address, the maker's e-mail address, the product's web address.
    QList<TqoURLLabel*> Links() const { return links_; }

    // The logo, 96 x 96 on a transparent ground.
    static QPixmap Logo();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* PanelLabel(const char* name, const QString& caption, const QRect& geometry);
    TqoURLLabel* AddLink(const QString& address, int top);
    void OKButtonClick();

    components::TBevelPanel* panel_;
    QPushButton* okButton_;
    QList<TqoURLLabel*> links_;
};
