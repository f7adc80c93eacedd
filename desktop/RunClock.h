#pragma once
// The waits of a capture run on the desktop. Instead of sleeping, a wait keeps the window
// painting: it dispatches every message except keyboard and mouse input, which it drops, so
// nothing pressed during the run is replayed afterwards. Esc stops the run, wherever the
// focus is: a hot key on the owner window while the run lasts, the key's state as a fallback.
#include <windows.h>

#include "capture/CaptureRun.h"

namespace veltrane {

class RunClock final : public Clock {
public:
    // `stopAsked` is read at every slice: the owner sets it to stop the run (e.g. when asked to close).
    RunClock(HWND owner, const bool& stopAsked);
    // Drops the input still queued and gives back the hot key.
    ~RunClock() override;
    RunClock(const RunClock&) = delete;
    RunClock& operator=(const RunClock&) = delete;

    bool Wait(std::uint32_t ms) override;
    std::string LocalTimeText() override;

    // Longest slice between two looks for the stop key.
    static constexpr DWORD kSliceMs = 50;

private:
    void Pump();
    void DropInput();

    HWND owner_;
    const bool& stopAsked_;
    bool hotKey_ = false;
    bool stopped_ = false;
    bool quit_ = false;
    int quitCode_ = 0;
};

}  // namespace veltrane
