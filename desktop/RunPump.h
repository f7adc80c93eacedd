#pragma once
// The message pump a capture run waits in. Instead of sleeping, a wait keeps the window
// painting: it dispatches every message except keyboard and mouse input, which it drops, so
// nothing pressed during the run is replayed afterwards. Esc stops the run, wherever the
// focus is: a hot key on the owner window while the run lasts, the key's state as a fallback.
// Closing one of our windows (its title bar's close button, Alt+F4) is passed on as a close
// request, which the owner answers by stopping the run.
#include <windows.h>

#include "capture/CaptureRun.h"

namespace veltrane {

class RunPump final : public Clock {
public:
    // The id of Esc's hot key while a run lasts; a message box's own loop hands it to the owner.
    static constexpr int kStopHotKey = 0x5E5C;

    // `stopAsked` is read at every slice: the owner sets it to stop the run (e.g. when asked to close).
    RunPump(HWND owner, const bool& stopAsked);
    // Drops the input still queued and gives back the hot key.
    ~RunPump() override;
    RunPump(const RunPump&) = delete;
    RunPump& operator=(const RunPump&) = delete;

    bool Wait(std::uint32_t ms) override;
    std::uint64_t NowMs() override { return ::GetTickCount64(); }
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
