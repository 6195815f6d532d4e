// Choices made in the preferences dialog reach the scan: File > Preference,
// a colour and an area, Scan, and the page that arrives has them, from the
// virtual scanner and from SANE's test device.
#include "tests/apps/scanwright_test_support.h"

#include "apps/scanwright/picture_view.h"
#include "imaging/components/controls/real_edit.h"
#include "imaging/model/image.h"
#include "twain/app/dlg_twain_pref.h"
#include "twain/app/twain_component.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <thread>

namespace scanwrighttest {
namespace {

// What the test does in the dialog.
struct Choices {
    bool chooseInches = true;          // else the unit the source came with
    const char* resolution = nullptr;  // typed, else the source's own
};

// What the dialog showed.
struct Chosen {
    Choices choices;
    double xResolution = 0, yResolution = 0;  // what the dialog showed for the source
    QString unitShown;
    bool verticalOpen = true;  // the vertical resolution could be typed in
    bool done = false;
};

// Once the dialog is up with its sources listed: the source, Color
// "Gray 256", perhaps inches and a resolution, an area of 2 x 3 units from
// the top left, Scan.
void ChooseWhenShown(const QString& source, Chosen& chosen, int triesLeft = 500) {
    QTimer::singleShot(10, [source, &chosen, triesLeft] {
        auto* dialog = qobject_cast<TDlgTwainPref*>(QApplication::activeModalWidget());
        auto* sources = dialog ? dialog->findChild<QComboBox*>(QStringLiteral("cbSource")) : nullptr;
        if (!sources || sources->count() == 0) {
            ASSERT_GT(triesLeft, 0) << "the dialog never came up";
            ChooseWhenShown(source, chosen, triesLeft - 1);
            return;
        }
        auto choose = [dialog](const char* name, const QString& text) {
            auto* list = dialog->findChild<QComboBox*>(QString::fromLatin1(name));
            const int index = list->findText(text);
            ASSERT_GE(index, 0) << name << ": " << text.toStdString();
            list->setCurrentIndex(index);
            emit list->activated(index);
        };
        choose("cbSource", source);
        choose("cbPixelType", QStringLiteral("Gray 256"));
        if (chosen.choices.chooseInches) choose("cbUnit", QStringLiteral("Inch"));
        chosen.unitShown = dialog->findChild<QComboBox*>(QStringLiteral("cbUnit"))->currentText();
        chosen.verticalOpen = dialog->findChild<TzalRealSpin*>(QStringLiteral("rsVert"))->isEnabled();
        auto type = [dialog](const char* name, const char* text) {
            auto* edit = dialog->findChild<TzalRealSpin*>(QString::fromLatin1(name));
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromLatin1(text));
        };
        if (chosen.choices.resolution) type("rsHoriz", chosen.choices.resolution);
        type("rsLeft", "0");
        type("rsTop", "0");
        type("rsRight", "2");
        type("rsBottom", "3");
        chosen.xResolution = double(dialog->findChild<TzalRealSpin*>(QStringLiteral("rsHoriz"))->Value());
        chosen.yResolution = double(dialog->findChild<TzalRealSpin*>(QStringLiteral("rsVert"))->Value());
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnScan")), Qt::LeftButton);
        chosen.done = true;
    });
}

class ScanwrightPreferences : public ScanwrightForm {
protected:
    void ScanThroughPreferences(const QString& source, Choices choices = {}) {
        auto form = Make();
        form->show();
        Chosen chosen;
        chosen.choices = choices;
        ChooseWhenShown(source, chosen);
        form->Item("PreferenceItem")->trigger();
        ASSERT_TRUE(chosen.done);
        EXPECT_EQ(chosen.unitShown, QStringLiteral("Inch")) << "the unit the source came with";
        EXPECT_FALSE(chosen.verticalOpen) << "the aspect ratio is kept, so the vertical resolution follows";
        // SANE's pages are read on the source's own thread.
        for (int i = 0; i < 5000 && form->Image1()->Picture().Empty(); ++i) {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        TzalImage& page = const_cast<TzalImage&>(form->Image1()->Picture());
        ASSERT_FALSE(page.Empty()) << form->StatusText().toStdString();
        EXPECT_EQ(page.ImageFormat(), IF_GREY8);
        if (choices.resolution) {
            EXPECT_EQ(chosen.xResolution, QString::fromLatin1(choices.resolution).toDouble());
        }
        EXPECT_NEAR(page.Width(), 2 * chosen.xResolution, 2);
        EXPECT_NEAR(std::abs(page.Height()), 3 * chosen.yResolution, 2);
        EXPECT_TRUE(told.empty()) << told.front().toStdString();
        EXPECT_TRUE(errors.empty());
        for (int i = 0; i < 100 && form->zalTWAIN().DSMOpen(); ++i) Pump();
        EXPECT_FALSE(form->zalTWAIN().DSMOpen());

        QString name, id;
        ReadSourceInfoWhenShown([&](TFormSrcInfo& info) {
            name = info.Value("lValProductName")->text();
            id = info.Value("lValTWAINID")->text();
        });
        form->Item("SourceInfoItem")->trigger();
        EXPECT_EQ(name, source) << "the source last used";
        EXPECT_NE(id, QStringLiteral("00000000"));
    }
};

TEST_F(ScanwrightPreferences, ColourAndAreaReachTheVirtualScanner) {
    ScanThroughPreferences(QString::fromLatin1(kFlatbed));
}

// With no unit chosen the dialog shows the source's own, and a typed
// resolution and area are sent in it.
TEST_F(ScanwrightPreferences, TypedValuesReachTheVirtualScannerInTheUnitShown) {
    ScanThroughPreferences(QString::fromLatin1(kFlatbed), {.chooseInches = false, .resolution = "150"});
}

TEST_F(ScanwrightPreferences, ColourAndAreaReachTheSaneTestDevice) {
    UseSaneTestBackend();
    folder_.Add(VELTRANE_SANE_SCANNER_MODULE, "libveltrane_sane_scanner.so");
    const QString device = QStringLiteral("frontend-tester (test:0)");
    {
        auto probe = Make();
        QStringList sources;
        probe->zalTWAIN().GetSourceList(sources);
        if (!sources.contains(device)) GTEST_SKIP() << "the SANE test backend could not be loaded (libsane1 installs it)";
    }
    ScanThroughPreferences(device);
    ScanThroughPreferences(device, {.chooseInches = false, .resolution = "150"});
}

}  // namespace
}  // namespace scanwrighttest
