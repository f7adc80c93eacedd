#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <optional>
#include <string>
#include <vector>

#include "texts/RunTexts.h"
#include "capture/BenchRun.h"
#include "capture/CaptureRun.h"
#include "capture/CharacteriseSession.h"
#include "capture/SweepFailure.h"
#include "capture/SweepStopped.h"
#include "rtl/Errors.h"
#include "rtl/WholeFile.h"

using namespace veltrane;

namespace {

// Records every platform call with the fake time at which it happened; Sleep only advances
// the clock.
struct Bench final : ControlPanelPort, ScreenPort, Clock, StepIntakePort, SpreadsheetPort, RunObserver {
    struct Call {
        std::uint64_t t;
        std::string what;
    };
    std::uint64_t now = 0;
    std::vector<Call> calls;
    WindowHandle panel = 0x100;
    std::vector<WindowHandle> edits{0x11, 0x12, 0x13};
    bool spreadsheetFails = false;
    bool intakeFails = false;
    int sessionsAlive = 0;
    // The panel as CheckPanel finds it from the given time on (the fault's moment).
    PanelState panelFrom = PanelState::Alive;
    std::uint64_t panelFaultAt = ~std::uint64_t{0};
    // The fields the panel has now; unset: whatever is stored is still its fields.
    std::optional<std::vector<WindowHandle>> liveFields;
    // The operator presses Esc at this time; the wait running then ends at once.
    std::uint64_t stopAt = ~std::uint64_t{0};
    // What TakeSingle gives, step by step (default: a measured capture).
    std::vector<ShotCapture> singles;
    std::size_t nextSingle = 0;
    // The screen: the Write button and the capture program's window; a window named "Cover"
    // lies over both from coverAt on, and comes off when the one beneath is brought to the
    // front unless it stays on top.
    static constexpr WindowHandle kWriteButton = 0x101, kCaptureWindow = 0x200, kCover = 0x300;
    std::uint64_t coverAt = ~std::uint64_t{0};
    bool coverStaysOnTop = false;
    bool broughtToFront = false;
    // The panel alters what it is given from this row's write on (counted from 0).
    int alterFromWrite = -1;
    int writes = 0;
    FieldTexts fields;
    std::vector<RunPosition> progress;
    std::vector<std::string> notes;
    std::vector<ShotRecord> shots;

    // When set, every capture's picture follows the exposure line last written (rows 10 and 11
    // hold its low and high byte); empty: no picture.
    std::function<std::optional<ImageMeasures>(std::int32_t line)> sensor;
    std::int32_t line = 0;

    void log(std::string s) { calls.push_back({now, std::move(s)}); }

    WindowHandle FindControlPanel() override { log("find"); return panel; }
    void CollectEditFields(WindowHandle, SweepState& s) override {
        log("collect");
        for (auto h : edits) s.StoreEditHandle(h);
    }
    PanelState CheckPanel(WindowHandle, const SweepState& s) override {
        if (now >= panelFaultAt) return panelFrom;
        if (liveFields) {
            auto has = [&](WindowHandle h) { return std::find(liveFields->begin(), liveFields->end(), h) != liveFields->end(); };
            if (!has(s.editHandles[1]) || !has(s.editHandles[2])) return PanelState::FieldsChanged;
        }
        return PanelState::Alive;
    }
    PanelState WriteRow(WindowHandle p, const SweepState& s, const std::string& r, const std::string& v) override {
        if (const PanelState state = CheckPanel(p, s); state != PanelState::Alive) return state;
        log("write " + std::to_string(s.editHandles[1]) + "=" + r + " " + std::to_string(s.editHandles[2]) + "=" + v);
        fields = {r, alterFromWrite >= 0 && writes >= alterFromWrite ? v + "0" : v};
        if (r == "10") line = (line & ~0xFF) | std::stoi(v, nullptr, 16);
        if (r == "11") line = (line & 0xFF) | (std::stoi(v, nullptr, 16) << 8);
        ++writes;
        return PanelState::Alive;
    }
    std::optional<FieldTexts> ReadFields(WindowHandle, const SweepState&) override { return fields; }
    void ClickAt(ScreenPoint p) override { log("click " + std::to_string(p.x) + "," + std::to_string(p.y)); }
    bool ClickHandled(WindowHandle) override { return true; }
    WindowHandle WindowAt(ScreenPoint p) override {
        if (now >= coverAt && (coverStaysOnTop || !broughtToFront)) return kCover;
        return p == kCapturePoint ? kCaptureWindow : kWriteButton;
    }
    WindowHandle TopLevelOf(WindowHandle w) override { return w == kWriteButton ? panel : w; }
    void BringToFront(WindowHandle w) override {
        log("front " + std::to_string(w));
        broughtToFront = true;
    }
    std::string TitleOf(WindowHandle w) override { return w == kCover ? "Cover" : "?"; }
    std::uint64_t NowMs() override { return now; }
    bool NewCaptureComplete() override { return true; }
    bool Wait(std::uint32_t ms) override {
        if (now + ms > stopAt) {
            now = std::max(now, stopAt);
            return false;
        }
        now += ms;
        return true;
    }
    std::string LocalTimeText() override { return "t" + std::to_string(now); }
    void BeforeCaptureClick() override {}
    ShotCapture TakeSingle(const StepPlace&) override {
        log("intake");
        if (intakeFails) throw rtl::EInvalidGraphic();
        ShotCapture shot = nextSingle < singles.size() ? singles[nextSingle++]
                           : sensor                    ? ShotCapture{"C:\\x.bmp.bak", sensor(line), {}}
                                                       : ShotCapture{"C:\\x.bmp.bak", ImageMeasures{}, {}};
        // A picture goes into the stack lent as the intake would read it: a 2 x 1 frame of its mean.
        if (stack && shot.measures && !shot.measures->Empty()) {
            Bitmap24 frame;
            frame.width = 2;
            frame.height = 1;
            frame.pixels.assign(frame.Stride(), static_cast<std::uint8_t>(shot.measures->Mean()));
            stack->AddPicture(frame, shot.path);
            if (++stackFrames == stopAtStackFrame) stopAt = now;
        }
        return shot;
    }
    FrameStack* stack = nullptr;
    int stackFrames = 0;
    int stopAtStackFrame = -1;  // the operator's Esc once this many frames (both stacks) went in
    void SetStack(FrameStack* s) override { stack = s; }
    // What TakeBurst gives, step by step (default: two captures without measures).
    std::vector<std::vector<ShotCapture>> bursts;
    std::size_t nextBurst = 0;
    int burstsTaken = 0;
    int stopAtBurst = -1;  // the operator's Esc once this many bursts were taken
    std::vector<ShotCapture> TakeBurst(const StepPlace&) override {
        if (++burstsTaken == stopAtBurst) stopAt = now;
        if (nextBurst < bursts.size()) return bursts[nextBurst++];
        if (sensor) return {{"C:\\a.bmp", sensor(line), {}}, {"C:\\b.bmp", sensor(line), {}}};
        return {{"C:\\a.bmp", ImageMeasures{}, {}}, {"C:\\b.bmp", ImageMeasures{}, {}}};
    }
    void Progress(const RunPosition& p) override { progress.push_back(p); }
    void Note(const StepPlace& at, const std::vector<ShotProblem>& problems) override {
        notes.push_back(texts::StepNoteText(at, problems));
    }
    void Shot(const ShotRecord& r) override { shots.push_back(r); }
    struct Session final : SpreadsheetSession {
        Bench& b;
        explicit Session(Bench& bench) : b(bench) { ++b.sessionsAlive; }
        ~Session() override { --b.sessionsAlive; b.log("release"); }
        void PutRow(std::int32_t row, const SheetRow&) override { b.log("put row " + std::to_string(row)); }
    };
    std::unique_ptr<SpreadsheetSession> StartSpreadsheet() override {
        log("spreadsheet");
        if (spreadsheetFails) throw rtl::EOleSysError("Invalid class string", static_cast<std::int32_t>(0x800401F3));
        return std::make_unique<Session>(*this);
    }

    CaptureRunPorts ports() { return {*this, *this, *this, *this, *this, *this}; }
    std::vector<std::string> what() const {
        std::vector<std::string> out;
        for (const auto& c : calls) out.push_back(c.what);
        return out;
    }
    std::vector<std::string> timeline() const {
        std::vector<std::string> out;
        for (const auto& c : calls) out.push_back(std::to_string(c.t) + " " + c.what);
        return out;
    }
    std::size_t clicksAfter(std::uint64_t t) const {
        return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [&](const Call& c) {
            return c.t >= t && (c.what.starts_with("click") || c.what.starts_with("write"));
        }));
    }
};

WriteList ListFor(std::vector<std::int32_t> values) {
    WriteList l;
    l.Append(values);
    return l;
}

SweepState Ready(std::int32_t count, ShotMode shot) {
    SweepState s;
    s.divisionCount = count;
    s.shotMode = shot;
    s.writePoint = {500, 300};
    s.writeTarget = Bench::kWriteButton;
    return s;
}

}  // namespace

TEST(CaptureRun, SingleShotTimeline) {
    Bench b;
    auto s = Ready(1, ShotMode::SingleShot);
    RunCapture(s, ListFor({1000}), b.ports());
    const std::vector<std::string> expected = {
        "0 find", "0 spreadsheet", "5000 collect",
        "5000 write 18=10 19=E8", "6000 click 500,300",
        "7500 write 18=11 19=03", "8500 click 500,300",
        "10000 write 18=20 19=01", "11000 click 500,300",
        "17500 click 220,42", "19000 intake", "19000 release",
    };
    EXPECT_EQ(b.timeline(), expected);
    EXPECT_EQ(s.capturePoint, (ScreenPoint{220, 42}));
}

TEST(CaptureRun, BurstClicksTwiceThreeSecondsApartWithoutIntake) {
    Bench b;
    auto s = Ready(2, ShotMode::BurstOfTwo);
    RunCapture(s, ListFor({500, 1000}), b.ports());
    std::vector<std::uint64_t> captureTimes;
    for (const auto& c : b.calls)
        if (c.what == "click 220,42") captureTimes.push_back(c.t);
    EXPECT_EQ(captureTimes, (std::vector<std::uint64_t>{17500, 20500, 34500, 37500}));
    const auto calls = b.what();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "intake"), 0);
    EXPECT_EQ(b.now, 5000u + 2 * 17000u);
}

TEST(CaptureRun, ModeZeroWritesButNeverCaptures) {
    Bench b;
    auto s = Ready(2, ShotMode::NotChosen);
    RunCapture(s, ListFor({500, 1000}), b.ports());
    const auto w = b.what();
    EXPECT_EQ(std::count(w.begin(), w.end(), "click 500,300"), 6);
    EXPECT_EQ(std::count(w.begin(), w.end(), "click 220,42"), 0);
    EXPECT_EQ(s.capturePoint, (ScreenPoint{220, 42}));
    EXPECT_EQ(b.now, 5000u + 6 * 2500u);
}

TEST(CaptureRun, MissingPanelEndsSilentlyAfterFirstWait) {
    Bench b;
    b.panel = 0;
    auto s = Ready(4, ShotMode::SingleShot);
    RunCapture(s, ListFor({250, 500, 750, 1000}), b.ports());
    EXPECT_EQ(b.what(), (std::vector<std::string>{"find", "spreadsheet", "release"}));
    EXPECT_EQ(b.now, 5000u);
    EXPECT_EQ(s.editCount, 0);
}

TEST(CaptureRun, SpreadsheetFailureEndsBeforeFirstWait) {
    Bench b;
    b.spreadsheetFails = true;
    auto s = Ready(1, ShotMode::SingleShot);
    EXPECT_THROW(RunCapture(s, ListFor({1000}), b.ports()), rtl::EOleSysError);
    EXPECT_EQ(b.what(), (std::vector<std::string>{"find", "spreadsheet"}));
    EXPECT_EQ(b.now, 0u);
}

// A write list shorter than 3 x DivisionCount: every earlier row is written, nothing of the
// missing row is sent, and the spreadsheet references are released on the way out.
TEST(CaptureRun, ShortListStopsAtFirstMissingRow) {
    struct Case { std::vector<std::int32_t> values; std::int32_t count; int rowsWritten; } cases[] = {
        {{}, 4, 0},                           // "Clear" after set-up
        {{167, 333, 500, 667, 833}, 6, 15},   // 1000 in 6 parts
    };
    for (const auto& c : cases) {
        Bench b;
        auto s = Ready(c.count, ShotMode::NotChosen);
        try {
            RunCapture(s, ListFor(c.values), b.ports());
            ADD_FAILURE() << "no error";
        } catch (const rtl::EStringListError& e) {
            EXPECT_EQ(std::string(e.what()), "List index out of bounds (" + std::to_string(c.rowsWritten) + ")");
        }
        const auto w = b.what();
        EXPECT_EQ(std::count_if(w.begin(), w.end(), [](const std::string& x) { return x.starts_with("write"); }),
                  c.rowsWritten);
        EXPECT_EQ(b.sessionsAlive, 0);
        EXPECT_EQ(w.back(), "release");
    }
}

TEST(CaptureRun, IntakeFailureEndsRunAfterThatCapture) {
    Bench b;
    b.intakeFails = true;
    auto s = Ready(2, ShotMode::SingleShot);
    EXPECT_THROW(RunCapture(s, ListFor({500, 1000}), b.ports()), rtl::EInvalidGraphic);
    const auto w = b.what();
    EXPECT_EQ(std::count_if(w.begin(), w.end(), [](const std::string& x) { return x.starts_with("write"); }), 3);
    EXPECT_EQ(b.sessionsAlive, 0);
}

TEST(CaptureRun, ZeroOrNegativeCountHandlesNoRow) {
    for (std::int32_t count : {0, -3}) {
        Bench b;
        auto s = Ready(count, ShotMode::SingleShot);
        RunCapture(s, ListFor({1000}), b.ports());
        EXPECT_EQ(b.what(), (std::vector<std::string>{"find", "spreadsheet", "collect", "release"}));
    }
}

// Later runs store their edit fields after the first run's; slots 1 and 2 never change.
TEST(CaptureRun, TwoRunsKeepFirstRunsFields) {
    Bench b;
    auto s = Ready(1, ShotMode::NotChosen);
    const auto list = ListFor({1000});
    RunCapture(s, list, b.ports());
    b.edits = {0x21, 0x22, 0x23};
    RunCapture(s, list, b.ports());
    EXPECT_EQ(s.editCount, 6);
    EXPECT_EQ(s.editHandles[1], 0x12u);
    EXPECT_EQ(s.editHandles[2], 0x13u);
    EXPECT_EQ(s.editHandles[4], 0x22u);
    EXPECT_EQ(b.calls.back().what, "release");
}

// Rows of an earlier set-up come first; only the first 3 x DivisionCount rows are handled.
TEST(CaptureRun, WalksFromTopWithLatestCount) {
    Bench b;
    auto s = Ready(1, ShotMode::NotChosen);
    RunCapture(s, ListFor({250, 500}), b.ports());
    const auto w = b.what();
    EXPECT_EQ(std::count_if(w.begin(), w.end(), [](const std::string& x) { return x.starts_with("write"); }), 3);
    EXPECT_EQ(w[3], "write 18=10 19=FA");
}

// The register-write window fails at a given moment: the run ends at the next check with a
// message naming the window, what happened and the step, and nothing is written or clicked
// after the fault. Single shot over 500, 1000: step 2's first write is at 19000 + 5000.
TEST(CaptureRun, PanelFaultEndsRunWithNoFurtherInput) {
    struct Case { PanelState state; std::uint64_t at; const char* what; const char* step; } cases[] = {
        {PanelState::Gone, 23000, "\"IIC Control Panel\" has closed", "step 2 of 2"},  // before step 2's first write
        {PanelState::NotAnswering, 12000, "stopped answering", "step 1 of 2"},      // after the "20" Write click
        {PanelState::FieldsChanged, 6000, "no longer has the register and value fields", "step 1 of 2"},  // before a Write click
    };
    for (const auto& c : cases) {
        Bench b;
        b.panelFrom = c.state;
        b.panelFaultAt = c.at;
        auto s = Ready(2, ShotMode::SingleShot);
        try {
            RunCapture(s, ListFor({500, 1000}), b.ports());
            ADD_FAILURE() << "no error";
        } catch (const SweepFailure& e) {
            const std::string text = texts::FaultText(e.Fault());
            EXPECT_NE(text.find("\"IIC Control Panel\""), std::string::npos) << text;
            EXPECT_NE(text.find(c.what), std::string::npos) << text;
            EXPECT_NE(text.find(c.step), std::string::npos) << text;
        }
        EXPECT_EQ(b.clicksAfter(c.at), 0u) << c.what;
        EXPECT_EQ(b.sessionsAlive, 0);
    }
}

// A panel started anew between runs: the stored fields are dead, so the run collects the new
// window's fields instead of writing through the old ones.
TEST(CaptureRun, RestartedPanelFieldsAreCollectedAfresh) {
    Bench b;
    auto s = Ready(1, ShotMode::NotChosen);
    const auto list = ListFor({1000});
    RunCapture(s, list, b.ports());
    b.edits = {0x21, 0x22, 0x23};
    b.liveFields = b.edits;
    RunCapture(s, list, b.ports());
    EXPECT_EQ(s.editCount, 3);
    EXPECT_EQ(s.editHandles[1], 0x22u);
    const auto w = b.what();
    const auto collect = std::find(w.rbegin(), w.rend(), "collect").base();
    ASSERT_NE(collect, w.end());
    EXPECT_EQ(*collect, "write 34=10 35=E8");
}

// Esc during any wait ends the run in that wait: no write or click after it, the spreadsheet
// references are released, and the message says where the run stood.
TEST(CaptureRun, StopEndsRunAtTheNextWait) {
    struct Case { std::uint64_t at; const char* text; } cases[] = {
        {2000, "Sweep stopped at step 1 of 2"},   // the first wait
        {17000, "Sweep stopped at step 1 of 2"},  // before the capture click
        {18000, "Sweep stopped at step 1 of 2"},  // before the intake
        {27000, "Sweep stopped at step 2 of 2"},  // between a write and its click
    };
    for (const auto& c : cases) {
        Bench b;
        b.stopAt = c.at;
        auto s = Ready(2, ShotMode::SingleShot);
        try {
            RunCapture(s, ListFor({500, 1000}), b.ports());
            ADD_FAILURE() << "not stopped";
        } catch (const SweepStopped& e) {
            EXPECT_EQ(texts::StoppedText(e.Place()), c.text);
        }
        EXPECT_EQ(b.clicksAfter(c.at + 1), 0u) << c.at;
        EXPECT_EQ(b.now, c.at);
        EXPECT_EQ(b.sessionsAlive, 0);
    }
}

// A step whose capture never came is noted and recorded without a picture; the run goes on
// and the next step gets its own capture.
TEST(CaptureRun, MissingCaptureIsRecordedAndRunGoesOn) {
    Bench b;
    b.singles = {{"", std::nullopt, {ShotProblemKind::NoCapture, "", 11500, ClickKind::First, ""}}};
    auto s = Ready(2, ShotMode::SingleShot);
    RunCapture(s, ListFor({500, 1000}), b.ports());
    ASSERT_EQ(b.shots.size(), 2u);
    EXPECT_TRUE(b.shots[0].capture.path.empty());
    EXPECT_EQ(b.shots[0].exposureLine, 500);
    EXPECT_EQ(b.shots[0].time, "t17500");
    EXPECT_EQ(b.shots[1].capture.path, "C:\\x.bmp.bak");
    EXPECT_EQ(b.shots[1].exposureLine, 1000);
    EXPECT_EQ(b.notes, (std::vector<std::string>{"Step 1 of 2: no capture came within 11.5 s of the capture click"}));
    const auto w = b.what();
    EXPECT_EQ(std::count(w.begin(), w.end(), "intake"), 2);
}

TEST(CaptureRun, BurstRecordsTwoShotsPerStep) {
    Bench b;
    auto s = Ready(2, ShotMode::BurstOfTwo);
    RunCapture(s, ListFor({500, 1000}), b.ports());
    ASSERT_EQ(b.shots.size(), 4u);
    EXPECT_EQ(b.shots[1].shot, 2);
    EXPECT_EQ(b.shots[1].step, 1);
    EXPECT_EQ(b.shots[1].time, b.shots[0].time);
    EXPECT_EQ(b.shots[3].exposureLine, 1000);
}

// The status line: where the run stands and the fixed waits still ahead.
TEST(CaptureRun, ProgressGivesStepLineAndTimeLeft) {
    Bench b;
    auto s = Ready(2, ShotMode::SingleShot);
    RunCapture(s, ListFor({500, 1000}), b.ports());
    ASSERT_EQ(b.progress.size(), 7u);  // the start, then one per row
    EXPECT_EQ(texts::ProgressText(b.progress[0]), "Step 1 of 2 \xC2\xB7 E.L 500 \xC2\xB7 about 0:33 left");
    EXPECT_EQ(texts::ProgressText(b.progress[4]), "Step 2 of 2 \xC2\xB7 E.L 1000 \xC2\xB7 about 0:14 left");
    EXPECT_EQ(b.progress[6].msLeft, 2500u + 6500u);
    EXPECT_EQ(texts::ProgressText({3, 8, 1000, 65000}), "Step 3 of 8 \xC2\xB7 E.L 1000 \xC2\xB7 about 1:05 left");
}

// The bench's own waits: each one as set, the capture taken at once when the least wait after
// the click is 0, the spreadsheet's start still given its 5 s.
TEST(CaptureRun, SetTimingsPaceTheRun) {
    Bench b;
    auto s = Ready(1, ShotMode::SingleShot);
    const RunTimings fast{100, 200, 300, 400, 0};
    const RunEnd end = RunCapture(s, ListFor({1000}), b.ports(), fast);
    const std::vector<std::string> expected = {
        "0 find", "0 spreadsheet", "5000 collect",
        "5000 write 18=10 19=E8", "5100 click 500,300",
        "5300 write 18=11 19=03", "5400 click 500,300",
        "5600 write 18=20 19=01", "5700 click 500,300",
        "6200 click 220,42", "6200 intake", "6200 release",
    };
    EXPECT_EQ(b.timeline(), expected);
    EXPECT_TRUE(end.panelFound);
    EXPECT_EQ(end.done.step, 1);
    EXPECT_EQ(end.done.steps, 1);
    EXPECT_EQ(b.progress[0].msLeft, 5000u + 3 * 300u + 300u);

    Bench burst;
    auto t = Ready(1, ShotMode::BurstOfTwo);
    RunCapture(t, ListFor({1000}), burst.ports(), fast);
    std::vector<std::uint64_t> captureTimes;
    for (const auto& c : burst.calls)
        if (c.what == "click 220,42") captureTimes.push_back(c.t);
    EXPECT_EQ(captureTimes, (std::vector<std::uint64_t>{6200, 6600}));
}

// A window over a point the run is about to click: the window meant is brought to the front
// and the run goes on; when the other one stays over it, the run ends naming it, the point and
// the step, and nothing more is written or clicked. Single shot over 500, 1000: step 2's
// writes are at 19000, 21500 and 24000, its Write clicks 1 s after each.
TEST(CaptureRun, ClicksOnlyTheWindowMeant) {
    struct Case {
        std::uint64_t coverAt;
        bool staysOnTop;
        const char* text;  // empty: the run goes on
    } cases[] = {
        {6000, false, ""},
        {20000, false, ""},
        {6000, true, "Sweep ended at step 1 of 2: \"Cover\" lies over the Write point (500, 300); nothing more was written or clicked"},
        {17000, true, "Sweep ended at step 1 of 2: \"Cover\" lies over the capture point (220, 42); nothing more was written or clicked"},
        {21600, true, "Sweep ended at step 2 of 2: \"Cover\" lies over the Write point (500, 300); nothing more was written or clicked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.coverAt);
        Bench b;
        b.coverAt = c.coverAt;
        b.coverStaysOnTop = c.staysOnTop;
        auto s = Ready(2, ShotMode::SingleShot);
        std::string what;
        try {
            RunCapture(s, ListFor({500, 1000}), b.ports());
        } catch (const SweepFailure& e) {
            what = texts::FaultText(e.Fault());
        }
        EXPECT_EQ(what, c.text);
        const auto w = b.what();
        EXPECT_EQ(std::count_if(w.begin(), w.end(), [](const std::string& x) { return x.starts_with("front"); }), 1);
        if (*c.text) EXPECT_EQ(b.clicksAfter(c.coverAt + 1), 0u);
        else EXPECT_EQ(std::count(w.begin(), w.end(), "intake"), 2);
        EXPECT_EQ(b.sessionsAlive, 0);
    }
}

// A text that does not land ends the run before its Write click.
TEST(CaptureRun, TextThatDoesNotLandEndsTheRun) {
    Bench b;
    b.alterFromWrite = 3;
    auto s = Ready(2, ShotMode::NotChosen);
    try {
        RunCapture(s, ListFor({500, 1000}), b.ports());
        ADD_FAILURE() << "no error";
    } catch (const SweepFailure& e) {
        EXPECT_EQ(texts::FaultText(e.Fault()),
                  "Sweep ended at step 2 of 2: the value field of \"IIC Control Panel\" holds \"E80\", not the \"E8\" written; "
                  "nothing more was written or clicked");
    }
    const auto w = b.what();
    EXPECT_EQ(std::count(w.begin(), w.end(), "click 500,300"), 3);
    EXPECT_EQ(w.back(), "release");
}

// How a run without an error ended: every step, or no register-write window.
TEST(CaptureRun, EndSaysStepsDone) {
    Bench b;
    auto s = Ready(2, ShotMode::NotChosen);
    RunEnd end = RunCapture(s, ListFor({500, 1000}), b.ports());
    EXPECT_TRUE(end.panelFound);
    EXPECT_EQ(end.done.step, 2);
    EXPECT_EQ(end.done.steps, 2);
    Bench none;
    none.panel = 0;
    end = RunCapture(s, ListFor({500, 1000}), none.ports());
    EXPECT_FALSE(end.panelFound);
    EXPECT_EQ(end.done.step, 0);
}

namespace {

ImageMeasures Grey(std::uint8_t v) {
    ImageMeasures m;
    m.Begin(2, 1);
    const std::uint8_t row[6] = {v, v, v, v, v, v};
    m.AddRow(row, 2);
    return m;
}

struct AlwaysOk final : CharacteriseBoxes {
    bool Ask(CharacteriseBox) override { return true; }
};

}  // namespace

// The characterisation's steps: the line's three rows and its captures in the mode asked for,
// whatever the menu says; the rows reach the observer only once their phase is known; a
// pair's mean is both shots' and needs both pictures.
TEST(CaptureRun, CharacteriseSessionHoldsRowsUntilTheirPhase) {
    Bench b;
    auto s = Ready(0, ShotMode::NotChosen);
    b.singles = {{"C:\\x.bmp.bak", Grey(40), {}}};
    b.bursts = {{{"C:\\a.bmp", Grey(20), {}}, {"C:\\b.bmp", Grey(30), {}}},
                {{"C:\\c.bmp", Grey(20), {}}, {"C:\\d.bmp", std::nullopt, {ShotProblemKind::NoCapture}}}};
    AlwaysOk boxes;
    CharacterisePlan plan;
    CharacteriseSession session(s, b.ports(), {}, boxes, plan);
    ASSERT_TRUE(session.Open());

    const BenchCapture single = session.TakeSingle(1000);
    const std::vector<std::string> expected = {
        "find", "spreadsheet", "collect", "write 18=10 19=E8", "click 500,300", "write 18=11 19=03", "click 500,300",
        "write 18=20 19=01", "click 500,300", "click 220,42", "intake",
    };
    EXPECT_EQ(b.what(), expected);
    ASSERT_TRUE(single.mean);
    EXPECT_DOUBLE_EQ(*single.mean, 40);
    EXPECT_TRUE(b.shots.empty());
    session.Keep(RowPhase::Range);
    ASSERT_EQ(b.shots.size(), 1u);
    EXPECT_EQ(b.shots[0].phase, RowPhase::Range);
    EXPECT_EQ(b.shots[0].exposureLine, 1000);
    EXPECT_EQ(b.shots[0].step, 1);

    const BenchCapture pair = session.TakePair(500);
    ASSERT_TRUE(pair.mean);
    EXPECT_DOUBLE_EQ(*pair.mean, 25);
    EXPECT_EQ(b.shots.size(), 1u);
    session.Keep(RowPhase::Rejected);
    ASSERT_EQ(b.shots.size(), 3u);
    for (std::size_t k : {1u, 2u}) {
        EXPECT_EQ(b.shots[k].phase, RowPhase::Rejected);
        EXPECT_EQ(b.shots[k].step, 2);
        EXPECT_EQ(b.shots[k].shot, static_cast<int>(k));
    }

    EXPECT_FALSE(session.TakePair(600).mean);  // shot 2 never came
    session.Keep(RowPhase::Dark);
    EXPECT_EQ(b.shots.size(), 5u);
    EXPECT_EQ(session.Steps(), 3);
    EXPECT_EQ(s.shotMode, ShotMode::NotChosen);
}

// The total a characterisation's progress shows: in the dark phase the attempt's pairs and the
// sweep from the attempt's start, the same at every dark pair and into the sweep; the steps done
// are those kept, not one stopped before its rows were.
TEST(CaptureRun, CharacteriseSessionCountsEachStepOnce) {
    Bench b;
    auto s = Ready(0, ShotMode::NotChosen);
    AlwaysOk boxes;
    CharacterisePlan plan;
    CharacteriseSession session(s, b.ports(), {}, boxes, plan);
    ASSERT_TRUE(session.Open());
    for (int k = 0; k < 2; ++k) {
        session.TakeSingle(1000);
        session.Keep(RowPhase::Range);
    }
    plan.darkLines = {300, 200, 100};
    plan.sweepLines = {100, 150, 200, 250, 300};
    for (const CharacterisePhase phase : {CharacterisePhase::Dark, CharacterisePhase::Sweep}) {
        plan.phase = phase;
        session.PhaseBegins(phase);
        for (std::int32_t line : phase == CharacterisePhase::Dark ? plan.darkLines : std::vector<std::int32_t>{100}) {
            b.progress.clear();
            session.TakePair(line);
            session.Keep(phase == CharacterisePhase::Dark ? RowPhase::Dark : RowPhase::Sweep);
            ASSERT_FALSE(b.progress.empty());
            for (const RunPosition& p : b.progress) EXPECT_EQ(p.steps, 2 + 3 + 5) << "line " << line;
        }
    }
    session.TakePair(150);  // stopped before its rows were kept
    EXPECT_EQ(session.Steps(), 7);
    EXPECT_EQ(session.Done(), 6);
}

// ---- The run with its books: rows, the run's record, the one end --------------------------

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) { return rtl::ReadWholeFile(path, 1 << 20, "too large"); }

// The results file as the run sees it: it hears the record's run and may stop saving at a row.
struct FakeResultsFile final : ResultsFilePort {
    std::string path = "C:\\r\\sweep-1.csv";
    std::string problem;
    std::size_t failAtRow = ~std::size_t{0};  // the row (from 0) from which saving fails
    std::vector<std::string> heard;
    fs::path recordPath;     // read when the first row lands: the record's first version
    std::string firstRecord;

    const std::string& Path() const override { return path; }
    const std::string& Problem() const override { return problem; }
    void RunStarted(const SweepRecord&) override { heard.push_back("started"); }
    void RowAdded(const SweepRecord&, std::size_t index) override {
        heard.push_back("row");
        if (index == 0 && !recordPath.empty()) firstRecord = ReadAll(recordPath);
        if (index >= failAtRow && problem.empty()) problem = "disk full";
    }
    void RunEnded(const SweepRecord&) override { heard.push_back("ended"); }
};

struct FakeDesk final : RunDesk {
    std::vector<std::string> notes;
    std::vector<RunOutcome> ended;
    int shotsDiffer = 0, savingFailed = 0;

    void Progress(const RunPosition&) override {}
    void Note(const StepPlace& at, const std::vector<ShotProblem>& problems) override { notes.push_back(texts::StepNoteText(at, problems)); }
    void ShotsDiffer() override { ++shotsDiffer; }
    void SavingFailed() override { ++savingFailed; }
    void RecordNotSaved(const std::string& problem) override { notes.push_back("record not saved: " + problem); }
    std::string FaultMessage(const RunFault& fault) override { return texts::FaultWhatText(fault, texts::Language::English); }
    void Ended(const RunOutcome& outcome) override { ended.push_back(outcome); }
};

// A folder of its own for the run's record, removed afterwards.
class RecordFolder {
public:
    RecordFolder() {
        std::random_device rd;
        path_ = fs::temp_directory_path() / ("veltrane-books-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directory(path_);
    }
    ~RecordFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    fs::path Record() const { return path_ / "sweep-1.json"; }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// The books of one run in a test: the sweep record with the results file listening, the desk,
// the record's file.
struct TestBooks {
    SweepRecord record;
    FakeResultsFile file;
    FakeDesk desk;
    RecordFolder folder;
    TestBooks() { file.recordPath = folder.Record(); }
    RunBooks books() { return {record, file, folder.Record(), desk}; }
    std::string saved() const { return ReadAll(folder.Record()); }
};

BenchPorts BenchOf(Bench& b) { return {b, b, b, b, b}; }

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

enum class Escapes { Nothing, Stopped, Failure, Other };

template <typename F>
Escapes Caught(F run) {
    try {
        run();
    } catch (const SweepStopped&) {
        return Escapes::Stopped;
    } catch (const SweepFailure&) {
        return Escapes::Failure;
    } catch (const std::exception&) {
        return Escapes::Other;
    }
    return Escapes::Nothing;
}

}  // namespace

// Every way a sweep ends goes through the one end: the record saved at the start (no end yet)
// and again at the end with how, where and the steps done; the record held for the Results
// window is the one on disk; the sweep record's run is over and the results file no longer
// listens; the failure still reaches the caller, and the desk hears the end once.
TEST(RunBooks, EveryEndOfASweepIsRecorded) {
    struct Case {
        const char* name;
        std::function<void(Bench&)> bench;
        Escapes escapes;
        RunEndKind how;
        std::int64_t endStep;  // in the outcome
        std::vector<std::string> parts;  // of the record at the end
    };
    const Case cases[] = {
        {"finished", [](Bench&) {}, Escapes::Nothing, RunEndKind::Finished, 2,
         {"\"end\": {\"how\": \"finished\"}", "\"steps_done\": 2,", "\"steps_planned\": 2,",
          "\"panel_window\": {\"found\": true, \"title\": \"?\", \"point\": {\"x\": 500, \"y\": 300}}",
          "\"capture_window\": {\"found\": true, \"title\": \"?\", \"point\": {\"x\": 220, \"y\": 42}}", "\"ended\": \"t"}},
        {"no panel", [](Bench& b) { b.panel = 0; }, Escapes::Nothing, RunEndKind::NoPanel, 0,
         {"\"end\": {\"how\": \"no panel\"}", "\"steps_done\": 0,", "\"panel_window\": {\"found\": false"}},
        {"stopped in step 2", [](Bench& b) { b.stopAt = 20000; }, Escapes::Stopped, RunEndKind::Stopped, 2,
         {"\"end\": {\"how\": \"stopped\", \"step\": 2}", "\"steps_done\": 1,"}},
        {"panel gone in step 2",
         [](Bench& b) {
             b.panelFaultAt = 20000;
             b.panelFrom = PanelState::Gone;
         },
         Escapes::Failure, RunEndKind::Fault, 2,
         {"\"end\": {\"how\": \"fault\", \"step\": 2, \"message\": \"", "\"steps_done\": 1,"}},
        {"spreadsheet refused", [](Bench& b) { b.spreadsheetFails = true; }, Escapes::Other, RunEndKind::Fault, 1,
         {"\"end\": {\"how\": \"fault\", \"step\": 1, \"message\": \"Invalid class string", "\"steps_done\": 0,"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        c.bench(b);
        auto s = Ready(2, ShotMode::SingleShot);
        TestBooks t;
        const Escapes escaped = Caught([&] {
            RunSweepWithBooks(s, ListFor({500, 1000}), BenchOf(b), t.books(), {"9.9", {}, true, {}});
        });
        EXPECT_EQ(escaped, c.escapes);
        const std::string saved = t.saved();
        for (const std::string& part : c.parts) EXPECT_TRUE(Has(saved, part)) << part << " in\n" << saved;
        EXPECT_TRUE(Has(saved, "\"version\": \"9.9\"") && Has(saved, "\"shot_mode\": \"single\"") && Has(saved, "\"workbook\": true"))
            << saved;
        EXPECT_FALSE(Has(saved, "\"ended\": null")) << saved;
        ASSERT_TRUE(t.record.Run());
        EXPECT_EQ(RunRecordJson(*t.record.Run()), saved);
        EXPECT_FALSE(t.record.Running());
        ASSERT_EQ(t.desk.ended.size(), 1u);
        EXPECT_EQ(t.desk.ended[0].how, c.how);
        if (c.how == RunEndKind::Finished || c.how == RunEndKind::Stopped || c.how == RunEndKind::Fault) {
            EXPECT_EQ(t.desk.ended[0].at.step, c.endStep);
        }
        EXPECT_EQ(t.desk.ended[0].fault.has_value(), c.escapes == Escapes::Failure);
        if (c.escapes == Escapes::Failure) {
            EXPECT_EQ(t.record.Run()->message, texts::FaultWhatText(*t.desk.ended[0].fault, texts::Language::English));
        }
        if (!t.record.Rows().empty()) {
            EXPECT_TRUE(Has(t.file.firstRecord, "\"ended\": null") && Has(t.file.firstRecord, "\"end\": {\"how\": \"running\"}"))
                << t.file.firstRecord;
        }
        ASSERT_FALSE(t.file.heard.empty());
        EXPECT_EQ(t.file.heard.front(), "started");
        EXPECT_EQ(t.file.heard.back(), "ended");
        const std::size_t heard = t.file.heard.size();
        t.record.Add(MissingRow(9, 9, 1, "t"));
        EXPECT_EQ(t.file.heard.size(), heard) << "the results file still listens after the run";
    }
}

// The record's file failing to be written never ends the run: the desk hears it at the start
// and at the end, and the record is still held.
TEST(RunBooks, ARecordThatCannotBeSavedIsSaidAndHeld) {
    Bench b;
    auto s = Ready(1, ShotMode::SingleShot);
    TestBooks t;
    RunBooks books = t.books();
    books.recordPath = t.folder.Path();  // a folder: no file can take its place
    t.file.recordPath.clear();
    RunSweepWithBooks(s, ListFor({500}), BenchOf(b), books, {});
    const auto notSaved = std::count_if(t.desk.notes.begin(), t.desk.notes.end(), [](const std::string& n) {
        return n.starts_with("record not saved: ");
    });
    EXPECT_EQ(notSaved, 2);
    ASSERT_TRUE(t.record.Run());
    EXPECT_EQ(t.record.Run()->end, RunEndKind::Finished);
    EXPECT_EQ(t.record.Rows().size(), 1u);
    // Without a results file there is no record file, and nothing to say about it.
    TestBooks none;
    RunBooks without = none.books();
    without.recordPath.clear();
    none.file.recordPath.clear();
    RunSweepWithBooks(s, ListFor({500}), BenchOf(b), without, {});
    EXPECT_TRUE(none.desk.notes.empty());
    EXPECT_FALSE(fs::exists(none.folder.Record()));
    EXPECT_TRUE(none.record.Run());
}

// Shots to rows: each shot a row in its phase; a pair of two sizes is said; the results file
// failing at a row is said once and kept in the record, and the rows still land.
TEST(RunBooks, ShotsBecomeRowsAndSavingProblemsAreSaid) {
    Bench b;
    ImageMeasures wide;
    wide.Begin(4, 1);
    const std::uint8_t row[12] = {};
    wide.AddRow(row, 4);
    b.bursts = {{{"C:\\a.bmp", Grey(20), {}}, {"C:\\b.bmp", wide, {}}}, {{"C:\\c.bmp", Grey(20), {}}, {"C:\\d.bmp", Grey(21), {}}}};
    auto s = Ready(3, ShotMode::BurstOfTwo);
    TestBooks t;
    t.file.failAtRow = 1;
    RunSweepWithBooks(s, ListFor({500, 1000, 1500}), BenchOf(b), t.books(), {});
    ASSERT_EQ(t.record.Rows().size(), 6u);
    for (const ResultRow& r : t.record.Rows()) EXPECT_EQ(r.phase, RowPhase::Sweep);
    EXPECT_EQ(t.record.Rows()[1].file, "b.bmp");
    EXPECT_EQ(t.desk.shotsDiffer, 1);
    EXPECT_EQ(t.desk.savingFailed, 1);
    EXPECT_EQ(t.record.SavingProblem(), "disk full");
}

namespace {

// A uniform picture whose level follows the line until it clips; black with the cap on.
struct CapBench {
    Bench b;
    bool capOn = false;
    CapBench() {
        b.sensor = [this](std::int32_t line) -> std::optional<ImageMeasures> {
            const double level = capOn ? 16 : std::min(255.0, 20 + 3.0 * line);
            return Grey(static_cast<std::uint8_t>(level));
        };
    }
};

// The operator at the boxes: puts the cap on or off as asked, and answers in turn (then OK);
// or presses Esc while a box is up.
struct Operator final : CharacteriseBoxes {
    CapBench& bench;
    std::vector<bool> answers;
    bool escAtBox = false;
    bool noCap = false;  // answers OK but never puts the cap on
    std::size_t asked = 0;
    explicit Operator(CapBench& b) : bench(b) {}
    bool Ask(CharacteriseBox box) override {
        if (escAtBox) throw SweepStopped(1, 1);
        const bool ok = asked < answers.size() ? answers[asked] : true;
        ++asked;
        bench.capOn = !noCap && box != CharacteriseBox::CapOff;
        return ok;
    }
};

}  // namespace

// A characterisation ends through the same end: the record with its plan as it ended, the
// steps planned and done, the rows in their phases, the outcome with the plan for the status
// line.
TEST(RunBooks, EveryEndOfACharacterisationIsRecorded) {
    struct Case {
        const char* name;
        std::function<void(CapBench&, Operator&)> set;
        Escapes escapes;
        RunEndKind how;
        CharacteriseEnd planEnd;
        std::vector<std::string> parts;
        std::vector<RowPhase> phases;  // of the rows, each phase once in order
    };
    const Case cases[] = {
        {"finished", [](CapBench&, Operator&) {}, Escapes::Nothing, RunEndKind::Finished, CharacteriseEnd::Finished,
         {"\"end\": {\"how\": \"finished\"}", "\"found\": \"bracketed\"", "\"dark_pairs\": 3,", "\"sweep_pairs\": 5,",
          "\"boxes\": [{\"box\": \"cap on\", \"ok\": true}, {\"box\": \"cap off\", \"ok\": true}]", "\"end\": \"finished\"",
          "\"stack_frames\": 16,", "\"dark_stack_frames\": 16,", "\"lit_stack_frames\": 16,", "\"dark_stack_lit\": false,",
          "\"spatial\": \"no figures: nowhere to write them\""},
         {RowPhase::Range, RowPhase::Dark, RowPhase::StackDark, RowPhase::StackLit, RowPhase::Sweep}},
        {"no cap at hand", [](CapBench&, Operator& o) { o.noCap = true; }, Escapes::Nothing, RunEndKind::Finished,
         CharacteriseEnd::Finished,
         {"\"end\": {\"how\": \"finished\"}", "\"lit_attempts\": 2,", "\"dark_skipped\": true,", "\"dark_pairs\": 0,",
          "\"sweep_pairs\": 5,",
          "\"boxes\": [{\"box\": \"cap on\", \"ok\": true}, {\"box\": \"cap on again\", \"ok\": true}, {\"box\": \"cap off\", \"ok\": true}]",
          "\"stack_line\": 0,", "\"spatial\": \"no stacks: the dark frames were not taken\""},
         {RowPhase::Range, RowPhase::Rejected, RowPhase::Sweep}},
        {"cancelled at the first box", [](CapBench&, Operator& o) { o.answers = {false}; }, Escapes::Nothing,
         RunEndKind::Cancelled, CharacteriseEnd::Cancelled,
         {"\"end\": {\"how\": \"cancelled\"}", "\"boxes\": [{\"box\": \"cap on\", \"ok\": false}]", "\"end\": \"cancelled\"",
          "\"phase\": \"done\""},
         {RowPhase::Range}},
        {"Esc at a box", [](CapBench&, Operator& o) { o.escAtBox = true; }, Escapes::Stopped, RunEndKind::Stopped,
         CharacteriseEnd::Stopped, {"\"how\": \"stopped\"", "\"boxes\": []", "\"end\": \"stopped\"", "\"phase\": \"range\""},
         {RowPhase::Range}},
        {"stopped in the range", [](CapBench& c, Operator&) { c.b.stopAt = 30000; }, Escapes::Stopped, RunEndKind::Stopped,
         CharacteriseEnd::Stopped,
         {"\"end\": {\"how\": \"stopped\", \"step\": 2}", "\"steps_done\": 1,", "\"phase\": \"range\"", "\"end\": \"stopped\""},
         {RowPhase::Range}},
        {"panel gone in the range",
         [](CapBench& c, Operator&) {
             c.b.panelFaultAt = 30000;
             c.b.panelFrom = PanelState::Gone;
         },
         Escapes::Failure, RunEndKind::Fault, CharacteriseEnd::Fault,
         {"\"end\": {\"how\": \"fault\", \"step\": 2, \"message\": \"", "\"end\": \"fault\""}, {RowPhase::Range}},
        {"no panel", [](CapBench& c, Operator&) { c.b.panel = 0; }, Escapes::Nothing, RunEndKind::NoPanel,
         CharacteriseEnd::Running, {"\"end\": {\"how\": \"no panel\"}", "\"steps_done\": 0,", "\"end\": \"running\""}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CapBench bench;
        Operator op(bench);
        c.set(bench, op);
        auto s = Ready(0, ShotMode::NotChosen);
        TestBooks t;
        CharacteriseOptions options;
        options.points = 5;
        options.maxLine = 8000;
        CharacterisePlan plan;
        const Escapes escaped = Caught([&] { plan = RunCharacteriseWithBooks(s, options, BenchOf(bench.b), op, t.books(), {}); });
        EXPECT_EQ(escaped, c.escapes);
        const std::string saved = t.saved();
        for (const std::string& part : c.parts) EXPECT_TRUE(Has(saved, part)) << part << " in\n" << saved;
        EXPECT_TRUE(Has(saved, "\"shot_mode\": \"burst\"") && Has(saved, "\"max_el\": 8000,") && Has(saved, "\"parts\": 5,")) << saved;
        ASSERT_TRUE(t.record.Run());
        EXPECT_EQ(RunRecordJson(*t.record.Run()), saved);
        ASSERT_TRUE(t.record.Run()->characterise);
        const CharacterisePlan& held = *t.record.Run()->characterise;
        EXPECT_EQ(held.end, c.planEnd);
        if (c.escapes == Escapes::Nothing) {
            EXPECT_EQ(plan.end, c.planEnd);
        }
        const std::int64_t stacks = held.stackLine ? 2 * held.options.stackFrames : 0;
        const std::int64_t planned =
            held.rangeShots + static_cast<std::int64_t>(held.darkLines.size() + held.sweepLines.size()) + stacks;
        EXPECT_EQ(t.record.Run()->stepsPlanned, planned);
        ASSERT_EQ(t.desk.ended.size(), 1u);
        EXPECT_EQ(t.desk.ended[0].how, c.how);
        ASSERT_TRUE(t.desk.ended[0].plan);
        EXPECT_EQ(t.desk.ended[0].plan->end, c.planEnd);
        std::vector<RowPhase> phases;
        for (const ResultRow& r : t.record.Rows())
            if (phases.empty() || phases.back() != r.phase) phases.push_back(r.phase);
        EXPECT_EQ(phases, c.phases);
        if (c.how == RunEndKind::Finished || c.how == RunEndKind::Cancelled) {
            // The status line counts every capture taken: the rows' steps.
            const std::int64_t steps = t.record.Rows().empty() ? 0 : t.record.Rows().back().step;
            EXPECT_EQ(t.desk.ended[0].at.step, steps);
            EXPECT_EQ(t.record.Run()->stepsDone, steps);
        }
        EXPECT_FALSE(t.record.Running());
    }
}

// The bench's facts given to a run are in its record from the first save to the end, for a
// sweep and a characterisation alike; none given, the record has no "bench" object.
TEST(RunBooks, TheBenchFactsGoIntoTheRecord) {
    BenchFacts facts;
    facts.wavelengthNm = 550;
    facts.lineTimeUs = 14.5;
    facts.operatorName = "Lin";
    const std::string object = "\"bench\": {\n    \"irradiance_w_per_m2\": null,\n    \"wavelength_nm\": 550,\n"
                               "    \"pixel_pitch_um\": null,\n    \"line_time_us\": 14.5,\n";
    for (const bool given : {true, false}) {
        SCOPED_TRACE(given ? "facts given" : "no facts");
        RunSettings settings{"9.9", {}, false, given ? facts : BenchFacts{}};
        {
            Bench b;
            auto s = Ready(1, ShotMode::SingleShot);
            TestBooks t;
            RunSweepWithBooks(s, ListFor({500}), BenchOf(b), t.books(), settings);
            EXPECT_EQ(Has(t.file.firstRecord, object), given) << t.file.firstRecord;
            EXPECT_EQ(Has(t.saved(), object) && Has(t.saved(), "\"operator\": \"Lin\""), given) << t.saved();
            EXPECT_EQ(Has(t.saved(), "\"bench\""), given) << t.saved();
            ASSERT_TRUE(t.record.Run());
            EXPECT_EQ(t.record.Run()->bench.wavelengthNm, given ? facts.wavelengthNm : std::nullopt);
        }
        {
            CapBench bench;
            Operator op(bench);
            auto s = Ready(0, ShotMode::NotChosen);
            TestBooks t;
            CharacteriseOptions options;
            options.points = 5;
            options.maxLine = 8000;
            RunCharacteriseWithBooks(s, options, BenchOf(bench.b), op, t.books(), settings);
            EXPECT_EQ(Has(t.saved(), object) && Has(t.saved(), "\"operator\": \"Lin\""), given) << t.saved();
            EXPECT_EQ(Has(t.saved(), "\"bench\""), given) << t.saved();
        }
    }
}
namespace {

// Where whole stacks go: what it was given, and what it says (or its failure).
struct FakeFigures final : StackFiguresPort {
    int calls = 0;
    int darkFrames = 0, litFrames = 0;
    double darkLevel = 0, litLevel = 0;
    bool fails = false;
    std::string Whole(const FrameStack& dark, const FrameStack& lit) override {
        ++calls;
        darkFrames = dark.Frames();
        litFrames = lit.Frames();
        darkLevel = static_cast<double>(dark.Sums()[0]) / dark.Frames();
        litLevel = static_cast<double>(lit.Sums()[0]) / lit.Frames();
        if (fails) throw rtl::Exception("disk full");
        return "sweep-1-spatial.tsv";
    }
};

}  // namespace

// The stacks' bookkeeping: each frame into its stack as the intake reads it (dark at the capped
// level, lit at the stacks' line), whole stacks to the figures once at the end, what became of
// them in the record; a run stopped before both stacks were whole gives no figures and says why,
// one stopped after them still gives them.
TEST(RunBooks, WholeStacksGiveTheirFiguresOnce) {
    struct Case {
        const char* name;
        int stopAtFrame;  // -1: not stopped
        int stopAtBurst;  // -1: not stopped
        bool figuresFail;
        std::int32_t stackFrames;
        int calls;
        std::string spatial;
        std::int64_t dark, lit;
    };
    const Case cases[] = {
        {"whole", -1, -1, false, 16, 1, "sweep-1-spatial.tsv", 16, 16},
        {"stopped in the lit stack", 20, -1, false, 16, 0, "no figures: the run ended with 16 dark and 4 lit frames of 16 each", 16, 4},
        {"stopped in the sweep", -1, 5, false, 16, 1, "sweep-1-spatial.tsv", 16, 16},
        {"the figures fail", -1, -1, true, 16, 1, "no figures: disk full", 16, 16},
        {"no stacks asked", -1, -1, false, 0, 0, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CapBench bench;
        bench.b.stopAtStackFrame = c.stopAtFrame;
        bench.b.stopAtBurst = c.stopAtBurst;
        Operator op(bench);
        auto s = Ready(0, ShotMode::NotChosen);
        TestBooks t;
        FakeFigures figures;
        figures.fails = c.figuresFail;
        CharacteriseOptions options;
        options.points = 5;
        options.maxLine = 8000;
        options.stackFrames = c.stackFrames;
        CharacterisePlan plan;
        (void)Caught([&] { plan = RunCharacteriseWithBooks(s, options, BenchOf(bench.b), op, t.books(), {}, &figures); });
        ASSERT_TRUE(t.record.Run() && t.record.Run()->characterise);
        const CharacterisePlan& held = *t.record.Run()->characterise;
        EXPECT_EQ(figures.calls, c.calls);
        EXPECT_EQ(held.spatial, c.spatial);
        EXPECT_TRUE(Has(t.saved(), "\"spatial\": \"" + c.spatial + "\"")) << t.saved();
        EXPECT_EQ(held.darkStackFrames, c.dark);
        EXPECT_EQ(held.litStackFrames, c.lit);
        std::int64_t darkRows = 0, litRows = 0;
        for (const ResultRow& r : t.record.Rows()) {
            if (r.phase == RowPhase::StackDark || r.phase == RowPhase::StackLit) {
                EXPECT_EQ(r.exposureLine, held.stackLine);
                EXPECT_EQ(r.shot, 1);
            }
            darkRows += r.phase == RowPhase::StackDark;
            litRows += r.phase == RowPhase::StackLit;
        }
        EXPECT_EQ(darkRows, c.dark);
        EXPECT_EQ(litRows, c.lit);
        if (c.calls) {
            EXPECT_EQ(figures.darkFrames, 16);
            EXPECT_EQ(figures.litFrames, 16);
            EXPECT_EQ(figures.darkLevel, 16);  // capped
            EXPECT_EQ(figures.litLevel, std::min(255, 20 + 3 * held.stackLine));
            EXPECT_GT(figures.litLevel, 100);  // about half the saturation
            EXPECT_LT(figures.litLevel, 180);
        }
    }
}

