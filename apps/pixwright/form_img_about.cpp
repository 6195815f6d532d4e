/*
 * Builds a fixed-size about box: a bevelled panel holding a drawn product picture, name, version
 * and notice labels, and an OK button below it. The notice comes from a registry value when one is
 * set, and from a built-in text otherwise. On the first show, the two link labels are added and
 * the panel, button and window grow to make room. Each show centres the box on its owner's window.
 */
#include "apps/pixwright/form_img_about.h"

#include "apps/pixwright/commands_file.h"
#include "imaging/components/controls/about_look.h"
#include "imaging/components/controls/bevel_panel.h"
#include "platform/registry.h"
#include "twain/app/link_settings.h"
#include "twain/app/url_label.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <exception>

namespace {

using components::ArialPixels;
using components::SetTextColor;

constexpr int kClientWidth = 297;
// The client area below the title bar of a 230-pixel-high window.
constexpr int kClientHeight = 206;
const QColor& kNavy = components::kAboutNavy;

}  // namespace

TzalImgAboutBox::TzalImgAboutBox(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("zalImgAboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setFont(ArialPixels(11));
    SetTextColor(this, Qt::black);

    panel_ = components::MakeAboutPanel(this, "Panel1");
    panel_->setGeometry(8, 8, 281, 105);

    auto* picture = new QLabel(panel_);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setGeometry(183, 1, 96, 99);
    picture->setPixmap(ProductPicture());
    // Over the picture's left edge, as the name is wider than the room beside it.
    QLabel* name = PanelLabel("ProductName", QStringLiteral("Pictorion for Delphi "), {17, 7, 199, 19});
    name->setFont(ArialPixels(16, true));
    PanelLabel("Version", QStringLiteral("Version 1.6"), {20, 54, 193, 14});
    QLabel* notice = PanelLabel("Notice", NoticeText(), {56, 70, 121, 29});
    notice->setWordWrap(true);

    okButton_ = new QPushButton(QStringLiteral("&Ok"), this);
    okButton_->setObjectName(QStringLiteral("OkButton"));
    okButton_->setDefault(true);
    okButton_->setFont(ArialPixels(11));
    okButton_->setGeometry(112, 120, 73, 24);
    // done(Accepted) closes the box with the same result as accept.
    connect(okButton_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

    // Height before the links exist; showEvent grows it to kClientHeight.
    setFixedSize(kClientWidth, 152);
}

QLabel* TzalImgAboutBox::PanelLabel(const char* name, const QString& caption, const QRect& geometry) {
    return components::AboutLabel(panel_, name, caption, geometry);
}

void TzalImgAboutBox::showEvent(QShowEvent* event) {
    // The links are made when the box is shown, so the desktop is asked
    // then whether it can open them.
    if (links_.isEmpty()) {
        // links_ is empty only on the first show, so the links and the growth happen once, however
        // often the box is shown.
        links_ << AddLink("WebLink", links::MakerWebAddress(), {60, 110})
               << AddLink("MailLink", links::MakerMailAddress(), {38, 130});
        // The panel is enlarged to hold the links at y 110 and 130, and OK moves below it to y
        // 176.
        panel_->resize(panel_->width(), 161);
        okButton_->move(okButton_->x(), 176);
        setFixedSize(kClientWidth, kClientHeight);
    }
    // Centred on the main window, or on whatever owns the box.
    if (QWidget* owner = parentWidget()) {
        QRect frame = frameGeometry();
        // Uses the owner's top-level window, so an owner nested inside a window still centres the
        // box on the whole window.
        frame.moveCenter(owner->window()->frameGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}

TqoURLLabel* TzalImgAboutBox::AddLink(const char* name, const QString& address, QPoint at) {
    auto* label = new TqoURLLabel(panel_);
    label->setObjectName(QString::fromLatin1(name));
    label->SetCaption(address);
    label->SetURL(address);
    label->SetTextColor(kNavy);
    label->move(at);
    label->adjustSize();
    label->show();
    return label;
}

QString TzalImgAboutBox::NoticeText() {
    // Returned when the key or value is missing, when the stored text is blank, or when registry
    // access throws.
    const QString fallback = QStringLiteral("\u00A9 Veltrane. All rights reserved.");
    try {
        platform::TRegistry registry(platform::HKEY_LOCAL_MACHINE);
        if (!registry.OpenKeyReadOnly(QString::fromLatin1(kPixwrightKey)) ||
            !registry.ValueExists(QStringLiteral("AboutNotice")))
            return fallback;
        const QString text = registry.ReadString(QStringLiteral("AboutNotice")).trimmed();
        return text.isEmpty() ? fallback : text;
    } catch (const std::exception&) {
        // Any std::exception from the registry gives the built-in text, so a registry failure does
        // not stop the box from opening.
        return fallback;
    }
}

QPixmap TzalImgAboutBox::ProductPicture() {
    // A framed photograph, hills under a sun, with a magnifier over its
    // corner; drawn below the top rows, which the product's name crosses.
    QPixmap pixmap(96, 99);
    // Transparent fill, so the panel shows around the drawing.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF photo(12, 32, 66, 46);
    p.setPen(QPen(kNavy, 2));
    p.setBrush(Qt::white);
    // A white frame 4 pixels wider than the photograph on every side.
    p.drawRect(photo.adjusted(-4, -4, 4, 4));
    QLinearGradient sky(0, photo.top(), 0, photo.bottom());
    sky.setColorAt(0, QColor(120, 170, 240));
    sky.setColorAt(1, QColor(220, 235, 255));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRect(photo);
    p.setBrush(QColor(255, 200, 60));
    p.drawEllipse(QPointF(60, 44), 6, 6);
    QPainterPath hills;
    hills.moveTo(photo.left(), photo.bottom());
    hills.lineTo(photo.left(), 64);
    hills.quadTo(28, 50, 44, 64);
    hills.quadTo(60, 56, photo.right(), 66);
    hills.lineTo(photo.right(), photo.bottom());
    hills.closeSubpath();
    p.setBrush(QColor(60, 140, 70));
    p.drawPath(hills);
    p.setPen(QPen(kNavy, 4));
    p.setBrush(QColor(255, 255, 255, 90));
    // A translucent lens over the photograph's lower-right corner, with its handle running down
    // and to the right.
    p.drawEllipse(QPointF(70, 74), 12, 12);
    p.setPen(QPen(kNavy, 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(79, 83), QPointF(90, 95));
    return pixmap;
}
