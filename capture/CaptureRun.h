#pragma once
// The capture run ("Start"): walks the write list through the register-write program, clicks
// its Write button after every row and sets off the capture after every "20" row. The
// sequencing lives here; the platform side comes in through the small interfaces below.
//
// The run trusts nothing it cannot see: before every write and every click it checks that the
// register-write window is still there, answering, with the fields the run writes into, reads
// the texts back, and looks at the window under the point it is about to click; every wait
// lasts at least its set time and also until what it waits for is seen, and may be cut short
// by the operator's stop; each capture is bound to the click that made it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/FrameStack.h"
#include "image/ImageMeasures.h"
#include "image/PairStatistics.h"
#include "planning/RowPhase.h"
#include "capture/RunReports.h"
#include "planning/RunTimings.h"
#include "capture/StepPlace.h"
#include "results/SheetCell.h"
#include "planning/WriteList.h"
#include "sweep/SweepState.h"

namespace veltrane {

// What a look at the register-write window found.
enum class PanelState {
    Alive,          // there, answering, slots 1 and 2 are "Edit" windows inside it
    Gone,           // the window no longer exists
    FieldsChanged,  // slot 1 or 2 is no longer an "Edit" window inside it (or was never filled)
    NotAnswering,   // it did not handle a message within the bounded wait
};

// The texts the register and value fields hold, as read back.
struct FieldTexts {
    std::string reg;
    std::string value;
};

// The register-write program, driven as an operator would.
class ControlPanelPort {
public:
    virtual ~ControlPanelPort() = default;
    virtual WindowHandle FindControlPanel() = 0;                    // 0 when missing
    virtual void CollectEditFields(WindowHandle panel, SweepState& sweep) = 0;
    virtual PanelState CheckPanel(WindowHandle panel, const SweepState& sweep) = 0;
    // Checks the window as CheckPanel does, then sends the two texts, each with a bounded wait
    // for its answer; anything but Alive means the texts may not have landed.
    virtual PanelState WriteRow(WindowHandle panel, const SweepState& sweep, const std::string& reg,
                                const std::string& value) = 0;
    // Reads the two fields back, each with a bounded wait; empty when the window did not answer.
    virtual std::optional<FieldTexts> ReadFields(WindowHandle panel, const SweepState& sweep) = 0;
    virtual void ClickAt(ScreenPoint p) = 0;
    // The window that took the last click has handled it: its program holds no mouse capture
    // and answers a message.
    virtual bool ClickHandled(WindowHandle target) = 0;
};

// The windows on the screen, as the run looks at them before every click.
class ScreenPort {
public:
    virtual ~ScreenPort() = default;
    // The deepest visible window under the point; 0 when there is none.
    virtual WindowHandle WindowAt(ScreenPoint p) = 0;
    virtual WindowHandle TopLevelOf(WindowHandle w) = 0;
    // Brings the top-level window to the front without moving or sizing it.
    virtual void BringToFront(WindowHandle topLevel) = 0;
    virtual std::string TitleOf(WindowHandle w) = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Waits ms; false as soon as the operator has asked the run to stop.
    [[nodiscard]] virtual bool Wait(std::uint32_t ms) = 0;
    // A steady count of milliseconds, for measuring how long something took.
    virtual std::uint64_t NowMs() = 0;
    // The local time now, ISO 8601 to the second (2026-12-17T09:12:05).
    virtual std::string LocalTimeText() = 0;
};

// One shot as the intake found it.
struct ShotCapture {
    std::string path;                     // full path as the file now lies; empty: no capture
    std::optional<ImageMeasures> measures;  // empty when there is no readable picture
    ShotProblem problem;                  // why there is no picture, for the status line
    // Shot 2 of a burst: the pair's statistics against shot 1, formed as shot 2 was read; empty
    // when either shot has no picture or their sizes differ.
    std::optional<PairStatistics> pair{};
};

// Binds each capture to the click that made it: only files that appeared after the step's
// (first) capture click count.
class StepIntakePort {
public:
    virtual ~StepIntakePort() = default;
    // Just before the step's first capture click: remembers what the folder holds.
    virtual void BeforeCaptureClick() = 0;
    // One look: a capture that appeared since BeforeCaptureClick is complete.
    virtual bool NewCaptureComplete() = 0;
    // Single shot: waits for the new capture, shows it, renames it, shows its mean.
    virtual ShotCapture TakeSingle(const StepPlace& at) = 0;
    // Burst of two: waits for the two new captures and measures them, in the order they
    // were made, reading each once: the second is compared with the first as it is read.
    // They are neither shown nor renamed. Always two entries.
    virtual std::vector<ShotCapture> TakeBurst(const StepPlace& at) = 0;
    // The single shots' pictures from now on also go into this stack as they are read, each once
    // (null: into none). A picture that does not fit the stack's size stays out of it.
    virtual void SetStack(FrameStack* stack) = 0;
};

class SpreadsheetPort {
public:
    virtual ~SpreadsheetPort() = default;
    virtual std::unique_ptr<SpreadsheetSession> StartSpreadsheet() = 0;
};

struct RunPosition {
    std::int64_t step = 1;
    std::int64_t steps = 0;
    std::int32_t exposureLine = 0;  // the value this step sets
    std::uint64_t msLeft = 0;       // the set waits still ahead
};

// A capture bound to its step, or a step whose capture never came.
struct ShotRecord {
    std::int64_t step = 1;
    std::int32_t exposureLine = 0;
    int shot = 1;
    ShotCapture capture;
    std::string time;  // of the (first) capture click
    RowPhase phase = RowPhase::Sweep;
};

// The windows a run found at its start.
struct RunWindows {
    WindowHandle panel = 0;          // "IIC Control Panel"; 0: none
    WindowHandle captureTarget = 0;  // the top-level window under the capture point
};

// Who follows the run: the status line and the results.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    virtual void Progress(const RunPosition&) = 0;
    // The step's shots that have no picture, and why.
    virtual void Note(const StepPlace& at, const std::vector<ShotProblem>& problems) = 0;
    virtual void Shot(const ShotRecord&) = 0;
    // The windows found, before the spreadsheet is started.
    virtual void Found(const RunWindows&) {}
    // Every row of the step has been written and clicked, its captures taken.
    virtual void StepDone(const StepPlace&) {}
};

struct CaptureRunPorts {
    ControlPanelPort& panel;
    ScreenPort& screen;
    Clock& clock;
    StepIntakePort& intake;
    SpreadsheetPort& spreadsheet;
    RunObserver& observer;
};

namespace capture_timing {
inline constexpr std::uint32_t kAfterSpreadsheetStart = 5000;
// How long the intake waits for a capture beyond the set wait after the click, in slices.
inline constexpr std::uint32_t kCaptureGrace = 10000;
// A look at the folder costs little next to the step's waits; a short slice lets a fast
// profile take the capture soon after it is saved.
inline constexpr std::uint32_t kCapturePoll = 25;
// How long the run looks for what a wait waits for (a text read back, a click handled, a
// window come to the front) beyond the set time.
inline constexpr std::uint32_t kSeenBound = 5000;
inline constexpr std::uint32_t kSeenPoll = 20;
inline constexpr std::uint32_t kFrontBound = 1000;
}  // namespace capture_timing

inline constexpr ScreenPoint kCapturePoint{220, 42};
inline constexpr const char* kPanelName = "IIC Control Panel";

// How a run came to its end without an error.
struct RunEnd {
    bool panelFound = true;
    StepPlace done{0, 0};  // steps done of steps planned
};

// Blocks for the whole run. Failures end it where they arise and escape to the caller:
// SweepStopped when the operator stopped it, SweepFailure when the register-write window
// failed, a click would have landed on another window, a text did not land or a capture
// could not be set aside, the platform's failures otherwise.
RunEnd RunCapture(SweepState& sweep, const WriteList& list, CaptureRunPorts ports, const RunTimings& timings = {});

// A run whose steps come one at a time from its caller (the characterisation), with the same
// checks, waits and faults as RunCapture's steps. Its spreadsheet lives as long as it does.
class StepSession {
public:
    StepSession(SweepState& sweep, CaptureRunPorts ports, const RunTimings& timings);
    ~StepSession();
    StepSession(const StepSession&) = delete;
    StepSession& operator=(const StepSession&) = delete;

    // Finds the windows and starts the spreadsheet as RunCapture does; false when there is no
    // register-write window (nothing may then be written).
    bool Open();
    // Writes the line's three rows, clicking Write after each, and takes the step's captures in
    // the mode; the observer gets them with the phase, as a sweep's. Gives the captures.
    std::vector<ShotCapture> Step(std::int32_t line, ShotMode mode, const StepPlace& at, RowPhase phase);

private:
    class Impl;
    RunTimings timings_;  // its own copy: the run holds it by reference for as long as it lives
    std::unique_ptr<Impl> run_;
};

}  // namespace veltrane
