// The control-panel link against a target window of our own, in this process: a top-level
// "IIC Control Panel" with edit fields, look-alike classes, nesting and a button.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "desktop/ControlPanelLink.h"
#include "common/Waiting.h"

using namespace veltrane;

namespace {

LRESULT CALLBACK TargetProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_COMMAND && HIWORD(w) == BN_CLICKED) {
        auto* clicks = reinterpret_cast<int*>(GetWindowLongPtrW(h, GWLP_USERDATA));
        if (clicks) ++*clicks;
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

void RegisterClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    WNDCLASSW wc{};
    wc.lpfnWndProc = TargetProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"VeltraneLinkTarget";
    RegisterClassW(&wc);
    // Look-alikes whose class names are not exactly "Edit".
    for (const wchar_t* name : {L"TEdit", L"EditBox", L"RichEdit"}) {
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = name;
        RegisterClassW(&wc);
    }
}

struct Target {
    HWND top = nullptr;
    std::vector<HWND> edits;  // the real "Edit" windows, in creation order
    HWND button = nullptr;
    int clicks = 0;

    explicit Target(const wchar_t* title = L"IIC Control Panel") {
        RegisterClasses();
        top = CreateWindowExW(WS_EX_TOPMOST, L"VeltraneLinkTarget", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300,
                              300, 420, 260, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        SetWindowLongPtrW(top, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&clicks));
    }
    ~Target() { DestroyWindow(top); }
    HWND Child(const wchar_t* cls, int x, int y, HWND parent = nullptr) {
        HWND h = CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE | WS_BORDER, x, y, 80, 22, parent ? parent : top,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
        EXPECT_NE(h, nullptr) << "creating a child failed: " << GetLastError();
        return h;
    }
    HWND Edit(int x, int y, HWND parent = nullptr) {
        HWND h = Child(L"Edit", x, y, parent);
        edits.push_back(h);
        return h;
    }
    void Button(int x, int y) {
        button = CreateWindowExW(0, L"Button", L"Write", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, x, y, 90, 30, top,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    }
};

std::string Text(HWND h) {
    char buf[256] = {};
    GetWindowTextA(h, buf, sizeof buf);
    return buf;
}

WindowHandle H(HWND h) { return reinterpret_cast<WindowHandle>(h); }

}  // namespace

TEST(ControlPanelLink, FindsTheWindowByTitleOnly) {
    ControlPanelLink link;
    EXPECT_EQ(link.FindControlPanel(), 0u);
    Target t;
    EXPECT_EQ(link.FindControlPanel(), H(t.top));
    Target other(L"IIC Control Panel 2");
    EXPECT_EQ(link.FindControlPanel(), H(t.top));
}

// Only the exact class name "Edit" counts; nested edit fields count too, in enumeration order.
TEST(ControlPanelLink, CollectsExactEditClassIncludingNested) {
    Target t;
    t.Edit(10, 10);
    t.Child(L"TEdit", 10, 40);
    t.Child(L"EditBox", 10, 70);
    t.Child(L"Static", 10, 100);
    HWND group = t.Child(L"Static", 150, 10);
    SetWindowPos(group, nullptr, 0, 0, 200, 120, SWP_NOMOVE | SWP_NOZORDER);
    t.Edit(5, 5, group);
    t.Edit(5, 40, group);
    t.Child(L"RichEdit", 10, 130);

    SweepState s;
    ControlPanelLink().CollectEditFields(H(t.top), s);
    ASSERT_EQ(s.editCount, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.editHandles[static_cast<std::size_t>(i)], H(t.edits[static_cast<std::size_t>(i)]));
    for (int i = 3; i < 10; ++i) EXPECT_EQ(s.editHandles[static_cast<std::size_t>(i)], 0u);
}

TEST(ControlPanelLink, TwelveEditsFillTenSlotsAndLaterRunsStoreNothing) {
    Target t;
    for (int i = 0; i < 12; ++i) t.Edit(10 + (i % 4) * 90, 10 + (i / 4) * 30);
    SweepState s;
    ControlPanelLink link;
    link.CollectEditFields(H(t.top), s);
    EXPECT_EQ(s.editCount, 10);
    const auto first = s.editHandles;
    link.CollectEditFields(H(t.top), s);
    EXPECT_EQ(s.editCount, 10);
    EXPECT_EQ(s.editHandles, first);
}

TEST(ControlPanelLink, WriteRowGoesToSlotsOneAndTwo) {
    Target t;
    t.Edit(10, 10);
    t.Edit(10, 40);
    t.Edit(10, 70);
    SweepState s;
    ControlPanelLink link;
    link.CollectEditFields(H(t.top), s);
    EXPECT_EQ(link.WriteRow(H(t.top), s, "10", "E8"), PanelState::Alive);
    EXPECT_EQ(Text(t.edits[0]), "");
    EXPECT_EQ(Text(t.edits[1]), "10");
    EXPECT_EQ(Text(t.edits[2]), "E8");
    EXPECT_EQ(link.WriteRow(H(t.top), s, "11", ""), PanelState::Alive);
    EXPECT_EQ(Text(t.edits[1]), "11");
    EXPECT_EQ(Text(t.edits[2]), "");
}

// With only two edit fields slot 2 stays empty: nothing is written, and the run is told why.
TEST(ControlPanelLink, MissingValueFieldIsReported) {
    Target t;
    t.Edit(10, 10);
    t.Edit(10, 40);
    SweepState s;
    ControlPanelLink link;
    link.CollectEditFields(H(t.top), s);
    EXPECT_EQ(s.editCount, 2);
    EXPECT_EQ(link.WriteRow(H(t.top), s, "20", "01"), PanelState::FieldsChanged);
    EXPECT_EQ(Text(t.edits[1]), "");
}

// Fields of another window, or a window that has gone, are never written.
TEST(ControlPanelLink, ForeignFieldsAndClosedWindowAreReported) {
    Target first, second;
    for (Target* t : {&first, &second})
        for (int i = 0; i < 3; ++i) t->Edit(10, 10 + 30 * i);
    SweepState s;
    ControlPanelLink link;
    link.CollectEditFields(H(first.top), s);
    EXPECT_EQ(link.CheckPanel(H(second.top), s), PanelState::FieldsChanged);
    EXPECT_EQ(link.WriteRow(H(second.top), s, "10", "E8"), PanelState::FieldsChanged);
    EXPECT_EQ(Text(first.edits[1]), "");
    const HWND gone = first.top;
    DestroyWindow(gone);
    EXPECT_EQ(link.CheckPanel(H(gone), s), PanelState::Gone);
}

// A real click: the button under the point receives it, and the pointer stays there.
TEST(ControlPanelLink, ClickAtPressesWhatLiesUnderThePoint) {
    Target t;
    t.Button(150, 100);
    SetForegroundWindow(t.top);
    e2e::PumpFor(std::chrono::milliseconds(300));
    RECT r{};
    GetWindowRect(t.button, &r);
    const ScreenPoint p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ControlPanelLink().ClickAt(p);
    e2e::PumpUntil([&] { return t.clicks != 0; }, std::chrono::seconds(2));
    EXPECT_EQ(t.clicks, 1);
    POINT now{};
    GetCursorPos(&now);
    EXPECT_EQ(now.x, p.x);
    EXPECT_EQ(now.y, p.y);
}
