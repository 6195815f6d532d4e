// The imaging about box: its layout once shown, its links, and that the
// About command frees it when it closes.
#include "apps/pixwright/form_img_about.h"
#include "pixwright_process_fixture.h"

#include "imaging/components/controls/bevel_panel.h"
#include "twain/app/link_settings.h"
#include "twain/app/url_label.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using testsupport::Find;
using testsupport::PixwrightProcess;
using testsupport::WhenModal;

// The about box is built but not yet shown, so its title is set while Links() is still empty; the
// links come only with the first showing, and every size and position below is checked after
// show().
TEST(PixwrightAbout, LayoutAndLinksOnceShown) {
    testsupport::ScratchHome home;
    QList<QUrl> opened;
    // The scope swaps in desktop link handling for this test: the first callable accepts every
    // link type, and the second records each URL in `opened` instead of launching it. That lets
    // the click below be counted.
    TqoURLLabelDesktopScope desktop([](TqoLinkType) { return true; }, [&](const QUrl& url) { opened << url; });
    TzalImgAboutBox box;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About"));
    EXPECT_TRUE(box.Links().isEmpty());
    box.show();
    EXPECT_EQ(box.size(), QSize(297, 206));
    EXPECT_EQ(box.Panel()->geometry(), QRect(8, 8, 281, 161));
    EXPECT_EQ(box.OkButton()->geometry(), QRect(112, 176, 73, 24));
    EXPECT_TRUE(box.OkButton()->isDefault());
    EXPECT_EQ(Find<QLabel>(box, "ProductName")->text(), QStringLiteral("Pictorion for Delphi "));
    EXPECT_EQ(Find<QLabel>(box, "Version")->text(), QStringLiteral("Version 1.6"));
    EXPECT_EQ(Find<QLabel>(box, "Notice")->text(), TzalImgAboutBox::NoticeText());
    EXPECT_EQ(Find<QLabel>(box, "Image1")->pixmap().size(), QSize(96, 99));

    const QList<TqoURLLabel*> links = box.Links();
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0]->parentWidget(), box.Panel());
    EXPECT_EQ(links[0]->pos(), QPoint(60, 110));
    EXPECT_EQ(links[1]->pos(), QPoint(38, 130));
    EXPECT_EQ(links[0]->URL(), links::MakerWebAddress());
    EXPECT_EQ(links[1]->URL(), links::MakerMailAddress());
    EXPECT_EQ(links[1]->LinkType(), TqoLinkType::mailto);
    // Each link lies inside the panel.
    for (TqoURLLabel* link : links) EXPECT_TRUE(QRect(QPoint(), box.Panel()->size()).contains(link->geometry()));
    // Clicking the mail link must reach the recording callable exactly once, with a mailto URL.
    QTest::mouseClick(links[1], Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].scheme(), QStringLiteral("mailto"));

    // A second showing makes no more links.
    box.hide();
    box.show();
    EXPECT_EQ(box.Links().size(), 2);
}

// WhenModal runs its callable once the box shows modally. Clicking OK there closes the box, so
// that Run can return.
TEST_F(PixwrightProcess, AboutShowsTheBoxAndFreesItAfterwards) {
    bool shown = false;
    WhenModal<TzalImgAboutBox>([&shown](TzalImgAboutBox& box) {
        shown = true;
        QTest::mouseClick(box.OkButton(), Qt::LeftButton);
    });
    Run("AboutItem");
    EXPECT_TRUE(shown);
    // After the command returns, no about box is left among the main form's children.
    EXPECT_TRUE(form_.findChildren<TzalImgAboutBox*>().isEmpty());
}
