#pragma once
// Bounded polling for every test driver: a condition checked every 20 ms until it holds or the
// time is up, never longer. PumpUntil also runs the calling thread's messages between checks,
// for targets whose windows live in the test's own thread.
#include <windows.h>

#include <chrono>
#include <functional>

namespace e2e {

inline constexpr std::chrono::milliseconds kDefaultWait{5000};

// True as soon as the condition holds; its last value when the time is up.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kDefaultWait);
// The same with a timeout in milliseconds, as the Win32 waits take it.
inline bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    return WaitUntil(condition, std::chrono::milliseconds(timeoutMs));
}
bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);
// Runs the calling thread's messages for this long.
void PumpFor(std::chrono::milliseconds duration);

}  // namespace e2e
