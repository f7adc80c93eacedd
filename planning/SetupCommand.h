#pragma once
// The set-up command ("設定"): converts Max E.L and the count, records the pointer position as
// the Write point and appends three write-list rows per exposure-line value.
#include <string>

#include "app/SweepState.h"
#include "planning/WriteList.h"

namespace veltrane {

// What the command needs of the window and the platform.
class SetupPorts {
public:
    virtual ~SetupPorts() = default;
    virtual std::string Edit1Text() = 0;
    virtual std::string Edit2Text() = 0;
    virtual ScreenPoint CursorPos() = 0;
    virtual void SetLabel1(const std::string& text) = 0;
    virtual void ShowPlainMessage(const std::string& text) = 0;  // modal; returns when dismissed
    [[noreturn]] virtual void ExitProcess(int status) = 0;
};

inline constexpr const char* kEmptyInputMessage = "E.L或是等份輸入未完整，請重新開啟程式輸入";

// "X:<x>,Y:<y>"
std::string WritePointText(ScreenPoint p);

// Runs the command. Failures (conversion, division, range) escape to the caller's error box;
// whatever was done before the failing step stays done.
void RunSetupCommand(SweepState& sweep, WriteList& list, SetupPorts& ports);

}  // namespace veltrane
