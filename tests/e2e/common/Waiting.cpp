#include "Waiting.h"

namespace e2e {

namespace {

constexpr DWORD kPollMs = 20;

void PumpPending() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

bool Poll(const std::function<bool()>& condition, std::chrono::milliseconds timeout, bool pump) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (pump) PumpPending();
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        ::Sleep(kPollMs);
    }
}

}  // namespace

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    return Poll(condition, timeout, false);
}

bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    return Poll(condition, timeout, true);
}

void PumpFor(std::chrono::milliseconds duration) {
    Poll([] { return false; }, duration, true);
}

}  // namespace e2e
