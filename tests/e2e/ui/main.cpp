// End-to-end tests of veltrane.exe's windows under Wine: start-up, focus and TAB order, set-up
// from the keyboard, the error box, "Clear", the menu, the detail and help windows, and exit.
// Usage: ui-driver <test> [artifacts-folder]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Driver.h"
#include "MainWindow.h"

using namespace uitest;

namespace {


void CheckList(HWND list, const std::vector<std::wstring>& expected, const char* what) {
    const auto items = ListItems(list);
    if (!ok(items.size() == expected.size(), "%s: %zu rows, expected %zu", what, items.size(), expected.size())) return;
    for (size_t i = 0; i < items.size(); ++i)
        if (!ok(items[i] == expected[i], "%s row %zu: \"%s\", expected \"%s\"", what, i, Utf8(items[i]).c_str(),
                Utf8(expected[i]).c_str()))
            return;
}

std::vector<std::wstring> Repeat(const std::vector<std::wstring>& v, int times) {
    std::vector<std::wstring> out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), v.begin(), v.end());
    return out;
}

const std::vector<std::wstring> kRegisters = {L"10", L"11", L"20"};
const std::vector<std::wstring> kValues1000by4 = {L"FA", L"00", L"01", L"F4", L"01", L"01",
                                                  L"EE", L"02", L"01", L"E8", L"03", L"01"};
const std::vector<std::wstring> kValues1000by6 = {L"A7", L"00", L"01", L"4D", L"01", L"01", L"F4", L"01",
                                                  L"01", L"9B", L"02", L"01", L"41", L"03", L"01"};

bool RectIs(HWND h, int x, int y, int w, int hgt) {
    const RECT r = WindowRect(h);
    return r.left == x && r.top == y && r.right - r.left == w && r.bottom - r.top == hgt;
}

// ---------------------------------------------------------------------------------------------

void TestStartup() {
    App app;
    HWND box = nullptr;
    if (!ok(WaitUntil([&] { return (box = app.MessageBox()) != nullptr; }, 15000), "no start-up message")) return;
    // Nothing of ours is visible while the message waits.
    for (HWND h : app.TopWindows(true))
        ok(h == box || ClassOf(h) != L"VeltraneForm", "window \"%s\" visible before the message is dismissed",
           Utf8(Text(h)).c_str());
    const BoxContents c = ReadBox(box);
    ok(c.text == L"請先設定拍攝次數", "start-up message \"%s\"", Utf8(c.text).c_str());
    ok(c.caption == L"veltrane", "start-up message caption \"%s\"", Utf8(c.caption).c_str());
    ok(!c.icon, "start-up message shows an icon");
    ok(c.buttons == std::vector<std::wstring>{L"OK"}, "start-up message buttons");
    {
        const RECT r = WindowRect(box);
        const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        const int sx = GetSystemMetrics(SM_CXSCREEN) / 2, sy = GetSystemMetrics(SM_CYSCREEN) / 2;
        ok(abs(cx - sx) <= 2 && abs(cy - sy) <= 40, "start-up message not centred: (%d,%d) vs (%d,%d)", cx, cy, sx, sy);
    }
    Screenshot(g_artifacts, L"startup-message");
    BringToForeground(box);
    Key(VK_RETURN);  // ENTER dismisses it

    HWND mainWindow = nullptr;
    if (!ok(WaitUntil([&] { return (mainWindow = app.FindTop(L"VeltraneForm", L"Veltrane", true)) != nullptr; }, 10000),
            "main window not shown after the message"))
        return;
    MainWindow mw;
    if (!mw.Find(mainWindow)) return;
    ok(RectIs(mainWindow, 539, 351, 650, 413), "main window rect");
    ok(Text(mw.maxExposureEdit).empty() && Text(mw.partsEdit).empty() && Text(mw.writePointLabel).empty(),
       "the input fields and the write-point label not cleared");
    ok(Text(mw.meanLabel) == L"Label5", "the mean label shows \"%s\"", Utf8(Text(mw.meanLabel)).c_str());
    {
        const RECT r = RectInParent(mw.image);
        ok(r.right - r.left == 321 && r.bottom - r.top == 281, "picture size");
    }
    ok(app.Probe(mainWindow, probe::kShotMode) == 0 && !app.Probe(mainWindow, probe::kSingleShotChecked) &&
           !app.Probe(mainWindow, probe::kBurstChecked),
       "shot mode or a check mark set at start");
    ok(ListCount(mw.registerList) == 0 && ListCount(mw.valueList) == 0, "write list not empty at start");
    // The write list lies under the entry group: the group box is above both list boxes.
    const auto z = Children(mainWindow);
    auto pos = [&](HWND h) { return std::find(z.begin(), z.end(), h) - z.begin(); };
    ok(pos(mw.entryGroup) < pos(mw.registerList) && pos(mw.entryGroup) < pos(mw.valueList),
       "the entry group does not cover the list boxes");
    ok(IsWindowVisible(mw.registerList) && IsWindowVisible(mw.valueList),
       "list boxes hidden (they must stay in the tab order)");

    HWND form2 = app.FindTop(L"VeltraneForm", L"Detail", false);
    HWND form3 = app.FindTop(L"VeltraneForm", L"Help", false);
    ok(form2 && !IsWindowVisible(form2), "detail window missing or visible");
    ok(form3 && !IsWindowVisible(form3), "help window missing or visible");
    if (form2) ok(RectIs(form2, 389, 361, 196, 360), "detail window rect");
    if (form3) ok(RectIs(form3, 834, 361, 194, 343), "help window rect");

    // First focus and the TAB order, both ways.
    ok(WaitUntil([&] { return FocusOf(mainWindow) == mw.registerList; }), "first focus is not register list");
    BringToForeground(mainWindow);
    Screenshot(g_artifacts, L"main-window");
    const HWND order[] = {mw.registerList, mw.valueList, mw.maxExposureEdit, mw.partsEdit,
                          mw.setup,        mw.start,     mw.clear,           mw.registerList};
    const char* names[] = {"register list", "value list", "maximum field", "parts field",
                           "設定",          "Start",      "Clear",         "register list"};
    for (int i = 1; i < 8; ++i) {
        TabAndWait(mainWindow);
        ok(FocusOf(mainWindow) == order[i], "TAB from %s does not reach %s", names[i - 1], names[i]);
    }
    for (int i = 6; i >= 0; --i) {
        TabAndWait(mainWindow, true);
        ok(FocusOf(mainWindow) == order[i], "SHIFT+TAB from %s does not reach %s", names[i + 1], names[i]);
    }
}

void TestSetup() {
    App app;
    MainWindow mw;
    if (!Start(app, mw)) return;
    PressSetup(mw, L"1000", L"4", {812, 455});
    ok(WaitUntil([&] { return Text(mw.writePointLabel) == L"X:812,Y:455"; }), "the write-point label shows \"%s\"",
       Utf8(Text(mw.writePointLabel)).c_str());
    ok(WaitUntil([&] { return ListCount(mw.registerList) == 12; }), "1000/4 rows");
    POINT p{};
    GetCursorPos(&p);
    ok(p.x == 812 && p.y == 455, "the pointer moved");
    CheckList(mw.registerList, Repeat(kRegisters, 4), "register list 1000/4");
    CheckList(mw.valueList, kValues1000by4, "value list 1000/4");
    ok(app.Probe(mw.form, probe::kDivisionCount) == 4, "DivisionCount after 1000/4");
    ok(app.Probe(mw.form, probe::kWritePointX) == 812 && app.Probe(mw.form, probe::kWritePointY) == 455,
       "WritePoint after 1000/4");
    ok(!app.MessageBox(), "a message box after a good set-up");

    // A second set-up appends its rows after the first one's.
    PressSetup(mw, L"1000", L"6", {300, 120});
    ok(WaitUntil([&] { return Text(mw.writePointLabel) == L"X:300,Y:120"; }),
       "the write-point label after the second set-up");
    ok(WaitUntil([&] { return ListCount(mw.registerList) == 27; }), "rows after 1000/4 then 1000/6: %d",
       ListCount(mw.registerList));
    CheckList(mw.registerList, Repeat(kRegisters, 9), "register list after two set-ups");
    auto values = kValues1000by4;
    values.insert(values.end(), kValues1000by6.begin(), kValues1000by6.end());
    CheckList(mw.valueList, values, "value list after two set-ups");
    ok(app.Probe(mw.form, probe::kDivisionCount) == 6, "DivisionCount after 1000/6");
    ok(Text(mw.maxExposureEdit) == L"1000" && Text(mw.partsEdit) == L"6", "set-up changed the inputs");

    // Pressed with the mouse, the command records a point on the button itself.
    const RECT b = WindowRect(mw.setup);
    const POINT c{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    ok(SetText(mw.maxExposureEdit, L"100") && SetText(mw.partsEdit, L"3"), "inputs for the mouse press");
    BringToForeground(mw.form);
    ClickAt(c);
    const std::wstring label = L"X:" + std::to_wstring(c.x) + L",Y:" + std::to_wstring(c.y);
    ok(WaitUntil([&] { return Text(mw.writePointLabel) == label; }),
       "the write-point label after a mouse press: \"%s\", expected \"%s\"", Utf8(Text(mw.writePointLabel)).c_str(),
       Utf8(label).c_str());
    ok(WaitUntil([&] { return ListCount(mw.valueList) == 36; }), "rows after 100/3: %d", ListCount(mw.valueList));
    const auto all = ListItems(mw.valueList);
    const std::vector<std::wstring> last(all.end() - 9, all.end());
    ok(last == std::vector<std::wstring>({L"21", L"00", L"01", L"43", L"00", L"01", L"64", L"00", L"01"}),
       "value list rows for 100/3");
    ok(app.Probe(mw.form, probe::kDivisionCount) == 3, "DivisionCount after 100/3");
}

void TestErrors() {
    App app;
    MainWindow mw;
    if (!Start(app, mw)) return;
    PressSetup(mw, L"1000", L"4", {50, 60});
    ok(WaitUntil([&] { return ListCount(mw.valueList) == 12; }), "first set-up");

    struct Case {
        const wchar_t* maxEl;
        const wchar_t* count;
        POINT at;
        const wchar_t* message;
        long divisionCount;      // afterwards
        const wchar_t* writePointLabel;  // afterwards
    };
    const Case cases[] = {
        {L"abc", L"5", {70, 80}, L"'abc' is not a valid integer value.", 4, L"X:50,Y:60"},
        {L"   ", L"5", {70, 80}, L"'   ' is not a valid integer value.", 4, L"X:50,Y:60"},
        {L"1000 ", L"5", {70, 80}, L"'1000 ' is not a valid integer value.", 4, L"X:50,Y:60"},
        {L"1000", L"x", {70, 80}, L"'x' is not a valid integer value.", 4, L"X:50,Y:60"},
        {L"1000", L"2147483648", {70, 80}, L"'2147483648' is not a valid integer value.", 4, L"X:50,Y:60"},
        {L"1000", L"0", {90, 100}, L"Division by zero.", 0, L"X:90,Y:100"},
        {L"-2147483648", L"-1", {110, 120}, L"Integer overflow.", -1, L"X:110,Y:120"},
    };
    bool first = true;
    for (const Case& c : cases) {
        const std::string what = Utf8(c.maxEl) + "/" + Utf8(c.count);
        PressSetup(mw, c.maxEl, c.count, c.at);
        const BoxContents box = TakeBox(app, what.c_str(), first ? L"error-box" : nullptr);
        first = false;
        CheckErrorBox(box, c.message, what.c_str());
        ok(app.Running(), "%s: the program ended", what.c_str());
        ok(app.Probe(mw.form, probe::kDivisionCount) == c.divisionCount, "%s: DivisionCount %ld, expected %ld",
           what.c_str(), static_cast<long>(app.Probe(mw.form, probe::kDivisionCount)), c.divisionCount);
        ok(Text(mw.writePointLabel) == c.writePointLabel, "%s: the write-point label \"%s\"", what.c_str(),
           Utf8(Text(mw.writePointLabel)).c_str());
        ok(ListCount(mw.registerList) == 12 && ListCount(mw.valueList) == 12, "%s: rows added", what.c_str());
    }
    // A negative Max E.L with several parts: no rows and no message, but the count and point are kept.
    PressSetup(mw, L"-10", L"3", {130, 140});
    ok(WaitUntil([&] { return Text(mw.writePointLabel) == L"X:130,Y:140"; }), "the write-point label after -10/3");
    Sleep(300);
    ok(!app.MessageBox(), "a message box for -10/3");
    ok(app.Probe(mw.form, probe::kDivisionCount) == 3 && ListCount(mw.registerList) == 12, "-10/3 state");
}

void TestEmptyInput() {
    struct Case {
        const wchar_t* maxEl;
        const wchar_t* count;
    };
    for (const Case& c : {Case{L"", L""}, Case{L"", L"abc"}, Case{L"1000", L""}}) {
        std::string what = "'";
        what.append(Utf8(c.maxEl)).append("'/'").append(Utf8(c.count)).append("'");
        App app;
        MainWindow mw;
        if (!Start(app, mw)) return;
        PressSetup(mw, c.maxEl, c.count, {200, 200});
        const BoxContents box = TakeBox(app, what.c_str());
        ok(box.text == L"E.L或是等份輸入未完整，請重新開啟程式輸入", "%s: message \"%s\"", what.c_str(), Utf8(box.text).c_str());
        ok(!box.icon && box.caption == L"veltrane", "%s: not the plain message box", what.c_str());
        const long code = app.WaitExit(10000);
        ok(code == 1, "%s: exit status %ld, expected 1", what.c_str(), code);
    }
}

void TestClear() {
    App app;
    MainWindow mw;
    if (!Start(app, mw)) return;
    // "Clear" on empty lists: nothing happens.
    ok(FocusByTab(mw.form, mw.clear), "focus does not reach Clear");
    Key(VK_RETURN);
    Sleep(300);
    ok(!app.MessageBox() && ListCount(mw.registerList) == 0, "Clear on empty lists");

    PressSetup(mw, L"1000", L"4", {400, 300});
    ok(WaitUntil([&] { return ListCount(mw.registerList) == 12; }), "set-up before Clear");
    MenuDetail(mw.form);
    HWND form2 = nullptr;
    ok(WaitUntil([&] { return (form2 = app.FindTop(L"VeltraneForm", L"Detail", true)) != nullptr; }), "detail window");
    if (!form2) return;
    HWND detailList = ChildAt(form2, L"ListBox", 8, 48);
    HWND exposure = ChildByText(form2, L"Button", L"Exposure Line");
    ok(FocusByTab(form2, exposure), "focus does not reach Exposure Line");
    Key(VK_RETURN);
    ok(WaitUntil([&] { return ListCount(detailList) == 16; }), "detail rows before Clear");
    MenuSingleShot(mw.form);
    ok(WaitUntil([&] { return app.Probe(mw.form, probe::kShotMode) == 10; }), "single shot before Clear");

    ok(FocusByTab(mw.form, mw.clear), "focus does not reach Clear");
    Key(VK_RETURN);
    ok(WaitUntil([&] {
           return ListCount(mw.registerList) == 0 && ListCount(mw.valueList) == 0 && ListCount(detailList) == 0;
       }),
       "Clear left rows: %d %d %d", ListCount(mw.registerList), ListCount(mw.valueList), ListCount(detailList));
    ok(Text(mw.maxExposureEdit) == L"1000" && Text(mw.partsEdit) == L"4", "Clear changed the inputs");
    ok(Text(mw.writePointLabel) == L"X:400,Y:300" && Text(mw.meanLabel) == L"Label5", "Clear changed the labels");
    ok(app.Probe(mw.form, probe::kDivisionCount) == 4 && app.Probe(mw.form, probe::kWritePointX) == 400,
       "Clear changed sweep values");
    ok(app.Probe(mw.form, probe::kShotMode) == 10 && app.Probe(mw.form, probe::kSingleShotChecked),
       "Clear changed the shot mode");
    ok(IsWindowVisible(form2), "Clear hid the detail window");

    // "Clear" while the detail window is hidden empties its list too.
    ok(FocusByTab(form2, exposure), "focus does not reach Exposure Line again");
    Key(VK_RETURN);
    ok(WaitUntil([&] { return ListCount(detailList) == 16; }), "detail rows before the hidden Clear");
    PostMessageW(form2, WM_CLOSE, 0, 0);
    ok(WaitUntil([&] { return !IsWindowVisible(form2); }), "detail window not hidden");
    ok(FocusByTab(mw.form, mw.clear), "focus does not reach Clear");
    Key(VK_RETURN);
    ok(WaitUntil([&] { return ListCount(detailList) == 0; }), "Clear left %d rows in the hidden detail list",
       ListCount(detailList));
    MenuDetail(mw.form);
    ok(WaitUntil([&] { return IsWindowVisible(form2); }) && ListCount(detailList) == 0,
       "E.L_Detail after Clear does not show an empty list");
}

void TestMenu() {
    App app;
    MainWindow mw;
    if (!Start(app, mw)) return;
    struct Step {
        void (*choose)(HWND);
        const char* name;
        long shotMode;
        bool singleShot, burst;
    };
    const Step steps[] = {
        {MenuSingleShot, "單拍", 10, true, false}, {MenuBurst, "連拍兩次", 1, false, true},
        {MenuSingleShot, "單拍", 10, true, false}, {MenuSingleShot, "單拍 again", 10, true, false},
        {MenuBurst, "連拍兩次", 1, false, true},   {MenuBurst, "連拍兩次 again", 1, false, true},
    };
    for (const Step& s : steps) {
        s.choose(mw.form);
        ok(WaitUntil([&] { return app.Probe(mw.form, probe::kShotMode) == s.shotMode; }), "%s: ShotMode %ld", s.name,
           static_cast<long>(app.Probe(mw.form, probe::kShotMode)));
        ok((app.Probe(mw.form, probe::kSingleShotChecked) != 0) == s.singleShot &&
               (app.Probe(mw.form, probe::kBurstChecked) != 0) == s.burst,
           "%s: check marks single shot=%ld burst=%ld", s.name,
           static_cast<long>(app.Probe(mw.form, probe::kSingleShotChecked)),
           static_cast<long>(app.Probe(mw.form, probe::kBurstChecked)));
    }
    ok(!app.FindTop(L"#32768", nullptr, true), "a menu stays open");
}

void TestDetail() {
    App app;
    MainWindow mw;
    if (!Start(app, mw)) return;
    MenuDetail(mw.form);
    HWND form2 = nullptr;
    if (!ok(WaitUntil([&] { return (form2 = app.FindTop(L"VeltraneForm", L"Detail", true)) != nullptr; }),
            "E.L_Detail does not show the detail window"))
        return;
    ok(WaitUntil([&] { return GetForegroundWindow() == form2; }), "detail window not in front");
    HWND list = ChildAt(form2, L"ListBox", 8, 48);
    HWND button = ChildByText(form2, L"Button", L"Exposure Line");
    if (!ok(list && button, "detail window controls")) return;
    {
        const RECT r = RectInParent(list), b = RectInParent(button);
        ok(r.right - r.left == 169 && r.bottom - r.top == 265, "detail list size");
        ok(b.left == 40 && b.top == 8 && b.right - b.left == 105 && b.bottom - b.top == 33, "Exposure Line button rect");
    }
    ok(WaitUntil([&] { return FocusOf(form2) == list; }), "detail window's first focus");

    struct Case {
        const wchar_t* maxEl;
        const wchar_t* count;
        std::vector<std::wstring> rows;
    };
    const Case cases[] = {
        {L"1000", L"4", {L"250", L"", L"00FA", L"------------", L"500", L"", L"01F4", L"------------", L"750", L"",
                         L"02EE", L"------------", L"1000", L"", L"03E8", L"------------"}},
        {L"1000", L"6", {L"167", L"", L"00A7", L"------------", L"333", L"", L"014D", L"------------", L"500", L"",
                         L"01F4", L"------------", L"667", L"", L"029B", L"------------", L"833", L"", L"0341",
                         L"------------"}},
        {L"70000", L"1", {L"70000", L"", L"11170", L"------------"}},
    };
    std::vector<std::wstring> all;
    for (const Case& c : cases) {
        const std::string what = Utf8(c.maxEl) + "/" + Utf8(c.count);
        SetText(mw.maxExposureEdit, c.maxEl);
        SetText(mw.partsEdit, c.count);
        ok(FocusByTab(form2, button), "%s: focus does not reach Exposure Line", what.c_str());
        Key(VK_RETURN);
        all.insert(all.end(), c.rows.begin(), c.rows.end());
        ok(WaitUntil([&] { return ListCount(list) == static_cast<int>(all.size()); }), "%s: %d rows", what.c_str(),
           ListCount(list));
        CheckList(list, all, what.c_str());
    }
    Screenshot(g_artifacts, L"detail-window");
    ok(app.Probe(mw.form, probe::kDivisionCount) == 0, "the detail window changed DivisionCount");
    ok(ListCount(mw.registerList) == 0, "the detail window touched the write list");

    // An empty field is an ordinary conversion error here.
    SetText(mw.maxExposureEdit, L"");
    BringToForeground(form2);
    ok(FocusOf(form2) == button, "focus left Exposure Line");
    Key(VK_RETURN);
    const BoxContents box = TakeBox(app, "empty maximum field");
    CheckErrorBox(box, L"'' is not a valid integer value.", "detail, empty maximum field");
    SetText(mw.maxExposureEdit, L"1000");
    SetText(mw.partsEdit, L"");
    BringToForeground(form2);
    Key(VK_RETURN);
    CheckErrorBox(TakeBox(app, "empty parts field"), L"'' is not a valid integer value.", "detail, empty parts field");
    ok(app.Running(), "the program ended after the detail error");
    ok(ListCount(list) == static_cast<int>(all.size()), "rows added by a failed press");

    // Closing only hides; E.L_Detail shows the same rows again.
    PostMessageW(form2, WM_CLOSE, 0, 0);
    ok(WaitUntil([&] { return !IsWindowVisible(form2); }), "detail window not hidden by closing");
    ok(app.Running(), "closing the detail window ended the program");
    MenuDetail(mw.form);
    ok(WaitUntil([&] { return IsWindowVisible(form2); }), "E.L_Detail does not show it again");
    ok(ListCount(list) == static_cast<int>(all.size()), "rows lost by hiding");

    // On a window already open, E.L_Detail brings it to the front with its rows unchanged.
    BringToForeground(mw.form);
    ok(GetForegroundWindow() == mw.form, "main window not in front");
    MenuDetail(mw.form);
    ok(WaitUntil([&] { return GetForegroundWindow() == form2; }), "E.L_Detail does not bring the open window to the front");
    CheckList(list, all, "rows after showing the open window again");
}

void TestHelp() {
    App app;
    MainWindow mw;
    if (!Start(app, mw)) return;
    MenuHelp(mw.form);
    HWND form3 = nullptr;
    if (!ok(WaitUntil([&] { return (form3 = app.FindTop(L"VeltraneForm", L"Help", true)) != nullptr; }),
            "Help does not show the help window"))
        return;
    ok(WaitUntil([&] { return GetForegroundWindow() == form3; }), "help window not in front");
    HWND list = ChildAt(form3, L"ListBox", 0, 0);
    if (!ok(list != nullptr, "help list")) return;
    const std::vector<std::wstring> lines = {
        L"1.先設定拍攝次數。", L"", L"2.輸入E.L和幾等份。", L"", L"3.將游標移到 IIC Control Panel 的",
        L"  Write按鍵後，用TAB鍵切換到", L"  設定按鍵上按下ENTER。", L"", L"4.抓取Write按鍵之後，會顯示",
        L"   Write按鍵座標。", L"", L"5.按Start按鍵，進行拍照。", L""};
    CheckList(list, lines, "help lines");
    ok(Send(list, LB_GETITEMHEIGHT, 0, 0) == 13, "help item height");
    Screenshot(g_artifacts, L"help-window");

    PostMessageW(form3, WM_CLOSE, 0, 0);
    ok(WaitUntil([&] { return !IsWindowVisible(form3); }), "help window not hidden by closing");
    ok(app.Running(), "closing the help window ended the program");
    MenuHelp(mw.form);
    ok(WaitUntil([&] { return IsWindowVisible(form3); }), "Help does not show it again");
    CheckList(list, lines, "help lines after hiding");
}

void TestClose() {
    App app;
    MainWindow mw;
    if (!Start(app, mw)) return;
    MenuDetail(mw.form);
    ok(WaitUntil([&] { return app.FindTop(L"VeltraneForm", L"Detail", true) != nullptr; }), "detail window");
    MenuHelp(mw.form);
    ok(WaitUntil([&] { return app.FindTop(L"VeltraneForm", L"Help", true) != nullptr; }), "help window");
    BringToForeground(mw.form);
    Screenshot(g_artifacts, L"all-windows");
    PostMessageW(mw.form, WM_CLOSE, 0, 0);
    const long code = app.WaitExit(10000);
    ok(code == 0, "exit status %ld after closing the main window", code);
}

const NamedTest kTests[] = {
    {"startup", TestStartup}, {"setup", TestSetup}, {"errors", TestErrors}, {"empty", TestEmptyInput},
    {"clear", TestClear},     {"menu", TestMenu},   {"detail", TestDetail}, {"help", TestHelp},
    {"close", TestClose},
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    return RunNamedTest("ui-driver", argc, argv, kTests);
}
