#pragma once
// "Start": runs the capture run with the real platform: the register-write window, Sleep,
// the image intake into the main window, and the spreadsheet application.
#include "capture/ImageIntake.h"
#include "planning/WriteList.h"
#include "sweep/SweepState.h"

namespace veltrane {

// Blocks the calling (user-interface) thread for the whole run; failures escape to the caller.
void RunCaptureOnDesktop(SweepState& sweep, const WriteList& list, IntakeView& view);

}  // namespace veltrane
