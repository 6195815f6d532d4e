/*
 * Implements the link label. Each setter stores its property and then re-runs only the steps that
 * depend on it: TestHandler refreshes hasHandler_, ChooseLook picks the link or passive look from
 * IsLink, and RebuildLinkText composes the shown address and tooltip. The handler probe and opener
 * live in function-local statics shared by every label, so replacing either one changes the
 * behaviour of all labels in the process.
 */
#include "twain/app/url_label.h"

#include "twain/app/link_settings.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QProcess>
#include <optional>

namespace {

const QString kHttpPrefix = QStringLiteral("http://");
const QString kMailtoPrefix = QStringLiteral("mailto:");

// Any type other than http gets the mailto prefix.
QString Prefix(TqoLinkType type) { return type == TqoLinkType::http ? kHttpPrefix : kMailtoPrefix; }

// The registered handler of a URL scheme, as the desktop's own tool names it.
bool QueryDesktopHandler(const QString& scheme) {
    QProcess xdgMime;
    xdgMime.start(QStringLiteral("xdg-mime"),
                  {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme});
    // A missing tool is no handler, and so is one that hangs.
    if (!xdgMime.waitForStarted(2000)) return false;
    if (!xdgMime.waitForFinished(3000)) {
        xdgMime.kill();
        // Waiting after the kill lets the killed process be collected before the QProcess goes out
        // of scope.
        xdgMime.waitForFinished(1000);
        return false;
    }
    if (xdgMime.exitStatus() != QProcess::NormalExit || xdgMime.exitCode() != 0) return false;
    // Any non-empty answer counts as a handler; its content is not examined.
    return !xdgMime.readAllStandardOutput().trimmed().isEmpty();
}

// A function-local static is created on first use, so a probe can be installed before any label
// exists.
TqoURLLabel::HandlerProbe& Probe() {
    static TqoURLLabel::HandlerProbe probe;
    return probe;
}

TqoURLLabel::Opener& OpenerSlot() {
    static TqoURLLabel::Opener opener;
    return opener;
}

}  // namespace

TqoURLLabel::TqoURLLabel(QWidget* parent) : QLabel(parent) {
    // Captions are addresses: an "&" in one is a character, not a mnemonic.
    setTextFormat(Qt::PlainText);
    // Must come before ChooseLook, because IsLink reads hasHandler_.
    TestHandler();
    linkFont_.Font = font();
    linkFont_.Font.setUnderline(true);
    linkFont_.Color = QColor(0, 0, 255);
    passiveFont_.Font = font();
    // The colour is read before ApplyFont overwrites the palette, so the passive look keeps the
    // widget's original text colour.
    passiveFont_.Color = palette().color(QPalette::WindowText);
    SetURL(links::DefaultWebAddress());
    // SetURL calls ChooseLook only when the link type changes, so the first look is applied here
    // regardless.
    ChooseLook();
    // The field only: the hint stays as the address setter left it.
    urlAsHint_ = true;
}

void TqoURLLabel::SetURL(const QString& value) {
    // An equal address returns early, so the text and hint are not rebuilt.
    if (value == url_) return;
    const TqoLinkType before = linkType_;
    // An address holding neither "@" nor "/" keeps the current type. Because the "/" test comes
    // second, it wins when both characters are present.
    if (value.contains(QLatin1Char('@'))) linkType_ = TqoLinkType::mailto;
    if (value.contains(QLatin1Char('/'))) linkType_ = TqoLinkType::http;
    const QString head = value.left(7).toLower();
    // Both prefixes are exactly 7 characters long, so mid(7) strips either one.
    url_ = (head == kMailtoPrefix || head == kHttpPrefix) ? value.mid(7) : value;
    // A new scheme may have a different handler: the look must tell the
    // truth about what a click does.
    if (linkType_ != before) {
        TestHandler();
        ChooseLook();
    }
    RebuildLinkText();
}

void TqoURLLabel::SetShowPrefix(bool value) {
    showPrefix_ = value;
    RebuildLinkText();
}

void TqoURLLabel::SetLabelType(TqoLabelType value) {
    if (value == labelType_) return;
    labelType_ = value;
    ChooseLook();
}

void TqoURLLabel::SetLinkType(TqoLinkType value) {
    if (value == linkType_) return;
    linkType_ = value;
    TestHandler();
    ChooseLook();
    // An address is swapped only when it exactly equals the other type's default; any other
    // address is kept.
    if (value == TqoLinkType::http && url_ == links::DefaultMailAddress())
        url_ = links::DefaultWebAddress();
    else if (value == TqoLinkType::mailto && url_ == links::DefaultWebAddress())
        url_ = links::DefaultMailAddress();
    RebuildLinkText();
}

void TqoURLLabel::SetURLAsHint(bool value) {
    if (value == urlAsHint_) return;
    urlAsHint_ = value;
    UpdateHint();
}

void TqoURLLabel::SetCaption(const QString& value) {
    captionSet_ = true;
    setText(value);
}

void TqoURLLabel::SetTextColor(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

bool TqoURLLabel::IsLink() const {
    return labelType_ == TqoLabelType::Link || (hasHandler_ && labelType_ == TqoLabelType::Auto);
}

QUrl TqoURLLabel::TargetUrl() const { return QUrl(Prefix(linkType_) + url_, QUrl::TolerantMode); }

// std::exchange returns the previous probe, which lets a caller restore it later.
TqoURLLabel::HandlerProbe TqoURLLabel::SetHandlerProbe(HandlerProbe probe) {
    return std::exchange(Probe(), std::move(probe));
}

TqoURLLabel::Opener TqoURLLabel::SetOpener(Opener opener) { return std::exchange(OpenerSlot(), std::move(opener)); }

bool TqoURLLabel::DesktopHasHandler(TqoLinkType type) {
    return QueryDesktopHandler(type == TqoLinkType::http ? QStringLiteral("http") : QStringLiteral("mailto"));
}

void TqoURLLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // A release outside the label's rectangle is not a click, so dragging off the label cancels
    // it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Click();
}

void TqoURLLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    QLabel::mouseDoubleClickEvent(event);
    if (OnDblClick) OnDblClick(this);
}

void TqoURLLabel::Click() {
    if (OnClick) OnClick(this);
    // OnClick fires even for a passive label; only the opening step depends on IsLink.
    if (!IsLink()) return;
    // Whether the desktop managed to open it is not ours to report.
    if (OpenerSlot())
        OpenerSlot()(TargetUrl());
    else
        QDesktopServices::openUrl(TargetUrl());
}

void TqoURLLabel::TestHandler() {
    if (Probe()) {
        hasHandler_ = Probe()(linkType_);
        return;
    }
    // The registrations do not change while the program runs, and asking
    // starts a process: ask once per scheme.
    static std::optional<bool> http, mailto;
    // These caches are shared by all labels and are skipped entirely while an installed probe is
    // set, whose answers are not cached.
    std::optional<bool>& known = linkType_ == TqoLinkType::http ? http : mailto;
    if (!known) known = DesktopHasHandler(linkType_);
    hasHandler_ = *known;
}

void TqoURLLabel::ChooseLook() {
    if (IsLink()) {
        ApplyFont(linkFont_);
        setCursor(Qt::PointingHandCursor);
    } else {
        ApplyFont(passiveFont_);
        unsetCursor();
    }
}

void TqoURLLabel::ApplyFont(const TqoLabelFont& look) {
    setFont(look.Font);
    SetTextColor(look.Color);
}

void TqoURLLabel::RebuildLinkText() {
    linkText_ = showPrefix_ ? Prefix(linkType_) + url_ : url_;
    // Once a caption has been set, the shown text stays as it is, but the hint still follows the
    // link text.
    if (!captionSet_) setText(linkText_);
    UpdateHint();
}

void TqoURLLabel::UpdateHint() { setToolTip(urlAsHint_ ? linkText_ : QString()); }
