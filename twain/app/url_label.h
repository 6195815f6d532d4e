#pragma once
// A label that shows a web or e-mail address and opens it with the desktop's
// handler when clicked. It looks like a link (blue, underlined, hand cursor)
// only when the address can be opened: `Auto` asks the desktop whether a
// handler for the scheme is registered, `Link` always looks like one,
// `Passive` never does and never opens anything.
//
// The desktop is reached through two replaceable functions, so tests (and
// runs without a desktop) decide what is found and see what would be opened:
// - the handler probe (default: `xdg-mime query default x-scheme-handler/<scheme>`;
//   empty output or a missing tool means no handler), asked at construction
//   and when the link type changes;
// - the opener (default: QDesktopServices::openUrl).
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QUrl>
#include <functional>

enum class TqoLabelType { Auto, Passive, Link };
enum class TqoLinkType { http, mailto };

// A font with its colour, as a label's look carries both.
struct TqoLabelFont {
    QFont Font;
    QColor Color;
};

class TqoURLLabel : public QLabel {
    Q_OBJECT
public:
    using HandlerProbe = std::function<bool(TqoLinkType)>;
    using Opener = std::function<void(const QUrl&)>;

    explicit TqoURLLabel(QWidget* parent = nullptr);

    // The address without its scheme prefix. Writing "mailto:x@y" or
    // "http://x/y" strips the prefix; an address holding "@" becomes a mail
    // address, one holding "/" a web address ("/" wins).
    QString URL() const { return url_; }
    void SetURL(const QString& value);
    bool ShowPrefix() const { return showPrefix_; }
    void SetShowPrefix(bool value);
    TqoLabelType LabelType() const { return labelType_; }
    void SetLabelType(TqoLabelType value);
    TqoLinkType LinkType() const { return linkType_; }
    // Changing the type asks the handler probe again and swaps a default
    // address for the other type's default.
    void SetLinkType(TqoLinkType value);
    bool URLAsHint() const { return urlAsHint_; }
    void SetURLAsHint(bool value);
    const TqoLabelFont& LinkFont() const { return linkFont_; }
    void SetLinkFont(const TqoLabelFont& value) { linkFont_ = value; }
    const TqoLabelFont& PassiveFont() const { return passiveFont_; }
    void SetPassiveFont(const TqoLabelFont& value) { passiveFont_ = value; }

    // The label's text. Once written here, the link text no longer replaces it.
    QString Caption() const { return text(); }
    void SetCaption(const QString& value);
    // The colour of the look now shown (the look's font keeps its own).
    void SetTextColor(const QColor& color);

    // The address as shown: with or without "http://" / "mailto:".
    QString LinkText() const { return linkText_; }
    // Whether the last handler probe found a handler.
    bool HasHandler() const { return hasHandler_; }
    // Whether the label looks like a link and a click opens it.
    bool IsLink() const;
    // The address a click opens: the scheme's prefix and URL().
    QUrl TargetUrl() const;

    std::function<void(TqoURLLabel*)> OnClick;
    std::function<void(TqoURLLabel*)> OnDblClick;

    // Replace the desktop functions for the whole process (an empty function
    // restores the default); both return the one they replaced.
    static HandlerProbe SetHandlerProbe(HandlerProbe probe);
    static Opener SetOpener(Opener opener);
    // The default probe (asked once per scheme and remembered): the desktop
    // names a handler for the scheme.
    static bool DesktopHasHandler(TqoLinkType type);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void Click();
    void TestHandler();
    void ChooseLook();
    void ApplyFont(const TqoLabelFont& look);
    void RebuildLinkText();
    void UpdateHint();

    QString url_;
    QString linkText_;
    bool showPrefix_ = false;
    TqoLabelType labelType_ = TqoLabelType::Auto;
    TqoLinkType linkType_ = TqoLinkType::http;
    bool urlAsHint_ = false;
    bool hasHandler_ = false;
    bool captionSet_ = false;
    TqoLabelFont linkFont_;
    TqoLabelFont passiveFont_;
};

// Restores the process's handler probe and opener when it goes, for tests.
class TqoURLLabelDesktopScope {
public:
    TqoURLLabelDesktopScope(TqoURLLabel::HandlerProbe probe, TqoURLLabel::Opener opener)
        : probe_(TqoURLLabel::SetHandlerProbe(std::move(probe))),
          opener_(TqoURLLabel::SetOpener(std::move(opener))) {}
    ~TqoURLLabelDesktopScope() {
        TqoURLLabel::SetHandlerProbe(probe_);
        TqoURLLabel::SetOpener(opener_);
    }
    TqoURLLabelDesktopScope(const TqoURLLabelDesktopScope&) = delete;
    TqoURLLabelDesktopScope& operator=(const TqoURLLabelDesktopScope&) = delete;

private:
    TqoURLLabel::HandlerProbe probe_;
    TqoURLLabel::Opener opener_;
};
