#pragma once
// The default beep controls give when they refuse input. The sound goes
// through a replaceable handler so that tests can count beeps and a
// silent session can mute them.
#include <cstdint>
#include <functional>

namespace components {

using BeepHandler = std::function<void(uint32_t type)>;

// Sounds the beep (type 0: the default sound) through the current handler.
void MessageBeep(uint32_t type = 0);
// Installs a handler and returns the previous one; an empty handler
// restores the system beep.
BeepHandler SetBeepHandler(BeepHandler handler);

// Counts beeps while it lives (tests).
class BeepCounter {
public:
    BeepCounter();
    ~BeepCounter();
    BeepCounter(const BeepCounter&) = delete;
    BeepCounter& operator=(const BeepCounter&) = delete;
    int Count() const { return count_; }
    void Reset() { count_ = 0; }

private:
    int count_ = 0;
    BeepHandler previous_;
};

}  // namespace components
