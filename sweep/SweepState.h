#pragma once
// The values through which the main window's commands hand data to one another: the shot mode
// chosen in the menu, the count and Write point of the last set-up, the register-write window's
// edit fields and the capture point. The application object owns the one instance and hands it
// to whoever needs it; nothing resets it while the program runs.
#include <array>
#include <cstdint>

namespace veltrane {

// An opaque window handle; 0 names no window. Kept as an integer so the core needs no windows.h.
using WindowHandle = std::uintptr_t;

struct ScreenPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// What the capture run does after the third write of an exposure step.
enum class ShotMode : std::int32_t {
    NotChosen = 0,    // no capture click
    BurstOfTwo = 1,   // two capture clicks, no intake
    SingleShot = 10,  // one capture click, then the image intake
};

struct SweepState {
    static constexpr int kEditSlots = 10;
    static constexpr int kRegisterSlot = 1;
    static constexpr int kValueSlot = 2;

    ShotMode shotMode = ShotMode::NotChosen;
    std::int32_t divisionCount = 0;  // number of equal parts entered at the last set-up
    std::int32_t maxExposure = 0;    // Max E.L of the last set-up, for the run's record
    std::array<WindowHandle, kEditSlots> editHandles{};  // grows; emptied only for a restarted panel
    std::int32_t editCount = 0;      // handles stored so far, and the next free slot
    ScreenPoint capturePoint{};
    ScreenPoint writePoint{};
    WindowHandle writeTarget = 0;  // the window under the Write point at set-up (its Write button)
    bool writePointSet = false;    // a set-up has recorded the Write point

    // Stores one more "Edit" field found in the register-write window, while slots remain.
    void StoreEditHandle(WindowHandle h) {
        if (editCount < kEditSlots) editHandles[static_cast<std::size_t>(editCount++)] = h;
    }
    // The register-write program was started anew: its old fields are dead handles.
    void ForgetEditHandles() {
        editHandles = {};
        editCount = 0;
    }
};

}  // namespace veltrane
