#include "twain/sources/sane/sane_api.h"

#include "twain/sources/sane/helper_sane.h"

#include <atomic>

namespace sane_source {
namespace {

std::atomic<SaneApi*>& Replacement() {
    static std::atomic<SaneApi*> api{nullptr};
    return api;
}

}  // namespace

SaneApi& SystemSane() {
    // Never destroyed: a scan thread winding down may still use it while
    // the process exits.
    static SaneApi* const system = MakeHelperSane().release();
    return *system;
}

SaneApi& Sane() {
    SaneApi* api = Replacement().load();
    return api ? *api : SystemSane();
}

void SetSane(SaneApi* api) { Replacement().store(api); }

}  // namespace sane_source
