#include "twain/sources/sane/sane_api.h"

#include <atomic>

namespace sane_source {
namespace {

class SystemLibrary final : public SaneApi {
public:
    SystemLibrary() {
        SANE_Int version = 0;
        ready_ = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
    }
    SANE_Status GetDevices(const SANE_Device*** list) override {
        if (!ready_) return SANE_STATUS_IO_ERROR;
        return sane_get_devices(list, SANE_FALSE);
    }
    SANE_Status Open(const char* name, SANE_Handle* handle) override {
        return ready_ ? sane_open(name, handle) : SANE_STATUS_IO_ERROR;
    }
    void Close(SANE_Handle handle) override { sane_close(handle); }
    const SANE_Option_Descriptor* Descriptor(SANE_Handle handle, SANE_Int option) override {
        return sane_get_option_descriptor(handle, option);
    }
    SANE_Status Control(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value,
                        SANE_Int* info) override {
        return sane_control_option(handle, option, action, value, info);
    }
    SANE_Status Parameters(SANE_Handle handle, SANE_Parameters* parameters) override {
        return sane_get_parameters(handle, parameters);
    }
    SANE_Status Start(SANE_Handle handle) override { return sane_start(handle); }
    SANE_Status Read(SANE_Handle handle, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length) override {
        return sane_read(handle, data, maxLength, length);
    }
    void Cancel(SANE_Handle handle) override { sane_cancel(handle); }

private:
    bool ready_ = false;
};

std::atomic<SaneApi*>& Replacement() {
    static std::atomic<SaneApi*> api{nullptr};
    return api;
}

}  // namespace

SaneApi& SystemSane() {
    static SystemLibrary library;
    return library;
}

SaneApi& Sane() {
    SaneApi* api = Replacement().load();
    return api ? *api : SystemSane();
}

void SetSane(SaneApi* api) { Replacement().store(api); }

}  // namespace sane_source
