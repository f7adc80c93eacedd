#pragma once
// "Start": runs the capture run with the real platform: the register-write window, the
// interruptible waits, the bound intake into the main window, the spreadsheet application,
// the status line and the results (the sweep record and its file).
#include <windows.h>

#include <string>

#include "results/BenchFacts.h"
#include "results/SweepRecord.h"
#include "results/WorkbookWriter.h"
#include "capture/BoundIntake.h"
#include "capture/CharacteriseRun.h"
#include "planning/WriteList.h"
#include "sweep/SweepState.h"
#include "winui/Label.h"

namespace veltrane {

struct DesktopRunTargets {
    HWND owner;              // the main window: the stop key's target, its messages keep flowing
    const bool& stopAsked;   // set by the owner to stop the run at the next wait
    IntakeView& view;
    winui::Label& status;    // the status line under the main window's picture
    SweepRecord& record;
    WorkbookWriter* workbook;  // the rows also go into the run's worksheet; null: they do not
};

// Blocks the calling (user-interface) thread for the whole run while keeping the window
// painting; the bench facts saved in settings.ini go into the run's record; failures escape to the caller (SweepStopped when the operator stopped it). The
// record's run is ended on every way out.
void RunCaptureOnDesktop(SweepState& sweep, const WriteList& list, const DesktopRunTargets& targets);

// "Characterise…": the range, the dark pairs with their boxes, the dense sweep, on the Write
// point of the last set-up and in burst pairs whatever the shot mode, every capture a row of
// the record, the dialog's bench facts in the run's record. Ends as RunCaptureOnDesktop does
// (SweepStopped for the operator's stop); a Cancel on a box is an end, not a failure. Gives the
// plan as it ended.
CharacterisePlan RunCharacteriseOnDesktop(SweepState& sweep, const CharacteriseOptions& options, const BenchFacts& bench,
                                          const DesktopRunTargets& targets);

}  // namespace veltrane
