// Scanwright when the source the user chose is gone: Acquire and the
// preferences name it, the user chooses another source or cancels, nothing
// scans in its place without a word, and the choice is still there when the
// scanner is back.
#include "tests/apps/scanwright_test_support.h"
#include "tests/apps/when_modal.h"

#include "apps/scanwright/picture_view.h"
#include "imaging/model/image.h"
#include "twain/app/dlg_twain_pref.h"
#include "twain/app/twain_component.h"
#include "twain/app/twain_pref_store.h"
#include "twain/dsm/dsm_settings.h"
#include "twain/dsm/select_source_dialog.h"

#include <QComboBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace scanwrighttest {
namespace {

// A source whose module the source folder does not hold.
constexpr const char* kGone = dsmtest::kFakeScannerName;

// What the question showed.
struct MissingBoxSeen {
    bool shown = false;
    QString text, caption;
};

// Once the question is up: its text is read and the person presses button.
void AnswerMissingSourceBox(const char* button, MissingBoxSeen& seen) {
    testsupport::WhenModalShows<QMessageBox>([button, &seen](QMessageBox* box) {
        seen.shown = true;
        seen.text = box->text();
        seen.caption = box->windowTitle();
        auto* pressed = box->findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(pressed, nullptr) << button;
        QTest::mouseClick(pressed, Qt::LeftButton);
    });
}

// Then, in the source manager's list, the person picks name, or cancels for
// an empty name; listed receives what the list offered.
void PickInSourceList(const QString& name, QStringList& listed) {
    testsupport::WhenModalShows<dsm::TSelectSourceDialog>([name, &listed](dsm::TSelectSourceDialog* dialog) {
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("lbSources"));
        for (int i = 0; i < list->count(); ++i) listed << list->item(i)->text();
        if (name.isEmpty()) {
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
            return;
        }
        const QList<QListWidgetItem*> items = list->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << name.toStdString();
        list->setCurrentItem(items.first());
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnSelect")), Qt::LeftButton);
    });
}

// Once the preferences are up with their sources listed (the dialog lists
// them just after it shows).
void WhenPreferencesListed(std::function<void(TDlgTwainPref*)> action, int triesLeft = 500) {
    QTimer::singleShot(10, [action, triesLeft] {
        auto* dialog = qobject_cast<TDlgTwainPref*>(QApplication::activeModalWidget());
        auto* sources = dialog ? dialog->findChild<QComboBox*>(QStringLiteral("cbSource")) : nullptr;
        if (sources && sources->count() > 0)
            action(dialog);
        else if (triesLeft > 0)
            WhenPreferencesListed(action, triesLeft - 1);
        else
            ADD_FAILURE() << "the preferences never listed their sources";
    });
}

// While it lives, a question or list that comes up fails the test and is
// closed, so that a test expecting none cannot hang on one.
class NoQuestionExpected {
public:
    NoQuestionExpected() {
        QObject::connect(&timer_, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "unexpected question: " << modal->metaObject()->className();
                modal->close();
            }
        });
        timer_.start(20);
    }

private:
    QTimer timer_;
};

class ScanwrightMissingSource : public ScanwrightForm {
protected:
    static void ClickAcquire(TFormTWAIN& form) {
        QTest::mouseClick(form.findChild<QToolButton*>(QStringLiteral("sbAcquire")), Qt::LeftButton);
    }
    static void PumpUntilPicture(TFormTWAIN& form) {
        for (int i = 0; i < 100 && form.Image1()->Picture().Empty(); ++i) Pump();
        for (int i = 0; i < 100 && form.zalTWAIN().DSMOpen(); ++i) Pump();
    }
    static QString LastSourceName(TFormTWAIN& form) {
        QString name;
        ReadSourceInfoWhenShown([&](TFormSrcInfo& info) { name = info.Value("lValProductName")->text(); });
        form.Item("SourceInfoItem")->trigger();
        return name;
    }
    std::unique_ptr<TFormTWAIN> Shown() {
        auto form = Make();
        form->show();
        return form;
    }
};

// Cancel, at the question or in the list it leads to, scans nothing, opens
// no source in the gone one's place and keeps the choice.
TEST_F(ScanwrightMissingSource, AcquireNamesTheGoneSourceAndCancelScansNothing) {
    for (const bool throughTheList : {false, true}) {
        SCOPED_TRACE(throughTheList ? "cancelled in the list" : "cancelled at the question");
        dsm::SetDefaultSource(QString::fromLatin1(kGone));
        log_->calls.clear();
        auto form = Shown();
        MissingBoxSeen seen;
        QStringList listed;
        AnswerMissingSourceBox(throughTheList ? "btnChoose" : "btnCancel", seen);
        if (throughTheList) PickInSourceList(QString(), listed);
        ClickAcquire(*form);
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.text, QStringLiteral("Fake Scanner is not available."));
        EXPECT_EQ(seen.caption, QStringLiteral("Scanorion for Delphi"));
        if (throughTheList) {
            EXPECT_EQ(listed, (QStringList{kFlatbed, kFeeder}));
        }
        EXPECT_EQ(log_->Count(DAT_IDENTITY, MSG_OPENDS), 0) << "no source opened in its place";
        EXPECT_TRUE(form->Image1()->Picture().Empty());
        EXPECT_TRUE(told.empty()) << told.front().toStdString();
        EXPECT_TRUE(errors.empty());
        EXPECT_FALSE(form->zalTWAIN().DSMOpen());
        EXPECT_TRUE(form->Item("AcquireItem")->isEnabled());
        EXPECT_EQ(dsm::DefaultSource(), QString::fromLatin1(kGone)) << "the choice is kept";
    }
}

TEST_F(ScanwrightMissingSource, ChoosingAnotherSourceScansFromItAndKeepsThatChoice) {
    dsm::SetDefaultSource(QString::fromLatin1(kGone));
    auto form = Shown();
    MissingBoxSeen seen;
    QStringList listed;
    AnswerMissingSourceBox("btnChoose", seen);
    PickInSourceList(QString::fromLatin1(kFeeder), listed);
    ClickAcquire(*form);
    ASSERT_TRUE(seen.shown);
    auto* feeder = virtual_scanner::OpenSource(form->zalTWAIN().AppIdentity().Id, kFeeder);
    ASSERT_NE(feeder, nullptr) << "the chosen source opened";
    PumpUntilPicture(*form);
    EXPECT_FALSE(form->Image1()->Picture().Empty()) << form->StatusText().toStdString();
    EXPECT_EQ(dsm::DefaultSource(), QString::fromLatin1(kFeeder)) << "the new choice is stored";
    EXPECT_EQ(LastSourceName(*form), QString::fromLatin1(kFeeder));

    // The next Acquire asks nothing: the chosen source is there.
    NoQuestionExpected quiet;
    form->Image1()->SetPicture(std::make_unique<TzalImage>());
    ClickAcquire(*form);
    PumpUntilPicture(*form);
    EXPECT_FALSE(form->Image1()->Picture().Empty());
    EXPECT_TRUE(told.empty()) << told.front().toStdString();
}

// Stepping by hand, "2 Open Source" asks the same before it opens anything.
TEST_F(ScanwrightMissingSource, TheOpenSourceStepAsksToo) {
    dsm::SetDefaultSource(QString::fromLatin1(kGone));
    auto form = Shown();
    form->Item("OpenSMItem")->trigger();
    ASSERT_TRUE(form->zalTWAIN().DSMOpen());
    MissingBoxSeen seen;
    QStringList listed;
    AnswerMissingSourceBox("btnChoose", seen);
    PickInSourceList(QString::fromLatin1(kFeeder), listed);
    form->Item("OpenSItem")->trigger();
    EXPECT_EQ(seen.text, QStringLiteral("Fake Scanner is not available."));
    ASSERT_TRUE(form->zalTWAIN().DSOpen());
    EXPECT_EQ(form->zalTWAIN().GetSourceInfo().ProductName(), QString::fromLatin1(kFeeder));
    form->Item("CloseSItem")->trigger();
    form->Item("CloseSMItem")->trigger();
    EXPECT_FALSE(form->zalTWAIN().DSMOpen());
}

// The flatbed is the user's choice; in one run it is gone, in the next it is
// back and scans, without a question.
TEST_F(ScanwrightMissingSource, TheChoiceIsUsedWhenTheScannerIsBack) {
    dsm::SetDefaultSource(QString::fromLatin1(kFlatbed));
    folder_.Add(dsmtest::kFakeScannerModule, "libfake_scanner.so");
    withVirtualScanner_ = false;
    {
        auto form = Shown();
        MissingBoxSeen seen;
        AnswerMissingSourceBox("btnCancel", seen);
        ClickAcquire(*form);
        EXPECT_EQ(seen.text, QStringLiteral("Virtual Flatbed is not available."));
        EXPECT_EQ(log_->Count(DAT_IDENTITY, MSG_OPENDS), 0) << "the fake scanner was not opened instead";
    }
    EXPECT_EQ(dsm::DefaultSource(), QString::fromLatin1(kFlatbed));

    withVirtualScanner_ = true;
    auto form = Shown();
    {
        NoQuestionExpected quiet;
        ClickAcquire(*form);
        PumpUntilPicture(*form);
    }
    EXPECT_FALSE(form->Image1()->Picture().Empty()) << form->StatusText().toStdString();
    EXPECT_EQ(LastSourceName(*form), QString::fromLatin1(kFlatbed));
    EXPECT_TRUE(told.empty()) << told.front().toStdString();
}

// The preferences show the stored source that is gone and scan nothing
// until the user picks one; picking one stores it and scans from it.
TEST_F(ScanwrightMissingSource, PreferencesNameTheGoneSourceAndKeepItUntilAnotherIsPicked) {
    twain::TwainPrefStore().SaveDefaults({0, QString::fromLatin1(kGone)}, QString(), -1);
    for (const bool pick : {false, true}) {
        SCOPED_TRACE(pick ? "another source picked" : "closed");
        auto form = Shown();
        QString placeholder;
        bool scanEnabled = true;
        WhenPreferencesListed([&](TDlgTwainPref* dialog) {
            auto* sources = dialog->findChild<QComboBox*>(QStringLiteral("cbSource"));
            auto* scan = dialog->findChild<QPushButton*>(QStringLiteral("btnScan"));
            EXPECT_EQ(sources->currentIndex(), -1);
            placeholder = sources->placeholderText();
            scanEnabled = scan->isEnabled();
            if (!pick) {
                QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnClose")), Qt::LeftButton);
                return;
            }
            const int flatbed = sources->findText(QString::fromLatin1(kFlatbed));
            sources->setCurrentIndex(flatbed);
            emit sources->activated(flatbed);
            EXPECT_TRUE(scan->isEnabled());
            QTest::mouseClick(scan, Qt::LeftButton);
        });
        form->Item("PreferenceItem")->trigger();
        EXPECT_EQ(placeholder, QStringLiteral("Fake Scanner is not available."));
        EXPECT_FALSE(scanEnabled) << "nothing scans in its place";
        PumpUntilPicture(*form);
        EXPECT_EQ(form->Image1()->Picture().Empty(), !pick);
        EXPECT_EQ(twain::TwainPrefStore().LoadDefaults().source, QString::fromLatin1(pick ? kFlatbed : kGone));
    }
}

// With no source stored in the preferences their Scan takes the default
// source, which is named as at Acquire when it is gone.
TEST_F(ScanwrightMissingSource, APreferencesScanFromTheGoneDefaultAsksFirst) {
    dsm::SetDefaultSource(QString::fromLatin1(kGone));
    auto form = Shown();
    MissingBoxSeen seen;
    WhenPreferencesListed([&seen](TDlgTwainPref* dialog) {
        AnswerMissingSourceBox("btnCancel", seen);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnScan")), Qt::LeftButton);
    });
    form->Item("PreferenceItem")->trigger();
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, QStringLiteral("Fake Scanner is not available."));
    PumpUntilPicture(*form);
    EXPECT_TRUE(form->Image1()->Picture().Empty());
    EXPECT_EQ(dsm::DefaultSource(), QString::fromLatin1(kGone));
}

}  // namespace
}  // namespace scanwrighttest
