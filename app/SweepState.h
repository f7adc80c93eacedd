#pragma once
// The process-wide values through which the main window's commands hand data to one another.
// Plain values, no accessors: every command reads and writes the one instance directly.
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

struct SweepState {
    static constexpr int kEditSlots = 10;

    std::int32_t ShotMode = 0;       // 10 single shot, 1 burst of two, 0 not chosen yet
    std::int32_t DivisionCount = 0;  // count entered at the last set-up
    std::array<WindowHandle, kEditSlots> EditHandles{};  // only ever grows; slot 1 register, slot 2 value
    std::int32_t EditCount = 0;      // handles stored so far, and the next free slot
    ScreenPoint CapturePoint{};
    ScreenPoint WritePoint{};

    // Stores one more "Edit" field found in the register-write window, while slots remain.
    void StoreEditHandle(WindowHandle h) {
        if (EditCount < kEditSlots) EditHandles[static_cast<std::size_t>(EditCount++)] = h;
    }
};

// The one instance of the process; it exists before the first window and starts at zero.
SweepState& Sweep();

}  // namespace veltrane
