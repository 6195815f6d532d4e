#include "apps/pixwright/color_command.h"

#include "apps/pixwright/command_context.h"
#include "apps/pixwright/result_window.h"
#include "imaging/processing/image_color.h"

#include <memory>

namespace commands {

namespace {

// Empties the engine's slots when the command ends, however it ends.
class EngineSlots {
public:
    EngineSlots(TzalImageColor& engine, TzalImage* source, TzalImage* result) : engine_(engine) {
        engine_.SetSourceImage(0, source);
        engine_.SetResultImage(result);
    }
    ~EngineSlots() {
        // An image the engine made and nobody took is the command's to free.
        engine_.TakeResult();
        engine_.SetResultImage(nullptr);
        engine_.SetSourceImage(0, nullptr);
    }
    EngineSlots(const EngineSlots&) = delete;
    EngineSlots& operator=(const EngineSlots&) = delete;

private:
    TzalImageColor& engine_;
};

}  // namespace

TFormChild* ImageChild(TCommandContext& form) {
    TFormChild* child = form.ActiveImageChild();
    return child && !child->Image()->Empty() ? child : nullptr;
}

void ColorIntoNewWindow(TCommandContext& form, const char* prefix, const TColorOperation& operation) {
    TFormChild* child = ImageChild(form);
    if (!child) return;
    TzalImageColor& engine = form.ColorEngine();
    std::unique_ptr<TzalImage> result;
    {
        EngineSlots held(engine, child->Image(), nullptr);
        Timed(form, [&] { operation(engine); });
        result = engine.TakeResult();
    }
    if (result) OpenResultWindow(form, QString::fromUtf8(prefix), std::move(result));
}

void ColorInPlace(TCommandContext& form, const TColorOperation& operation) {
    TFormChild* child = ImageChild(form);
    if (!child) return;
    TzalImage* image = child->Image();
    {
        EngineSlots held(form.ColorEngine(), image, image);
        Timed(form, [&] { operation(form.ColorEngine()); });
    }
    // Marks the picture changed; its change event refits and repaints its window.
    image->SetModified(true);
}

}  // namespace commands
