// The capture stand-in: a real click at (220, 42) leaves one new 24-bit BMP named
// yyyyMMddHHmmss_RG-R.bmp whose mean follows the exposure line the panel latched last.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <set>

#include "Driver.h"

using namespace standins_test;
using namespace std::chrono_literals;

namespace {

std::set<std::wstring> Captures(const std::wstring& folder) {
    std::set<std::wstring> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW((folder + L"*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.insert(fd.cFileName);
    } while (::FindNextFileW(h, &fd));
    ::FindClose(h);
    return names;
}

bool IsCaptureName(const std::wstring& name) {
    const std::wstring suffix = L"_RG-R.bmp";
    return name.size() == 14 + suffix.size() && name.compare(14, suffix.size(), suffix) == 0 &&
           std::all_of(name.begin(), name.begin() + 14, [](wchar_t c) { return std::iswdigit(c); });
}

// Class and title of a window, for a failure message.
std::string WindowText(HWND hwnd) {
    wchar_t cls[128] = {}, title[256] = {};
    ::GetClassNameW(hwnd, cls, 128);
    ::GetWindowTextW(hwnd, title, 256);
    return Narrow(cls) + " \"" + Narrow(title) + "\"";
}

struct Bmp {
    std::int32_t width = 0, height = 0;
    std::uint16_t bits = 0;
    double mean = 0;
    std::size_t size = 0;
};

std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

Bmp ReadBmp(const std::wstring& path) {
    const auto b = ReadBytes(path);
    Bmp bmp;
    bmp.size = b.size();
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return bmp;
    bmp.width = static_cast<std::int32_t>(U32(b, 18));
    bmp.height = static_cast<std::int32_t>(U32(b, 22));
    bmp.bits = static_cast<std::uint16_t>(b[28] | (b[29] << 8));
    const std::size_t offset = U32(b, 10), stride = (static_cast<std::size_t>(bmp.width) * 3 + 3) & ~std::size_t{3};
    double sum = 0;
    std::size_t n = 0;
    for (std::int32_t y = 0; y < bmp.height; ++y)
        for (std::size_t x = 0; x < static_cast<std::size_t>(bmp.width) * 3; ++x, ++n)
            sum += b.at(offset + static_cast<std::size_t>(y) * stride + x);
    bmp.mean = n ? sum / static_cast<double>(n) : 0;
    return bmp;
}

class Capture : public testing::Test {
protected:
    void SetUp() override {
        dir_ = FreshWorkDir(testing::UnitTest::GetInstance()->current_test_info()->name());
        folder_ = dir_ + L"made\\by\\cam\\";  // missing: the stand-in makes it
        camLog_ = dir_ + L"cam.log";
        panelLog_ = dir_ + L"panel.log";
    }

    void StartCam(const std::wstring& extra = L"") {
        cam_ = StartWithInfo("capture-cam", L"--folder " + Quote(folder_) + L" --log " + Quote(camLog_) + L" " + extra,
                             dir_ + L"cam-info.txt");
        ASSERT_FALSE(cam_.info.empty());
    }

    void StartPanel() {
        panel_ = StartWithInfo("iic-panel", L"--log " + Quote(panelLog_), dir_ + L"panel-info.txt");
        ASSERT_FALSE(panel_.info.empty());
        HWND panel = ::FindWindowA(nullptr, "IIC Control Panel");
        ASSERT_NE(panel, nullptr);
        ::EnumChildWindows(
            panel,
            [](HWND hwnd, LPARAM lp) -> BOOL {
                char cls[128] = {};
                ::GetClassNameA(hwnd, cls, sizeof cls);
                if (std::string(cls) == "Edit") reinterpret_cast<std::vector<HWND>*>(lp)->push_back(hwnd);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&edits_));
        ASSERT_GE(edits_.size(), 3u);
    }

    // The three writes of one exposure step, each with its Write click.
    void Latch(int exposureLine) {
        const auto centre = ParseInts(panel_.info["write_center"]);
        char low[3], high[3];
        std::snprintf(low, sizeof low, "%02X", exposureLine & 0xFF);
        std::snprintf(high, sizeof high, "%02X", (exposureLine >> 8) & 0xFF);
        for (auto [reg, value] : {std::pair<const char*, const char*>{"10", low}, {"11", high}, {"20", "01"}}) {
            const std::size_t before = ReadLines(panelLog_).size();
            ::SendMessageA(edits_[1], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(reg));
            ::SendMessageA(edits_[2], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value));
            ClickAt(centre[0], centre[1]);
            ASSERT_TRUE(WaitUntil([&] { return ReadLines(panelLog_).size() > before; }, 10s));
        }
    }

    // One click at the capture point; returns the new file's name.
    std::wstring Shoot() {
        const auto before = Captures(folder_);
        const std::size_t logBefore = ReadLines(camLog_).size();
        ClickAt(220, 42);
        std::set<std::wstring> after;
        if (!WaitUntil([&] { return ReadLines(camLog_).size() > logBefore; }, 10s)) {
            ADD_FAILURE() << "no capture logged for the click at 220,42";
            return {};
        }
        after = Captures(folder_);
        std::vector<std::wstring> added;
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
        if (added.size() != 1) {
            ADD_FAILURE() << added.size() << " files appeared for one click";
            return {};
        }
        return added.front();
    }

    void TearDown() override {
        for (Started* s : {&cam_, &panel_}) {
            if (s->info.empty()) continue;
            s->process.CloseWindows();
            EXPECT_TRUE(s->process.Exited(10s));
            EXPECT_EQ(s->process.ExitCode(), 0u);
        }
    }

    std::wstring dir_, folder_, camLog_, panelLog_;
    Started cam_, panel_;
    std::vector<HWND> edits_;
};

TEST_F(Capture, ButtonCoversTheCapturePointAndStaysOnTop) {
    ASSERT_NO_FATAL_FAILURE(StartCam());
    const auto r = ParseInts(cam_.info["capture_button"]);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_LE(r[0], 220 - 10);
    EXPECT_GT(r[2], 220 + 10);
    EXPECT_LE(r[1], 42 - 10);
    EXPECT_GT(r[3], 42 + 10);
    HWND top = ::GetAncestor(::WindowFromPoint({220, 42}), GA_ROOT);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(top), std::stoull(cam_.info["hwnd"]));
    EXPECT_TRUE(::GetWindowLongW(top, GWL_EXSTYLE) & WS_EX_TOPMOST);

    // A second camera would take the point over from the first: it refuses to start.
    const std::wstring info = dir_ + L"second-info.txt";
    EXPECT_EQ(RunToEnd(StandinExe("capture-cam"), L"--info " + Quote(info) + L" --folder " + Quote(folder_), 20s), 2u);
    EXPECT_NE(ReadKeyValues(info)["error"].find("another capture stand-in is running"), std::string::npos);
}

TEST_F(Capture, EachClickSavesOneBmpWhoseMeanTracksTheLatchedExposureLine) {
    ASSERT_NO_FATAL_FAILURE(StartCam());
    ASSERT_NO_FATAL_FAILURE(StartPanel());
    struct Case {
        int exposureLine;
        double low, high;  // expected mean: 16 + 0.07 EL, clipped at 255
    };
    const Case cases[] = {{500, 49.5, 52.5}, {1000, 84.5, 87.5}, {3500, 250.0, 255.0}, {0, 14.5, 17.5}};
    std::uint32_t count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("exposure line " + std::to_string(c.exposureLine));
        ASSERT_NO_FATAL_FAILURE(Latch(c.exposureLine));
        const std::wstring name = Shoot();
        ASSERT_FALSE(name.empty());
        ++count;
        EXPECT_TRUE(IsCaptureName(name)) << Narrow(name);
        const Bmp bmp = ReadBmp(folder_ + name);
        EXPECT_EQ(bmp.width, 64);
        EXPECT_EQ(bmp.height, 48);
        EXPECT_EQ(bmp.bits, 24);
        EXPECT_EQ(bmp.size, 54u + 64 * 3 * 48);
        EXPECT_GE(bmp.mean, c.low);
        EXPECT_LE(bmp.mean, c.high);
        const auto fields = SplitTabs(ReadLines(camLog_).back());
        ASSERT_EQ(fields.size(), 6u);
        EXPECT_EQ(fields[1], std::to_string(count));
        EXPECT_EQ(fields[2], Narrow(name));
        EXPECT_EQ(fields[3], std::to_string(c.exposureLine));
        EXPECT_NEAR(std::stod(fields[5]), bmp.mean, 0.001);
    }
    for (const auto& name : Captures(folder_)) EXPECT_TRUE(IsCaptureName(name)) << "left behind: " << Narrow(name);
}

TEST_F(Capture, NeverTakesANameThatExistsPlainOrTaken) {
    ASSERT_NO_FATAL_FAILURE(StartCam(L"--exposure 1000 --size 8x6"));
    // Occupy the stamps around now, alternately as a fresh capture and as a taken one.
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    FILETIME ft;
    ::SystemTimeToFileTime(&now, &ft);
    std::set<std::wstring> occupied;
    for (int offset = -2; offset <= 6; ++offset) {
        ULARGE_INTEGER v{};
        v.LowPart = ft.dwLowDateTime;
        v.HighPart = ft.dwHighDateTime;
        v.QuadPart += static_cast<std::int64_t>(offset) * 10'000'000;
        FILETIME shifted{v.LowPart, v.HighPart};
        SYSTEMTIME t;
        ::FileTimeToSystemTime(&shifted, &t);
        wchar_t stamp[32];
        std::swprintf(stamp, 32, L"%04u%02u%02u%02u%02u%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
        const std::wstring name = std::wstring(stamp) + L"_RG-R.bmp" + (offset % 2 ? L".bak" : L"");
        HANDLE h = ::CreateFileW((folder_ + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD written;
        ::WriteFile(h, "keep", 4, &written, nullptr);
        ::CloseHandle(h);
        occupied.insert(std::wstring(stamp) + L"_RG-R.bmp");
    }
    std::set<std::wstring> made;
    for (int i = 0; i < 3; ++i) {
        const std::wstring name = Shoot();
        ASSERT_FALSE(name.empty());
        EXPECT_TRUE(IsCaptureName(name)) << Narrow(name);
        EXPECT_FALSE(occupied.count(name)) << Narrow(name) << " was taken already";
        EXPECT_TRUE(made.insert(name).second) << "two clicks, one name";
        EXPECT_EQ(ReadBmp(folder_ + name).width, 8);
    }
    for (const auto& name : Captures(folder_)) {
        if (made.count(name)) continue;
        EXPECT_EQ(ReadBytes(folder_ + name).size(), 4u) << Narrow(name) << " was overwritten";
        EXPECT_EQ(name.find(L".tmp"), std::wstring::npos) << "temporary file left behind";
    }
}

TEST_F(Capture, ClicksAreCountedAndLoggedOnTheSystemWideClock) {
    ASSERT_NO_FATAL_FAILURE(StartCam(L"--exposure 2000 --noise 0"));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> windows;  // driver's clock around each click
    for (int i = 0; i < 2; ++i) {
        const std::uint64_t before = ::GetTickCount64();
        ASSERT_FALSE(Shoot().empty());
        windows.emplace_back(before, ::GetTickCount64());
    }
    const auto lines = ReadLines(camLog_);
    ASSERT_EQ(lines.size(), 2u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto fields = SplitTabs(lines[i]);
        ASSERT_EQ(fields.size(), 6u);
        // The same clock as any other process's GetTickCount64, so logs of several programs line up.
        EXPECT_GE(std::stoull(fields[0]), windows[i].first);
        EXPECT_LE(std::stoull(fields[0]), windows[i].second);
        EXPECT_EQ(fields[1], std::to_string(i + 1));
        EXPECT_EQ(fields[3], "2000");
        EXPECT_EQ(fields[4], "fixed");
        EXPECT_DOUBLE_EQ(std::stod(fields[5]), 156.0) << "without noise the ramp leaves the level as the mean";
    }
}

}  // namespace

namespace {

// Waits for the log to hold `count` lines and gives them split.
std::vector<std::vector<std::string>> WaitForLines(const std::wstring& log, std::size_t count,
                                                   std::chrono::milliseconds timeout = 20s) {
    std::vector<std::string> lines;
    WaitUntil([&] { return (lines = ReadLines(log)).size() >= count; }, timeout);
    std::vector<std::vector<std::string>> out;
    for (const auto& line : lines) out.push_back(SplitTabs(line));
    return out;
}

std::vector<std::wstring> CaptureFiles(const std::wstring& folder) {
    std::vector<std::wstring> names;
    for (const auto& name : Captures(folder))
        if (name.find(L".tmp") == std::wstring::npos) names.push_back(name);
    return names;
}

TEST_F(Capture, ALateCaptureLandsAfterTheClickReturned) {
    ASSERT_NO_FATAL_FAILURE(StartCam(L"--late 2 --exposure 1000 --size 8x6"));
    const std::uint64_t before = ::GetTickCount64();
    ClickAt(220, 42);
    auto lines = WaitForLines(camLog_, 1);
    ASSERT_EQ(lines.size(), 1u);
    const std::uint64_t clicked = std::stoull(lines[0][0]);
    EXPECT_EQ(lines[0][2], "queued");
    EXPECT_EQ(lines[0][3], "1000");
    EXPECT_GE(clicked, before);
    EXPECT_TRUE(CaptureFiles(folder_).empty()) << "nothing in the folder before the capture is due";
    lines = WaitForLines(camLog_, 2);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[1].size(), 6u);
    EXPECT_EQ(lines[1][1], "1");
    EXPECT_GE(std::stoull(lines[1][0]) - clicked, 2000u) << "landed no earlier than two seconds after the click";
    EXPECT_TRUE(IsCaptureName(Widen(lines[1][2])));
    EXPECT_EQ(lines[1][5], lines[0][5]) << "the frame was taken at the click";
    const Bmp bmp = ReadBmp(folder_ + Widen(lines[1][2]));
    EXPECT_EQ(bmp.width, 8);
    EXPECT_NEAR(bmp.mean, std::stod(lines[1][5]), 0.001);
}

TEST_F(Capture, AFixedNameIsReusedWhenFreeAndNeverOverwritten) {
    const std::wstring fixed = L"20200102030405_RG-R.bmp";
    ASSERT_NO_FATAL_FAILURE(StartCam(L"--fixed-name " + fixed + L" --exposure 500 --size 8x6"));
    EXPECT_EQ(Shoot(), fixed);
    // Taken as Veltrane takes it; the plain name is free again although the .bak is there.
    ASSERT_TRUE(::MoveFileW((folder_ + fixed).c_str(), (folder_ + fixed + L".bak").c_str()));
    EXPECT_EQ(Shoot(), fixed);
    const auto kept = ReadBytes(folder_ + fixed);
    ClickAt(220, 42);
    const auto lines = WaitForLines(camLog_, 3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2][1], "3");
    EXPECT_EQ(lines[2][2], "error");
    EXPECT_NE(lines[2].at(3).find("exists, not overwritten"), std::string::npos) << lines[2][3];
    EXPECT_EQ(ReadBytes(folder_ + fixed), kept);
    EXPECT_EQ(CaptureFiles(folder_).size(), 2u) << "the plain name and its .bak, no temporary file";
}

TEST_F(Capture, TheNthCaptureCanBeTruncatedOrNoBitmap) {
    ASSERT_NO_FATAL_FAILURE(StartCam(L"--truncate 2 --not-bmp 3 --exposure 1000 --size 8x6"));
    constexpr std::size_t kWhole = 54 + 8 * 3 * 6;
    struct Case {
        std::size_t size;
        bool bitmap;
    };
    const Case cases[] = {{kWhole, true}, {54 + 8 * 3 * 6 / 2, true}, {kWhole, false}, {kWhole, true}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("capture " + std::to_string(i + 1));
        const std::wstring name = Shoot();
        ASSERT_FALSE(name.empty());
        const auto bytes = ReadBytes(folder_ + name);
        EXPECT_EQ(bytes.size(), cases[i].size);
        ASSERT_GE(bytes.size(), 54u);
        EXPECT_EQ(bytes[0] == 'B' && bytes[1] == 'M', cases[i].bitmap);
        if (cases[i].bitmap) {
            EXPECT_EQ(U32(bytes, 2), kWhole) << "the headers still promise the whole file";
        }
    }
}

TEST_F(Capture, ASlowWriteHoldsTheFileOpenWhileItGrows) {
    ASSERT_NO_FATAL_FAILURE(StartCam(L"--slow-write 3 --exposure 1000 --size 256x256"));
    constexpr std::uint64_t kWhole = 54 + 256 * 3 * 256;
    ClickAt(220, 42);
    ASSERT_EQ(WaitForLines(camLog_, 1).size(), 1u);
    std::set<std::uint64_t> sizes;
    bool refused = false;
    // Watched as a reader polling the folder would: the name is there early, its size grows, and
    // opening it fails until the writer closes it.
    WaitUntil(
        [&] {
            if (ReadLines(camLog_).size() >= 2) return true;
            WIN32_FIND_DATAW fd;
            HANDLE h = ::FindFirstFileW((folder_ + L"*_RG-R.bmp").c_str(), &fd);
            if (h == INVALID_HANDLE_VALUE) return false;
            ::FindClose(h);
            const std::uint64_t size = (static_cast<std::uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
            HANDLE f = ::CreateFileW((folder_ + fd.cFileName).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
            if (f == INVALID_HANDLE_VALUE) {
                refused = refused || ::GetLastError() == ERROR_SHARING_VIOLATION;
                if (size < kWhole) sizes.insert(size);
            } else {
                ::CloseHandle(f);
            }
            return false;
        },
        20s);
    const auto lines = WaitForLines(camLog_, 2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0][2], "queued");
    EXPECT_TRUE(refused) << "a reader met a sharing violation while the file was written";
    EXPECT_GE(sizes.size(), 2u) << "the size was seen growing";
    EXPECT_GE(std::stoull(lines[1][0]) - std::stoull(lines[0][0]), 3000u);
    const Bmp bmp = ReadBmp(folder_ + Widen(lines[1][2]));
    EXPECT_EQ(bmp.size, kWhole);
    EXPECT_NEAR(bmp.mean, std::stod(lines[1][5]), 0.001) << "complete once logged";
}

TEST_F(Capture, TheClickLogSeesEveryPressAnywhereWithoutTakingIt) {
    const std::wstring clicks = dir_ + L"clicks.log";
    ASSERT_NO_FATAL_FAILURE(StartCam(L"--exposure 1000 --size 8x6 --click-log " + Quote(clicks)));
    struct Press {
        int x, y;
        DWORD down, up;
        const char* button;
    };
    const Press presses[] = {{220, 42, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, "left"},
                             {700, 500, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, "left"},
                             {650, 450, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, "right"},
                             {600, 400, MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP, "middle"}};
    std::vector<std::pair<std::uint64_t, std::uint64_t>> windows;
    for (const Press& p : presses) {
        const std::size_t before = ReadLines(clicks).size();
        const std::uint64_t start = ::GetTickCount64();
        // The position travels with the press itself (absolute, normalised to 0..65535): under
        // Wine a press right after SetCursorPos may still land at the pointer's previous place.
        const int w = ::GetSystemMetrics(SM_CXSCREEN), h = ::GetSystemMetrics(SM_CYSCREEN);
        const auto nx = static_cast<DWORD>((p.x * 65536 + w - 1) / w), ny = static_cast<DWORD>((p.y * 65536 + h - 1) / h);
        ::mouse_event(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | p.down, nx, ny, 0, ::GetMessageExtraInfo());
        ::mouse_event(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | p.up, nx, ny, 0, ::GetMessageExtraInfo());
        ASSERT_TRUE(WaitUntil([&] { return ReadLines(clicks).size() > before; }, 10s)) << p.button << " press not seen";
        windows.emplace_back(start, ::GetTickCount64());
        // The hook writes its line before it passes the press on: the button's own press and
        // release must be handled before the pointer moves away for the next press.
        if (p.x == 220 && p.y == 42) {
            const auto camLines = WaitForLines(camLog_, 1);
            ASSERT_EQ(camLines.size(), 1u) << "the watched press did not reach the button; under the point: "
                                           << WindowText(::WindowFromPoint({220, 42}));
            EXPECT_TRUE(IsCaptureName(Widen(camLines[0][2])));
        }
    }
    const auto lines = ReadLines(clicks);
    ASSERT_EQ(lines.size(), std::size(presses)) << "one line per press, none per release";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto f = SplitTabs(lines[i]);
        ASSERT_EQ(f.size(), 4u);
        EXPECT_GE(std::stoull(f[0]), windows[i].first);
        EXPECT_LE(std::stoull(f[0]), windows[i].second);
        EXPECT_EQ(f[1], presses[i].button);
        EXPECT_EQ(f[2], std::to_string(presses[i].x) + "," + std::to_string(presses[i].y));
        EXPECT_EQ(f[3], "injected");
    }
    EXPECT_EQ(ReadLines(camLog_).size(), 1u) << "only the press on the button captures";
}

}  // namespace
