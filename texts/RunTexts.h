#pragma once
// The run's reports worded for the operator, in the current language (texts/Catalogue.h).
// Each says the place once.
#include <string>
#include <vector>

#include "capture/CaptureRun.h"
#include "capture/RunReports.h"
#include "capture/StepPlace.h"
#include "rtl/Errors.h"
#include "texts/Catalogue.h"

namespace veltrane::texts {

// A window's title as every text quotes it: "IIC Control Panel" / 「IIC Control Panel」.
std::string QuotedTitle(const std::string& title);
// The register-write window, quoted.
std::string PanelTitle();

// "Step 3 of 8 · E.L 1000 · about 1:05 left"
std::string ProgressText(const RunPosition& at);
// "Sweep ended: 8 of 8 steps"
std::string FinishedText(const StepPlace& done);
// "Sweep stopped at step 3 of 8"
std::string StoppedText(const StepPlace& at);
// What ended the run, without the place: "the window "Cover" lies over the Write point (500, 300)".
std::string FaultWhatText(const RunFault& fault);
std::string FaultWhatText(const RunFault& fault, Language language);
// "Sweep ended at step 3 of 8: <what>; nothing more was written or clicked"
std::string FaultText(const RunFault& fault);
// "No "IIC Control Panel" window: nothing was written or clicked"
std::string NoPanelText();
// "no capture came within 11.5 s of the capture click"
std::string ShotProblemText(const ShotProblem& problem);
// "Step 2 of 4: <problem>; <problem>"
std::string StepNoteText(const StepPlace& at, const std::vector<ShotProblem>& problems);
// The settings file's keys that were ignored; empty when none was.
std::string IgnoredTimingsText(const std::vector<std::string>& keys);
// "Write point (700, 100) is not in "IIC Control Panel""
std::string WritePointOutsideText(ScreenPoint p);

// A request the exposure steps cannot make: "Max E.L must be greater than 0".
std::string PlanRangeText(const rtl::EPlanRangeError& e);

}  // namespace veltrane::texts
