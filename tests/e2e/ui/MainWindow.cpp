#include "MainWindow.h"

#include <cstdio>

namespace uitest {

std::wstring g_artifacts = L"artifacts";

void SetArtifacts(const std::wstring& folder) {
    g_artifacts = folder;
    if (!g_artifacts.empty() && g_artifacts[0] == L'/') g_artifacts = L"Z:" + g_artifacts;
    for (auto& ch : g_artifacts)
        if (ch == L'/') ch = L'\\';
    CreateDirectoryW(g_artifacts.c_str(), nullptr);
}

int RunNamedTest(const char* program, int argc, wchar_t** argv, std::span<const NamedTest> tests) {
    if (argc < 2) {
        std::printf("usage: %s <test> [artifacts-folder]\ntests:", program);
        for (const NamedTest& t : tests) std::printf(" %s", t.name);
        std::printf("\n");
        return 2;
    }
    SetArtifacts(argc > 2 ? argv[2] : L"artifacts");
    const std::string name = Utf8(argv[1]);
    for (const NamedTest& t : tests)
        if (name == t.name) {
            t.run();
            std::printf("%s: %d checks, %d failures\n", t.name, g_checks, g_failures);
            return g_failures ? 1 : 0;
        }
    std::printf("unknown test %s\n", name.c_str());
    return 2;
}

bool MainWindow::Find(HWND f) {
    form = f;
    entryGroup = ChildByText(f, L"Button", L"建立資料");
    commandGroup = ChildByText(f, L"Button", L"處理資料");
    registerList = ChildAt(f, L"ListBox", 8, 8);
    valueList = ChildAt(f, L"ListBox", 64, 8);
    meanLabel = ChildAt(f, L"Static", 64, 208);
    image = ChildAt(f, L"Static", 256, 8);
    statusLabel = ChildAt(f, L"Static", 8, 296);
    if (entryGroup) {
        maxExposureEdit = ChildAt(entryGroup, L"Edit", 8, 40);
        partsEdit = ChildAt(entryGroup, L"Edit", 8, 88);
        writePointLabel = ChildAt(entryGroup, L"Static", 16, 136);
    }
    if (commandGroup) {
        setup = ChildByText(commandGroup, L"Button", L"設定");
        start = ChildByText(commandGroup, L"Button", L"Start");
        clear = ChildByText(commandGroup, L"Button", L"Clear");
    }
    return ok(entryGroup && commandGroup && registerList && valueList && meanLabel && image && maxExposureEdit &&
                  partsEdit && writePointLabel && setup && start && clear,
              "main window controls not found");
}

bool Start(App& app, MainWindow& mw) {
    const HWND f = app.StartMainWindow();
    return f && mw.Find(f);
}

bool FocusByTab(HWND form, HWND target) {
    BringToForeground(form);
    for (int i = 0; i < 8 && FocusOf(form) != target; ++i) TabAndWait(form);
    return FocusOf(form) == target;
}

void PressSetup(MainWindow& mw, const wchar_t* maxEl, const wchar_t* count, POINT at) {
    ok(SetText(mw.maxExposureEdit, maxEl), "the maximum field not set");
    ok(SetText(mw.partsEdit, count), "the parts field not set");
    ok(FocusByTab(mw.form, mw.setup), "focus does not reach 設定");
    SetCursorPos(at.x, at.y);
    Key(VK_RETURN);
}

BoxContents TakeBox(App& app, const char* what, const wchar_t* screenshot, DWORD timeoutMs) {
    HWND box = nullptr;
    BoxContents c;
    if (!ok(WaitUntil([&] { return (box = app.MessageBox()) != nullptr; }, timeoutMs), "no message box for %s", what)) return c;
    c = ReadBox(box);
    if (screenshot) Screenshot(g_artifacts, screenshot);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ok(WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }), "message box for %s stays", what);
    return c;
}

void CheckErrorBox(const BoxContents& c, const wchar_t* text, const char* what) {
    ok(c.text == text, "%s: error box says \"%s\", expected \"%s\"", what, Utf8(c.text).c_str(), Utf8(text).c_str());
    ok(c.caption == L"veltrane", "%s: error box caption \"%s\"", what, Utf8(c.caption).c_str());
    ok(c.icon, "%s: error box without icon", what);
    ok(c.buttons == std::vector<std::wstring>{L"OK"}, "%s: error box buttons", what);
}

void Menu(HWND form, std::initializer_list<WORD> keys) {
    BringToForeground(form);
    Key(VK_MENU);
    Sleep(200);
    for (WORD k : keys) {
        Key(k);
        Sleep(200);
    }
}
void MenuSingleShot(HWND f) { Menu(f, {VK_RETURN, VK_RIGHT, VK_RETURN}); }
void MenuBurst(HWND f) { Menu(f, {VK_RETURN, VK_RIGHT, VK_DOWN, VK_RETURN}); }
void MenuWorkbook(HWND f) { Menu(f, {VK_RETURN, VK_DOWN, VK_RETURN}); }
void MenuDetail(HWND f) { Menu(f, {VK_RIGHT, VK_RETURN}); }
void MenuHelp(HWND f) { Menu(f, {VK_RIGHT, VK_RIGHT, VK_RETURN}); }

}  // namespace uitest
