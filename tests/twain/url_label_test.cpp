/*
 * Tests TqoURLLabel, a Qt label that holds a web or mail address, and TzalAboutBox, which shows
 * three such labels. A label stores its address without a scheme prefix and chooses http or mailto
 * from the text. Its caption follows the address until one is set by hand. It looks and acts like
 * a link only when its label type and the desktop's handler for its scheme allow it. Each test
 * builds a ScratchHome first and, where it makes labels, a FakeDesktop before them, so the
 * registry defaults and the desktop calls the labels make are the test's own.
 */
#include "common/scratch_home.h"
#include "common/test_support.h"
#include "imaging/components/controls/bevel_panel.h"
#include "platform/registry.h"
#include "twain/app/about_box.h"
#include "twain/app/link_settings.h"
#include "twain/app/url_label.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace {

// A desktop whose handlers the test decides, and which records what it
// was asked to open.
class FakeDesktop {
public:
    // The scope gets two lambdas: one says whether a handler exists for a link type, read from
    // http_ or mailto_; the other records each URL it is asked to open.
    explicit FakeDesktop(bool http = true, bool mailto = true)
        : scope_([this](TqoLinkType t) { return t == TqoLinkType::http ? http_ : mailto_; },
                 [this](const QUrl& url) { opened.push_back(url.toString()); }),
          http_(http),
          mailto_(mailto) {}
    // Every URL the labels opened, in order, as text.
    std::vector<QString> opened;

private:
    // Declared before http_ and mailto_, so it is built first; its lambdas read those flags
    // through this only when called, after construction has finished.
    TqoURLLabelDesktopScope scope_;
    bool http_, mailto_;
};

// Clicks two pixels in from the top left, which is inside any label that has a size.
void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(2, 2)); }

TEST(URLLabel, NewLabelShowsTheDefaultWebAddressAsALink) {
    testsupport::ScratchHome home;
    FakeDesktop desktop;
    TqoURLLabel label;
    EXPECT_EQ(label.URL(), links::DefaultWebAddress());
    EXPECT_EQ(label.LinkType(), TqoLinkType::http);
    // Auto takes its link state from the handler, and the fake desktop has one here.
    EXPECT_EQ(label.LabelType(), TqoLabelType::Auto);
    EXPECT_FALSE(label.ShowPrefix());
    EXPECT_EQ(label.Caption(), label.URL());
    EXPECT_TRUE(label.URLAsHint());
    // The hint was set while URLAsHint was still off.
    EXPECT_EQ(label.toolTip(), QString());
    // Link styling: underlined text, blue window text and a pointing-hand cursor.
    EXPECT_TRUE(label.font().underline());
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
}

TEST(URLLabel, AddressesAreStoredWithoutTheirPrefixAndChooseTheLinkType) {
    testsupport::ScratchHome home;
    FakeDesktop desktop;
    struct Case {
        const char* from;  // set first, to start from the other type
        const char* value;
        const char* url;
        TqoLinkType type;
        const char* prefixed;
    };
    const Case cases[] = {
        {"a/b", "MAILTO:me@mail.example", "me@mail.example", TqoLinkType::mailto, "mailto:me@mail.example"},
        {"a/b", "mailto:me@mail.example", "me@mail.example", TqoLinkType::mailto, "mailto:me@mail.example"},
        {"x@y", "HTTP://www.a.example/p", "www.a.example/p", TqoLinkType::http, "http://www.a.example/p"},
        // "/" wins over "@".
        {"x@y", "me@host.example/page", "me@host.example/page", TqoLinkType::http, "http://me@host.example/page"},
        // Neither sign: the type stays.
        {"x@y", "plain", "plain", TqoLinkType::mailto, "mailto:plain"},
        {"a/b", "plain", "plain", TqoLinkType::http, "http://plain"},
        // Only a whole prefix is taken off.
        {"a/b", "http:/x", "http:/x", TqoLinkType::http, "http://http:/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TqoURLLabel label;
        // Setting from first puts the label in the opposite type, so each case shows whether the
        // new value switches it.
        label.SetURL(QString::fromLatin1(c.from));
        label.SetURL(QString::fromLatin1(c.value));
        EXPECT_EQ(label.URL(), QString::fromLatin1(c.url));
        EXPECT_EQ(label.LinkType(), c.type);
        EXPECT_EQ(label.Caption(), QString::fromLatin1(c.url));
        label.SetShowPrefix(true);
        EXPECT_EQ(label.Caption(), QString::fromLatin1(c.prefixed));
        // TargetUrl is the prefixed caption parsed in tolerant mode.
        EXPECT_EQ(label.TargetUrl(), QUrl(QString::fromLatin1(c.prefixed), QUrl::TolerantMode));
    }
}

TEST(URLLabel, ACaptionWrittenByTheUserStays) {
    testsupport::ScratchHome home;
    FakeDesktop desktop;
    TqoURLLabel label;
    label.SetURL(QStringLiteral("www.one.example"));
    // A caption set by hand is no longer replaced when the address changes.
    label.SetCaption(QStringLiteral("Our web site"));
    label.SetURL(QStringLiteral("www.one.example"));
    label.SetURL(QStringLiteral("www.two.example"));
    label.SetShowPrefix(true);
    EXPECT_EQ(label.Caption(), QStringLiteral("Our web site"));
    // LinkText still follows the address and the shown prefix, apart from the caption.
    EXPECT_EQ(label.LinkText(), QStringLiteral("http://www.two.example"));
    label.SetURLAsHint(false);
    EXPECT_EQ(label.toolTip(), QString());
    // Turning URLAsHint on puts LinkText into the tooltip; turning it off clears the tooltip.
    label.SetURLAsHint(true);
    EXPECT_EQ(label.toolTip(), QStringLiteral("http://www.two.example"));
}

TEST(URLLabel, ClickOpensOnlyWhatLooksLikeALink) {
    testsupport::ScratchHome home;
    struct Case {
        bool handler;
        TqoLabelType type;
        bool opens;
    };
    // Auto is a link only when the desktop has a handler, Passive never is, and Link always is,
    // even with no handler.
    const Case cases[] = {
        {true, TqoLabelType::Auto, true},     {false, TqoLabelType::Auto, false},
        {true, TqoLabelType::Passive, false}, {false, TqoLabelType::Passive, false},
        {true, TqoLabelType::Link, true},     {false, TqoLabelType::Link, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "handler " << c.handler << " type " << int(c.type));
        FakeDesktop desktop(c.handler, c.handler);
        TqoURLLabel label;
        label.resize(200, 20);
        label.SetURL(QStringLiteral("www.site.example"));
        label.SetLabelType(c.type);
        int clicks = 0;
        // OnClick runs once per click in every case, whether or not anything is opened.
        label.OnClick = [&](TqoURLLabel* sender) {
            EXPECT_EQ(sender, &label);
            ++clicks;
        };
        Click(&label);
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(label.IsLink(), c.opens);
        EXPECT_EQ(label.font().underline(), c.opens);
        EXPECT_EQ(label.cursor().shape(), c.opens ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // Only labels that are links open their address, with the http prefix added.
        ASSERT_EQ(desktop.opened.size(), c.opens ? 1u : 0u);
        if (c.opens) {
            EXPECT_EQ(desktop.opened[0], QStringLiteral("http://www.site.example"));
        }
    }
}

TEST(URLLabel, EachSchemeAsksForItsOwnHandler) {
    testsupport::ScratchHome home;
    FakeDesktop desktop(/*http=*/true, /*mailto=*/false);
    TqoURLLabel label;
    label.resize(200, 20);
    // The default http address with an http handler present makes a link.
    EXPECT_TRUE(label.IsLink());
    label.SetURL(QStringLiteral("mailto:me@mail.example"));
    // A mailto address switches the type, and with no mailto handler an Auto label stops being a
    // link, so the click opens nothing.
    EXPECT_FALSE(label.HasHandler());
    EXPECT_FALSE(label.IsLink());
    Click(&label);
    EXPECT_TRUE(desktop.opened.empty());
    label.SetLinkType(TqoLinkType::http);
    EXPECT_TRUE(label.IsLink());
    Click(&label);
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(desktop.opened[0], QStringLiteral("http://me@mail.example"));
}

TEST(URLLabel, ChangingTheLinkTypeSwapsTheDefaultAddresses) {
    testsupport::ScratchHome home;
    {
        // Both defaults are written before the label is built, and the registry object is closed
        // at the brace, so the new label starts from them.
        platform::TRegistry reg(platform::HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(links::kLinksKey, true));
        reg.WriteString(QStringLiteral("DefaultWebAddress"), QStringLiteral("www.ours.example"));
        reg.WriteString(QStringLiteral("DefaultMailAddress"), QStringLiteral("desk@ours.example"));
    }
    FakeDesktop desktop;
    TqoURLLabel label;
    EXPECT_EQ(label.URL(), QStringLiteral("www.ours.example"));
    // The URL still equals the web default, so switching to mailto swaps in the mail default, and
    // the caption follows it.
    label.SetLinkType(TqoLinkType::mailto);
    EXPECT_EQ(label.URL(), QStringLiteral("desk@ours.example"));
    EXPECT_EQ(label.Caption(), QStringLiteral("desk@ours.example"));
    label.SetLinkType(TqoLinkType::http);
    EXPECT_EQ(label.URL(), QStringLiteral("www.ours.example"));
    // Another address is kept whatever the type.
    label.SetURL(QStringLiteral("www.else.example"));
    label.SetLinkType(TqoLinkType::mailto);
    EXPECT_EQ(label.URL(), QStringLiteral("www.else.example"));
}

// The desktop's own tool decides: a handler named, none, or no tool.
TEST(URLLabel, DesktopHandlerComesFromXdgMime) {
    testsupport::TempDir bin;
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    auto writeTool = [&](const char* body) {
        const std::string tool = bin.file("xdg-mime");
        std::ofstream(tool) << "#!/bin/sh\n" << body << "\n";
        chmod(tool.c_str(), 0755);
    };
    // PATH becomes the temporary directory alone, so the only xdg-mime found is the script written
    // there.
    setenv("PATH", bin.path().c_str(), 1);
    // The script prints a handler only when its third argument names the http scheme handler and
    // exits 0 either way, so mailto gets empty output and counts as having no handler.
    writeTool("[ \"$3\" = x-scheme-handler/http ] && echo browser.desktop; exit 0");
    EXPECT_TRUE(TqoURLLabel::DesktopHasHandler(TqoLinkType::http));
    EXPECT_FALSE(TqoURLLabel::DesktopHasHandler(TqoLinkType::mailto));
    // Output with a non-zero exit status is not taken as a handler.
    writeTool("echo browser.desktop; exit 3");
    EXPECT_FALSE(TqoURLLabel::DesktopHasHandler(TqoLinkType::http));
    // With the tool gone, no handler is found.
    std::filesystem::remove(bin.file("xdg-mime"));
    EXPECT_FALSE(TqoURLLabel::DesktopHasHandler(TqoLinkType::http));
    // Restores PATH for later tests; if it was unset, it is set to empty here.
    setenv("PATH", savedPath.c_str(), 1);
}

TEST(AboutBox, ShowsThreeLinksFromTheSettings) {
    testsupport::ScratchHome home;
    {
        platform::TRegistry reg(platform::HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(links::kLinksKey, true));
        reg.WriteString(QStringLiteral("MakerMailAddress"), QStringLiteral("scan@ours.example"));
    }
    FakeDesktop desktop;
    TzalAboutBox box;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About"));
    // Before exec the box lists no links.
    EXPECT_TRUE(box.Links().isEmpty());
    int result = -1;
    // exec blocks in its own event loop, so the checks run from a zero-delay timer that fires
    // inside that loop and ends it by clicking OK.
    QTimer::singleShot(0, [&] {
        auto* shown = qobject_cast<TzalAboutBox*>(QApplication::activeModalWidget());
        ASSERT_NE(shown, nullptr);
        const QList<TqoURLLabel*> links = shown->Links();
        ASSERT_EQ(links.size(), 3);
        const int tops[] = {100, 120, 140};
        // The middle address comes from the registry value written above; the other two come from
        // links::.
        const QString urls[] = {links::MakerWebAddress(), QStringLiteral("scan@ours.example"),
                                links::ProductWebAddress()};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(links[i]->parentWidget(), shown->Panel());
            EXPECT_EQ(links[i]->geometry().topLeft(), QPoint(8, tops[i]));
            EXPECT_EQ(links[i]->width(), 220);
            EXPECT_EQ(links[i]->URL(), urls[i]);
            EXPECT_EQ(links[i]->Caption(), urls[i]);
        }
        EXPECT_EQ(links[1]->LinkType(), TqoLinkType::mailto);
        EXPECT_EQ(shown->Panel()->height(), 169);
        EXPECT_EQ(shown->OkButton()->y(), 184);
        // Clicking the mail link opens it through the fake desktop with the mailto prefix.
        Click(links[1]);
        shown->OkButton()->click();
    });
    result = box.exec();
    // OK accepts the dialog, so exec returns QDialog::Accepted.
    EXPECT_EQ(result, QDialog::Accepted);
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(desktop.opened[0], QStringLiteral("mailto:scan@ours.example"));
}

}  // namespace
