#pragma once
// EnumChildWindows with a lambda: f(HWND) returns true to go on. A failure inside f is carried
// past the system's callback and rethrown here, never unwinding through user32.
#include <windows.h>

#include <exception>

namespace veltrane::winui {

template <class F>
void ForEachChildWindow(HWND parent, F&& f) {
    struct Context {
        F* f;
        std::exception_ptr failure;
    } ctx{&f, nullptr};
    ::EnumChildWindows(
        parent,
        [](HWND hwnd, LPARAM lp) noexcept -> BOOL {
            auto* c = reinterpret_cast<Context*>(lp);
            try {
                return (*c->f)(hwnd) ? TRUE : FALSE;
            } catch (...) {
                c->failure = std::current_exception();
                return FALSE;
            }
        },
        reinterpret_cast<LPARAM>(&ctx));
    if (ctx.failure) std::rethrow_exception(ctx.failure);
}

}  // namespace veltrane::winui
