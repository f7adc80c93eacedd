// Clicks at the display's scale: the link's clicks land on the physical point it is given, and a
// point recorded over a button of another program (the Write point) or fixed on screen (the
// capture point) reaches that program's button whatever the program's DPI awareness.
// VELTRANE_EXPECT_DPI names the system DPI the prefix was made with (checked first: a run at
// another scale would prove nothing).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "DpiTarget.h"
#include "desktop/ControlPanelLink.h"
#include "common/ChildProcess.h"
#include "common/Waiting.h"

using namespace veltrane;
namespace target = e2e::dpi_target;

namespace {

UINT ExpectedSystemDpi() {
    const char* v = std::getenv("VELTRANE_EXPECT_DPI");
    return v ? static_cast<UINT>(std::atoi(v)) : 0;
}

bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// One dpi-target.exe of the given awareness, its button centred on `centre` in its own coordinates.
class TargetProcess {
public:
    TargetProcess(const std::string& awareness, POINT centre) {
        // A frameless window: its client area starts at its position; the button sits at (10, 10).
        const int x = centre.x - 10 - target::kButtonWidth / 2, y = centre.y - 10 - target::kButtonHeight / 2;
        const std::wstring args = std::wstring(awareness.begin(), awareness.end()) + L" " + std::to_wstring(x) +
                                  L" " + std::to_wstring(y) + L" 10 10";
        process_ = e2e::ChildProcess(e2e::BesideDriver(L"dpi-target.exe"), args);
        e2e::WaitUntil([&] {
            const auto windows = process_.TopWindows(true);
            if (!windows.empty()) top_ = windows.front();
            return top_ != nullptr || !process_.Running();
        });
    }
    ~TargetProcess() { process_.Stop(); }
    HWND Top() const { return top_; }
    DWORD ExitCode() const { return process_.ExitCode(); }
    LRESULT Ask(UINT message) const {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(top_, message, 0, 0, SMTO_ABORTIFHUNG, 3000, &result);
        return static_cast<LRESULT>(result);
    }
    POINT AskPoint(UINT message) const { return target::Unpack(Ask(message)); }
    bool WaitForClick() const {
        return e2e::WaitUntil([&] { return Ask(target::kClicks) != 0; }, std::chrono::milliseconds(2000));
    }

private:
    e2e::ChildProcess process_;
    HWND top_ = nullptr;
};

struct ClickSeen {
    int clicks = 0;
    POINT at{};  // message position of the last BN_CLICKED
};

LRESULT CALLBACK PointTargetProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_COMMAND && HIWORD(w) == BN_CLICKED) {
        if (auto* seen = reinterpret_cast<ClickSeen*>(GetWindowLongPtrW(h, GWLP_USERDATA))) {
            const DWORD pos = GetMessagePos();
            ++seen->clicks;
            seen->at = POINT{static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
        }
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

const wchar_t* PointTargetClass() {
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = PointTargetProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VeltraneDpiPointTarget";
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    return L"VeltraneDpiPointTarget";
}

POINT Cursor() {
    POINT p{};
    GetCursorPos(&p);
    return p;
}

}  // namespace

// The product declares per-monitor awareness; this driver embeds the same declaration, so
// its pointer positions are physical pixels like the product's.
TEST(ClickAtDpi, DriverIsPerMonitorAwareAtTheExpectedScale) {
    EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()), DPI_AWARENESS_PER_MONITOR_AWARE);
    if (const UINT dpi = ExpectedSystemDpi()) {
        ASSERT_EQ(GetDpiForSystem(), dpi) << "the prefix does not run at the expected DPI";
    }
}

// ClickAt passes its point on untouched: the pointer, in logical and in physical pixels, and
// the click's own message position are all exactly the point, at every corner and at (220, 42).
TEST(ClickAtDpi, PointReachesThePointerAndTheClickUnscaled) {
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    const POINT points[] = {{220, 42}, {50, 20}, {w - 50, h - 20}, {w / 2 + 1, h / 2 + 1}};
    for (const POINT p : points) {
        SCOPED_TRACE(testing::Message() << "point " << p.x << "," << p.y);
        ClickSeen seen;
        HWND top = CreateWindowExW(WS_EX_TOPMOST, PointTargetClass(), L"", WS_POPUP | WS_VISIBLE, p.x - 45, p.y - 15,
                                   90, 30, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(top, nullptr);
        SetWindowLongPtrW(top, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&seen));
        ASSERT_NE(CreateWindowExW(0, L"Button", L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 90, 30, top, nullptr,
                                  GetModuleHandleW(nullptr), nullptr),
                  nullptr);
        SetForegroundWindow(top);
        e2e::PumpFor(std::chrono::milliseconds(200));

        ControlPanelLink().ClickAt({p.x, p.y});
        e2e::PumpUntil([&] { return seen.clicks != 0; }, std::chrono::seconds(2));
        POINT physical{};
        GetPhysicalCursorPos(&physical);
        EXPECT_EQ(Cursor().x, p.x);
        EXPECT_EQ(Cursor().y, p.y);
        EXPECT_EQ(physical.x, p.x);
        EXPECT_EQ(physical.y, p.y);
        EXPECT_EQ(seen.clicks, 1);
        EXPECT_EQ(seen.at.x, p.x);
        EXPECT_EQ(seen.at.y, p.y);
        DestroyWindow(top);
    }
}

class ClickAtDpiTarget : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // Wine 8 maps an unaware window's coordinates by the scale but draws the window
        // unscaled at its unscaled position, so at 150 % no point reaches its button.
        if (std::string(GetParam()) == "unaware" && GetDpiForSystem() != USER_DEFAULT_SCREEN_DPI && UnderWine())
            GTEST_SKIP() << "Wine cannot click a DPI-unaware window away from 96 DPI";
    }
};

// Set-up records wherever the operator left the pointer over the program's Write button
// (GetCursorPos); the run clicks that point later, with the pointer gone elsewhere meanwhile.
TEST_P(ClickAtDpiTarget, WritePointRecordedOverAButtonClicksIt) {
    TargetProcess t(GetParam(), POINT{400, 300});
    ASSERT_NE(t.Top(), nullptr) << "dpi-target.exe ended with " << t.ExitCode();
    // The target is what it claims: an unaware window lives at 96 DPI, the others at the system's.
    const std::string kind = GetParam();
    const LRESULT awareness = kind == "unaware" ? DPI_AWARENESS_UNAWARE
                              : kind == "system" ? DPI_AWARENESS_SYSTEM_AWARE
                                                 : DPI_AWARENESS_PER_MONITOR_AWARE;
    ASSERT_EQ(t.Ask(target::kAwareness), awareness);
    const UINT dpi = kind == "unaware" ? USER_DEFAULT_SCREEN_DPI : GetDpiForSystem();
    EXPECT_EQ(t.Ask(target::kWindowDpi), static_cast<LRESULT>(dpi));
    EXPECT_EQ(GetDpiForWindow(t.Top()), dpi);
    SetForegroundWindow(t.Top());
    const POINT placed = t.AskPoint(target::kPlacePointer);  // the operator's hand, in the target's terms
    const POINT recorded = Cursor();
    SetCursorPos(5, 5);

    ControlPanelLink().ClickAt({recorded.x, recorded.y});
    ASSERT_TRUE(t.WaitForClick()) << "recorded " << recorded.x << "," << recorded.y << " for the target's "
                                  << placed.x << "," << placed.y;
    EXPECT_EQ(t.Ask(target::kClicks), 1);
    const POINT at = t.AskPoint(target::kLastClickPos);
    EXPECT_EQ(at.x, placed.x);
    EXPECT_EQ(at.y, placed.y);
}

// The capture point is a physical screen point: it reaches a capture program whose trigger
// button is centred there.
TEST_P(ClickAtDpiTarget, CapturePointReachesAButtonCentredThere) {
    TargetProcess t(GetParam(), POINT{220, 42});
    ASSERT_NE(t.Top(), nullptr) << "dpi-target.exe ended with " << t.ExitCode();
    SetForegroundWindow(t.Top());
    const POINT centre = t.AskPoint(target::kButtonCentre);
    ASSERT_EQ(centre.x, 220);
    ASSERT_EQ(centre.y, 42);

    ControlPanelLink().ClickAt({220, 42});
    ASSERT_TRUE(t.WaitForClick());
    EXPECT_EQ(t.Ask(target::kClicks), 1);
    const POINT at = t.AskPoint(target::kLastClickPos);
    EXPECT_EQ(at.x, 220);
    EXPECT_EQ(at.y, 42);
}

INSTANTIATE_TEST_SUITE_P(Awareness, ClickAtDpiTarget, testing::Values("unaware", "system", "aware"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
