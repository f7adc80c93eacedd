#pragma once
// The test probe: with VELTRANE_TEST_PROBE=1 in its environment, veltrane.exe answers the
// registered window message kTestProbeMessage sent to its main window, wParam a query below,
// with the value asked for. Another process cannot read our menu under Wine, and the sweep
// values have no window of their own. The test drivers include this header.
#include <cstdint>

namespace veltrane::probe {

inline constexpr const wchar_t* kTestProbeMessage = L"Veltrane.TestProbe";
inline constexpr const char* kTestProbeVariable = "VELTRANE_TEST_PROBE";

enum Query : std::uintptr_t {
    kShotMode = 0,
    kSingleShotChecked = 1,  // 1 when the menu item "單拍" is checked
    kBurstChecked = 2,       // 1 when "連拍兩次" is checked
    kDivisionCount = 3,
    kWritePointX = 4,
    kWritePointY = 5,
    kEditCount = 6,
    kEditHandle0 = 7,        // 7 + slot, slots 0 to 9
    kCapturePointX = 17,
    kCapturePointY = 18,
    kRunning = 19,           // 1 while a capture run goes on
    kWorkbookChecked = 20,   // 1 when "Write results to workbook" is checked
};

inline constexpr std::intptr_t kUnknownQuery = -1;

}  // namespace veltrane::probe
