#pragma once
// The set-up command ("設定"): converts Max E.L and the count, records the pointer position as
// the Write point and appends three write-list rows per exposure-line value.
#include <string>

#include "planning/WriteList.h"
#include "sweep/SweepState.h"

namespace veltrane {

inline constexpr const char* kEmptyInputMessage = "E.L或是等份輸入未完整，請重新開啟程式輸入";
inline constexpr int kEmptyInputExitStatus = 1;

// What the command needs of the window and the platform.
class SetupPorts {
public:
    virtual ~SetupPorts() = default;
    virtual std::string MaxExposureText() = 0;
    virtual std::string PartsText() = 0;
    virtual ScreenPoint CursorPos() = 0;
    // The window under the point, recorded so the run can tell its Write button from a window
    // that comes over it.
    virtual WindowHandle WindowAt(ScreenPoint p) = 0;
    virtual void ShowWritePoint(const std::string& text) = 0;
    virtual void ShowPlainMessage(const std::string& text) = 0;  // modal; returns when dismissed
    // Asks the program to end with this status once the command has returned.
    virtual void EndProgram(int status) = 0;
};

// "X:<x>,Y:<y>"
std::string WritePointText(ScreenPoint p);

// Runs the command. Failures (conversion, division, range) escape to the caller's error box;
// whatever was done before the failing step stays done. An empty field shows its message, asks
// the program to end and returns without touching anything.
void RunSetupCommand(SweepState& sweep, WriteList& list, SetupPorts& ports);

}  // namespace veltrane
