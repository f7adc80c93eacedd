#include "standins/capture-cam/ClickWatcher.h"

namespace veltrane::standins {

namespace {

const char* ButtonOf(WPARAM msg, DWORD mouseData) {
    switch (msg) {
    case WM_LBUTTONDOWN: return "left";
    case WM_RBUTTONDOWN: return "right";
    case WM_MBUTTONDOWN: return "middle";
    case WM_XBUTTONDOWN: return HIWORD(mouseData) == XBUTTON2 ? "x2" : "x1";
    default: return nullptr;
    }
}

}  // namespace

ClickWatcher::ClickWatcher(const std::wstring& logPath) : log_(logPath) {
    if (active_) throw rtl::Exception("one click watcher per process");
    ready_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!ready_) ThrowLastError("CreateEvent");
    active_ = this;
    thread_.reset(::CreateThread(nullptr, 0, Run, this, 0, &threadId_));
    if (!thread_) {
        active_ = nullptr;
        ThrowLastError("CreateThread click watcher");
    }
    ::WaitForSingleObject(ready_.get(), INFINITE);
    if (hookError_) {
        ::WaitForSingleObject(thread_.get(), INFINITE);
        active_ = nullptr;
        ThrowWin32("SetWindowsHookEx WH_MOUSE_LL", hookError_);
    }
}

ClickWatcher::~ClickWatcher() {
    ::PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    ::WaitForSingleObject(thread_.get(), 5000);
    active_ = nullptr;
}

DWORD WINAPI ClickWatcher::Run(void* param) {
    auto* self = static_cast<ClickWatcher*>(param);
    MSG msg;
    // The thread's queue exists before the owner hears we are ready, so its WM_QUIT is never lost.
    ::PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    HHOOK hook = ::SetWindowsHookExW(WH_MOUSE_LL, OnMouse, ::GetModuleHandleW(nullptr), 0);
    if (!hook) self->hookError_ = ::GetLastError() ? ::GetLastError() : ERROR_INVALID_FUNCTION;
    ::SetEvent(self->ready_.get());
    if (!hook) return 1;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    ::UnhookWindowsHookEx(hook);
    return 0;
}

LRESULT CALLBACK ClickWatcher::OnMouse(int code, WPARAM wp, LPARAM lp) noexcept {
    if (code == HC_ACTION && active_) {
        const auto* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(lp);
        if (const char* button = ButtonOf(wp, info->mouseData)) {
            try {
                active_->log_.Write(std::to_string(NowMs()) + "\t" + button + "\t" + std::to_string(info->pt.x) + "," +
                                    std::to_string(info->pt.y) + "\t" +
                                    ((info->flags & LLMHF_INJECTED) ? "injected" : "hardware"));
            } catch (...) {
                // Only the line is lost; the click goes on to its window regardless.
            }
        }
    }
    return ::CallNextHookEx(nullptr, code, wp, lp);
}

}  // namespace veltrane::standins
