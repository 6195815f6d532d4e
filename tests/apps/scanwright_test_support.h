#pragma once
// What Scanwright's tests share: the main window made against the virtual
// scanner in a source manager that records every call, with a person's
// answers to its questions queued by the test and its messages kept.
#include "tests/twain/intf/intf_test_support.h"
#include "tests/twain/virtual/virtual_test_support.h"

#include "apps/scanwright/form_src_info.h"
#include "apps/scanwright/form_twain.h"
#include "common/test_support.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

namespace scanwrighttest {

// Once the Source Information form is up: read is given it, then OK closes it.
inline void ReadSourceInfoWhenShown(std::function<void(TFormSrcInfo&)> read) {
    QTimer::singleShot(0, [read = std::move(read)] {
        auto* info = qobject_cast<TFormSrcInfo*>(QApplication::activeModalWidget());
        ASSERT_NE(info, nullptr);
        read(*info);
        info->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    });
}

// SANE's own "test" device through a private SANE_CONFIG_DIR. SANE reads its
// configuration once, when it is first initialised.
inline void UseSaneTestBackend() {
    static testsupport::TempDir dir;
    static const bool done = [] {
        std::ofstream(dir.file("dll.conf")) << "test\n";
        setenv("SANE_CONFIG_DIR", dir.path().c_str(), 1);
        return true;
    }();
    (void)done;
}

using intftest::kFeeder;
using intftest::kFlatbed;

class ScanwrightForm : public intftest::VirtualScannerTest {
protected:
    std::unique_ptr<TFormTWAIN> Make(QStringList arguments = {QStringLiteral("scanwright")}) {
        TFormTWAINOptions options;
        options.arguments = std::move(arguments);
        options.manager = Manager();
        options.prompts.confirm = [this](QWidget*, const QString& text, QMessageBox::StandardButtons) {
            asked.push_back(text);
            if (whileAsking) whileAsking();
            if (answers.empty()) return QMessageBox::Yes;
            const QMessageBox::StandardButton answer = answers.front();
            answers.pop_front();
            return answer;
        };
        options.prompts.inform = [this](QWidget*, const QString& text) { told.push_back(text); };
        options.prompts.error = [this](QWidget*, const QString& text) { errors.push_back(text); };
        options.restDelay = restDelay;
        auto form = std::make_unique<TFormTWAIN>(std::move(options));
        // The scanner's own window would wait for a person.
        form->Item("ShowUIItem")->trigger();
        return form;
    }
    static void Open(QMenu* menu) { emit menu->aboutToShow(); }
    static QMenu* Menu(TFormTWAIN& form, const char* name) {
        return form.findChild<QMenu*>(QString::fromLatin1(name));
    }
    // The enabled state of the Special menu's eight steps.
    static std::vector<bool> SpecialState(TFormTWAIN& form) {
        std::vector<bool> state;
        for (const char* name : {"OpenSMItem", "OpenSItem", "SendItem", "EnableItem", "EnableTransferItem",
                                 "DisableItem", "CloseSItem", "CloseSMItem"})
            state.push_back(form.Item(name)->isEnabled());
        return state;
    }

    std::vector<QString> asked, told, errors;
    std::deque<QMessageBox::StandardButton> answers;
    // How long a window made next rests after a scan before it gives the
    // scan's memory back.
    std::chrono::milliseconds restDelay{5000};
    // Runs while a question is up.
    std::function<void()> whileAsking;
};

}  // namespace scanwrighttest
