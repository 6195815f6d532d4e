#pragma once
// The imaging library's about box: the product's name and version, a
// notice, the product picture on a white panel, and link labels for the
// maker's web and e-mail addresses, made when the box is shown.
#include <QDialog>
#include <QList>
#include <QPixmap>

class QLabel;
class QPushButton;
class TqoURLLabel;

namespace components {
class TBevelPanel;
}

class TzalImgAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TzalImgAboutBox(QWidget* owner = nullptr);

    components::TBevelPanel* Panel() const { return panel_; }
    QPushButton* OkButton() const { return okButton_; }
    // The web and the e-mail link once the box was shown (empty before).
    QList<TqoURLLabel*> Links() const { return links_; }

    // The notice under the version: the setting "AboutNotice" of the
    // program's key, or the maker's rights line.
    static QString NoticeText();
    // The product picture, 96 x 99.
    static QPixmap ProductPicture();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* PanelLabel(const char* name, const QString& caption, const QRect& geometry);
    TqoURLLabel* AddLink(const char* name, const QString& address, QPoint at);

    components::TBevelPanel* panel_;
    QPushButton* okButton_;
    QList<TqoURLLabel*> links_;
};
