/*
 * Routes beeps through one replaceable handler held in a function-local static, and falls back to
 * QApplication::beep when it is empty. BeepCounter installs a counting handler when constructed
 * and puts the previous one back when destroyed, so counters nest when they are destroyed in
 * reverse order.
 */
#include "imaging/components/controls/message_beep.h"

#include <QApplication>

namespace components {
namespace {

BeepHandler& Handler() {
    static BeepHandler handler;
    return handler;
}

}  // namespace

void MessageBeep(uint32_t type) {
    if (Handler())
        Handler()(type);
    else
        QApplication::beep();
}

BeepHandler SetBeepHandler(BeepHandler handler) {
    BeepHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

BeepCounter::BeepCounter() {
    previous_ = SetBeepHandler([this](uint32_t) { ++count_; });
}

BeepCounter::~BeepCounter() { SetBeepHandler(std::move(previous_)); }

}  // namespace components
