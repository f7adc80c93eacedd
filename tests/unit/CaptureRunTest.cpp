#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/CaptureRun.h"
#include "rtl/Errors.h"

using namespace veltrane;

namespace {

// Records every platform call with the fake time at which it happened; Sleep only advances
// the clock.
struct Bench final : ControlPanelPort, Clock, ImageIntakePort, SpreadsheetPort {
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

    void log(std::string s) { calls.push_back({now, std::move(s)}); }

    WindowHandle FindControlPanel() override { log("find"); return panel; }
    void CollectEditFields(WindowHandle, SweepState& s) override {
        log("collect");
        for (auto h : edits) s.StoreEditHandle(h);
    }
    void WriteRow(const SweepState& s, const std::string& r, const std::string& v) override {
        log("write " + std::to_string(s.editHandles[1]) + "=" + r + " " + std::to_string(s.editHandles[2]) + "=" + v);
    }
    void ClickAt(ScreenPoint p) override { log("click " + std::to_string(p.x) + "," + std::to_string(p.y)); }
    void Sleep(std::uint32_t ms) override { now += ms; }
    void RunImageIntake() override {
        log("intake");
        if (intakeFails) throw rtl::EInvalidGraphic();
    }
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

    CaptureRunPorts ports() { return {*this, *this, *this, *this}; }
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
};

WriteList ListFor(std::vector<std::int32_t> values) {
    std::vector<WriteRow> rows;
    for (auto v : values) AppendStepRows(rows, v);
    WriteList l;
    l.Append(rows);
    return l;
}

SweepState Ready(std::int32_t count, ShotMode shot) {
    SweepState s;
    s.divisionCount = count;
    s.shotMode = shot;
    s.writePoint = {500, 300};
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
