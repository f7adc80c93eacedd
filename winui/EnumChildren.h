#pragma once
// EnumChildWindows with a lambda. The callback never lets an exception cross into user32: the
// first one is kept, the enumeration stops, and it is rethrown once EnumChildWindows returns.
#include <windows.h>

#include <exception>
#include <utility>

namespace veltrane::winui {

// f(HWND) returns true to go on, false to stop.
template <class F>
void EnumChildren(HWND parent, F&& f) {
    struct Context {
        F* f;
        std::exception_ptr error;
    } ctx{&f, nullptr};
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM lp) noexcept -> BOOL {
            auto* c = reinterpret_cast<Context*>(lp);
            try {
                return (*c->f)(child) ? TRUE : FALSE;
            } catch (...) {
                c->error = std::current_exception();
                return FALSE;
            }
        },
        reinterpret_cast<LPARAM>(&ctx));
    if (ctx.error) std::rethrow_exception(ctx.error);
}

}  // namespace veltrane::winui
