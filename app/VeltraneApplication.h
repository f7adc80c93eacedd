#pragma once
// The program as a whole: the platform's application object (COM for this thread and the
// message loop), the sweep state and the write list, and the three windows, made in this order
// and unmade in the reverse one, so COM is closed down on every way out.
#include "results/SweepRecord.h"
#include "results/WorkbookWriter.h"
#include "app/BenchWindow.h"
#include "app/CharacteriseWindow.h"
#include "app/ExposureDetailWindow.h"
#include "app/HelpWindow.h"
#include "app/MainWindow.h"
#include "app/ResultsWindow.h"
#include "app/TimingWindow.h"
#include "planning/WriteList.h"
#include "sweep/SweepState.h"
#include "winui/Application.h"

namespace veltrane {

class VeltraneApplication {
public:
    // Shows the start-up message (from the main window's construction) before any window is visible.
    VeltraneApplication();
    VeltraneApplication(const VeltraneApplication&) = delete;
    VeltraneApplication& operator=(const VeltraneApplication&) = delete;

    // Runs the message loop; its result is the process's exit status (0 when the main window
    // closes, 1 after set-up's empty-input message).
    int Run() { return platform_.Run(); }

private:
    winui::Application platform_;
    SweepState sweep_;
    WriteList writes_;
    SweepRecord record_;  // outlives its listeners below
    MainWindow mainWindow_;
    ExposureDetailWindow detailWindow_;
    HelpWindow helpWindow_;
    ResultsWindow resultsWindow_{record_};
    WorkbookWriter workbookWriter_{record_};
    TimingWindow timingWindow_;
    CharacteriseWindow characteriseWindow_{
        [this](const CharacteriseOptions& o, const BenchFacts& bench) { mainWindow_.RunCharacterise(o, bench); }};
    BenchWindow benchWindow_;
};

}  // namespace veltrane
