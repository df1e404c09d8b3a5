/*
 * One holder, built on first use, keeps the factory, the display it made and whether making it
 * failed. Its destructor restores a display that is still there at program exit.
 */
#include "platform/display/CurrentDisplay.h"

namespace display {
namespace {
struct Holder {
    DisplayFactory factory;
    std::unique_ptr<Display> current;
    bool failed = false;
    ~Holder() {
        if (current)
            current->Restore();
    }
};
Holder& TheHolder() {
    static Holder holder;
    return holder;
}
}  // namespace

void SetDisplayFactory(DisplayFactory factory) {
    // The old display is restored before its replacement can be made, and an earlier failure is
    // forgotten.
    ResetDisplay();
    TheHolder().factory = std::move(factory);
}

Display* CurrentDisplay() {
    Holder& holder = TheHolder();
    if (!holder.current && !holder.failed && holder.factory) {
        holder.current = holder.factory();
        // A null result is remembered, so later calls don't run the factory again until a reset.
        holder.failed = holder.current == nullptr;
    }
    return holder.current.get();
}

Display* MadeDisplay() {
    return TheHolder().current.get();
}

void ResetDisplay() {
    Holder& holder = TheHolder();
    if (holder.current)
        holder.current->Restore();
    holder.current.reset();
    holder.failed = false;
}
}  // namespace display
