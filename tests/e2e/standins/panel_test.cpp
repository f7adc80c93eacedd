// The register-write stand-in, driven as Veltrane's control-panel link does: found by its
// title, its "Edit" fields collected in enumeration order, texts sent with WM_SETTEXT and the
// Write button pressed with a real click.
#include <gtest/gtest.h>

#include <cstring>

#include "Driver.h"
#include "standins/common/ExposureChannel.h"

using namespace standins_test;
using namespace std::chrono_literals;

namespace {

struct Child {
    HWND hwnd;
    std::string cls;
};

// The link's walk: every descendant, class read into a zeroed 128-byte buffer.
std::vector<Child> Descendants(HWND top) {
    std::vector<Child> out;
    ::EnumChildWindows(
        top,
        [](HWND hwnd, LPARAM lp) -> BOOL {
            char cls[128];
            std::memset(cls, 0, sizeof cls);
            ::GetClassNameA(hwnd, cls, sizeof cls);
            reinterpret_cast<std::vector<Child>*>(lp)->push_back({hwnd, cls});
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&out));
    return out;
}

std::vector<HWND> EditFields(HWND top) {
    std::vector<HWND> edits;
    for (const auto& c : Descendants(top))
        if (c.cls == "Edit") edits.push_back(c.hwnd);
    return edits;
}

std::string TextOf(HWND hwnd) {
    char text[256] = {};
    ::SendMessageA(hwnd, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

class Panel : public testing::Test {
protected:
    void Start(const std::wstring& args) {
        dir_ = FreshWorkDir(testing::UnitTest::GetInstance()->current_test_info()->name());
        log_ = dir_ + L"panel.log";
        publish_ = dir_ + L"exposure.txt";
        panel_ = StartWithInfo("iic-panel", args + L" --log " + Quote(log_) + L" --publish " + Quote(publish_),
                               dir_ + L"panel-info.txt");
        ASSERT_FALSE(panel_.info.empty());
        hwnd_ = ::FindWindowA(nullptr, "IIC Control Panel");
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(hwnd_), std::stoull(panel_.info["hwnd"]));
        const auto centre = ParseInts(panel_.info["write_center"]);
        ASSERT_EQ(centre.size(), 2u);
        write_ = {centre[0], centre[1]};
        edits_ = EditFields(hwnd_);
    }

    void TearDown() override {
        if (!hwnd_) return;
        // A clean exit on WM_CLOSE, status 0.
        ::PostMessageW(hwnd_, WM_CLOSE, 0, 0);
        EXPECT_TRUE(panel_.process.Exited(10s));
        EXPECT_EQ(panel_.process.ExitCode(), 0u);
    }

    // WriteRow then the Write click, as the link does; returns the log line it produced.
    std::vector<std::string> Write(const char* reg, const char* value) {
        if (edits_.size() > 1) ::SendMessageA(edits_[1], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(reg));
        if (edits_.size() > 2) ::SendMessageA(edits_[2], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value));
        const std::size_t before = ReadLines(log_).size();
        ClickAt(write_.x, write_.y);
        std::vector<std::string> lines;
        if (!WaitUntil([&] { return (lines = ReadLines(log_)).size() > before; }, 10s)) {
            ADD_FAILURE() << "no log line for the Write click at " << write_.x << "," << write_.y;
            return {};
        }
        EXPECT_EQ(lines.size(), before + 1) << "one click, one line";
        return SplitTabs(lines.back());
    }

    std::wstring dir_, log_, publish_;
    Started panel_;
    HWND hwnd_ = nullptr;
    POINT write_{};
    std::vector<HWND> edits_;
};

struct LayoutCase {
    const wchar_t* args;
    std::size_t edits;
    bool nested;
    bool decoys;
    const char* loggedValue;  // what the third field gave the Write
    const char* status;
};

class PanelLayouts : public Panel, public testing::WithParamInterface<LayoutCase> {};

TEST_P(PanelLayouts, FieldsComeInEnumerationOrderAndWriteReadsSecondAndThird) {
    const LayoutCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(c.args));
    ASSERT_EQ(edits_.size(), c.edits);
    EXPECT_EQ(panel_.info["edits"], std::to_string(c.edits));
    EXPECT_EQ(TextOf(edits_[0]), "6C") << "the first field is the device address";
    for (HWND e : edits_) EXPECT_EQ(::GetParent(e) != hwnd_, c.nested);

    const auto all = Descendants(hwnd_);
    const auto has = [&](const char* cls) {
        return std::any_of(all.begin(), all.end(), [&](const Child& ch) { return ch.cls == cls; });
    };
    EXPECT_EQ(has("TEdit"), c.decoys);
    EXPECT_EQ(has("Editor"), c.decoys);
    EXPECT_TRUE(has("Button"));

    const auto fields = Write("10", "AB");
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[1], "10");
    EXPECT_EQ(fields[2], c.loggedValue);
    EXPECT_EQ(fields[3], c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PanelLayouts,
    testing::Values(LayoutCase{L"", 3, false, false, "AB", "ok"},
                    LayoutCase{L"--edits 2", 2, false, false, "", "bad-value"},
                    LayoutCase{L"--edits 12", 12, false, false, "AB", "ok"},
                    LayoutCase{L"--nested", 3, true, false, "AB", "ok"},
                    LayoutCase{L"--nested --decoys --edits 4 --pos 500,200", 4, true, true, "AB", "ok"}));

TEST_F(Panel, RegisterTwentyWithOneLatchesTheExposureLine) {
    ASSERT_NO_FATAL_FAILURE(Start(L""));
    struct Step {
        const char* reg;
        const char* value;
        const char* status;
        int published;  // exposure line readable afterwards (-1: nothing published yet)
    };
    const Step steps[] = {
        {"10", "F4", "ok", -1},
        {"11", "01", "ok", -1},
        {"20", "01", "latched exposure_line=500 sequence=", 500},
        {"ZZ", "01", "bad-register", 500},      // bad text changes nothing
        {"10", "1G", "bad-value", 500},
        {"", "01", "bad-register", 500},
        {"010", "01", "bad-register", 500},
        {"10", "ff", "ok", 500},                // stored, but not latched until 20 <- 01
        {"20", "00", "ok", 500},
        {"20", "01", "latched exposure_line=511 sequence=", 511},
        {"11", "0F", "ok", 511},
        {"20", "1", "latched exposure_line=4095 sequence=", 4095},
    };
    std::uint64_t lastMs = 0;
    std::uint32_t lastSequence = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.reg) + " <- " + s.value);
        const auto fields = Write(s.reg, s.value);
        ASSERT_EQ(fields.size(), 4u);
        const std::uint64_t ms = std::stoull(fields[0]);
        EXPECT_GE(ms, lastMs);
        lastMs = ms;
        EXPECT_EQ(fields[1], s.reg);
        EXPECT_EQ(fields[2], s.value);
        EXPECT_EQ(fields[3].rfind(s.status, 0), 0u) << fields[3];
        if (s.published < 0) continue;
        const auto reading = veltrane::standins::ExposureChannel::Peek();
        ASSERT_TRUE(reading.has_value());
        EXPECT_EQ(reading->exposureLine, s.published);
        EXPECT_GE(reading->sequence, lastSequence);
        if (fields[3].rfind("latched", 0) == 0) {
            EXPECT_GT(reading->sequence, lastSequence) << "each latch is a new publication";
            EXPECT_EQ(fields[3], "latched exposure_line=" + std::to_string(s.published) +
                                     " sequence=" + std::to_string(reading->sequence));
        }
        lastSequence = reading->sequence;
        auto file = ReadKeyValues(publish_);
        EXPECT_EQ(file["exposure_line"], std::to_string(s.published));
        EXPECT_EQ(file["sequence"], std::to_string(reading->sequence));
    }
}

TEST_F(Panel, RejectsBadOptionsWithAnError) {
    const std::wstring dir = FreshWorkDir("panel-bad-options");
    for (const wchar_t* args : {L"--edits x", L"--pos 10", L"--frobnicate", L"--edits 99"}) {
        SCOPED_TRACE(Narrow(args));
        const std::wstring info = dir + L"info.txt";
        ::DeleteFileW(info.c_str());
        EXPECT_EQ(RunToEnd(StandinExe("iic-panel"), L"--info " + Quote(info) + L" " + args, 20s), 2u);
        EXPECT_TRUE(ReadKeyValues(info).count("error")) << "the reason is in the info file";
    }
}

}  // namespace

namespace {

class PanelFaults : public Panel {
protected:
    // A panel that stopped answering cannot take WM_CLOSE: it is ended here instead.
    void Kill() {
        ::TerminateProcess(panel_.process.Handle(), 99);
        EXPECT_TRUE(panel_.process.Exited(10s));
        hwnd_ = nullptr;
    }

    bool Answers(UINT timeoutMs) const {
        DWORD_PTR result = 0;
        return ::SendMessageTimeoutW(hwnd_, WM_NULL, 0, 0, SMTO_BLOCK, timeoutMs, &result) != 0;
    }

    std::vector<std::string> LastLog() { return SplitTabs(ReadLines(log_).back()); }

    // A Write whose handling also logs the fault: waits until the log holds `lines` lines and
    // gives them.
    std::vector<std::string> WriteLogging(const char* reg, const char* value, std::size_t lines) {
        ::SendMessageA(edits_[1], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(reg));
        ::SendMessageA(edits_[2], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value));
        ClickAt(write_.x, write_.y);
        std::vector<std::string> got;
        EXPECT_TRUE(WaitUntil([&] { return (got = ReadLines(log_)).size() >= lines; }, 10s));
        EXPECT_EQ(got.size(), lines);
        return got;
    }
};

TEST_F(PanelFaults, ClosesAfterTheNthWriteAndTakesNoMoreClicks) {
    ASSERT_NO_FATAL_FAILURE(Start(L"--close-after 2"));
    EXPECT_EQ(Write("10", "F4").at(3), "ok");
    EXPECT_TRUE(Answers(5000)) << "still open after the first write";
    const auto lines = WriteLogging("11", "01", 3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(SplitTabs(lines[1]).at(3), "ok");
    EXPECT_EQ(SplitTabs(lines[2]).at(3), "closing after-writes=2");
    EXPECT_TRUE(panel_.process.Exited(10s));
    EXPECT_EQ(panel_.process.ExitCode(), 0u) << "closed, not crashed";
    EXPECT_FALSE(::IsWindow(hwnd_));
    ClickAt(write_.x, write_.y);
    EXPECT_EQ(ReadLines(log_).size(), 3u);
}

TEST_F(PanelFaults, HangsAfterTheNthWriteUntilKilled) {
    ASSERT_NO_FATAL_FAILURE(Start(L"--hang-after 1"));
    const auto lines = WriteLogging("10", "F4", 2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(SplitTabs(lines[0]).at(3), "ok");
    EXPECT_EQ(SplitTabs(lines[1]).at(3), "hanging after-writes=1 for-ms=forever");
    EXPECT_FALSE(Answers(500)) << "the UI thread pumps nothing";
    // A Write click now is never taken, and a text sent to a field never returns.
    ClickAt(write_.x, write_.y);
    DWORD_PTR result = 0;
    ::SetLastError(0);
    EXPECT_EQ(::SendMessageTimeoutA(edits_[1], WM_SETTEXT, 0, reinterpret_cast<LPARAM>("11"), SMTO_BLOCK, 500, &result),
              0);
    EXPECT_FALSE(panel_.process.Exited(0ms));
    EXPECT_EQ(ReadLines(log_).size(), 2u);
    Kill();
}

TEST_F(PanelFaults, AHangWithAnEndResumesAndHandlesWhatWaited) {
    ASSERT_NO_FATAL_FAILURE(Start(L"--hang-after 1 --hang-ms 1500"));
    ::SendMessageA(edits_[1], WM_SETTEXT, 0, reinterpret_cast<LPARAM>("10"));
    ::SendMessageA(edits_[2], WM_SETTEXT, 0, reinterpret_cast<LPARAM>("F4"));
    ClickAt(write_.x, write_.y);
    ASSERT_TRUE(WaitUntil([&] { return ReadLines(log_).size() >= 2; }, 10s));
    EXPECT_EQ(SplitTabs(ReadLines(log_)[0]).at(3), "ok");
    EXPECT_EQ(SplitTabs(ReadLines(log_)[1]).at(3), "hanging after-writes=1 for-ms=1500");
    ASSERT_TRUE(WaitUntil([&] { return ReadLines(log_).size() >= 3; }, 20s));
    const auto resumed = SplitTabs(ReadLines(log_)[2]);
    EXPECT_EQ(resumed.at(3), "resumed after-writes=1");
    EXPECT_GE(std::stoull(resumed[0]), std::stoull(SplitTabs(ReadLines(log_)[1])[0]));
    EXPECT_TRUE(Answers(5000));
    EXPECT_EQ(Write("11", "01").at(3), "ok") << "once resumed, a Write is a Write again";
}

TEST_F(PanelFaults, HangsOnTheNthTextSentToAField) {
    ASSERT_NO_FATAL_FAILURE(Start(L"--hang-on-settext 3"));
    ASSERT_GE(edits_.size(), 3u);
    DWORD_PTR result = 0;
    // Texts one and two are taken; the third never returns, as the link's SendMessageTimeout must see.
    EXPECT_NE(::SendMessageTimeoutA(edits_[1], WM_SETTEXT, 0, reinterpret_cast<LPARAM>("10"), SMTO_BLOCK, 5000, &result),
              0);
    EXPECT_NE(::SendMessageTimeoutA(edits_[2], WM_SETTEXT, 0, reinterpret_cast<LPARAM>("F4"), SMTO_BLOCK, 5000, &result),
              0);
    EXPECT_EQ(TextOf(edits_[1]), "10");
    ::SetLastError(0);
    EXPECT_EQ(::SendMessageTimeoutA(edits_[1], WM_SETTEXT, 0, reinterpret_cast<LPARAM>("11"), SMTO_BLOCK, 500, &result),
              0);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    ASSERT_TRUE(WaitUntil([&] { return !ReadLines(log_).empty(); }, 10s));
    EXPECT_EQ(LastLog().at(3), "hanging settext=3 field=1 for-ms=forever");
    EXPECT_FALSE(Answers(500));
    Kill();
}

}  // namespace
