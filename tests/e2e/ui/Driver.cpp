#include "Driver.h"

#include <cstdarg>
#include <cstdio>

#include "app/TestProbe.h"

namespace uitest {

int g_failures = 0;
int g_checks = 0;

bool ok_(bool cond, const char* file, int line, const char* fmt, ...) {
    ++g_checks;
    if (!cond) {
        ++g_failures;
        const char* base = file;
        for (const char* p = file; *p; ++p)
            if (*p == '/' || *p == '\\') base = p + 1;
        std::fprintf(stdout, "%s:%d: Test failed: ", base, line);
        va_list ap;
        va_start(ap, fmt);
        std::vfprintf(stdout, fmt, ap);
        va_end(ap);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    return cond;
}

std::string Utf8(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), nullptr, 0, nullptr, nullptr);
    std::string s(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), s.data(), n, nullptr, nullptr);
    return s;
}

std::wstring Wide(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), nullptr, 0);
    std::wstring w(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), w.data(), n);
    return w;
}

namespace {

constexpr UINT kSendTimeout = 5000;

}  // namespace

LRESULT Send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool* okOut) {
    DWORD_PTR result = 0;
    const LRESULT r = SendMessageTimeoutW(hwnd, msg, wp, lp, SMTO_ABORTIFHUNG | SMTO_BLOCK, kSendTimeout, &result);
    if (okOut) *okOut = r != 0;
    return static_cast<LRESULT>(result);
}

App::App() {
    SetEnvironmentVariableA(veltrane::probe::kTestProbeVariable, "1");
    const std::wstring exe = e2e::BesideDriver(L"veltrane.exe");
    // Under load Wine now and then fails a process start with "Internal error" while the last
    // test's programs are still ending; a second start a moment later goes through.
    for (int attempt = 1;; ++attempt) {
        try {
            process_ = e2e::ChildProcess(exe, L"");
            return;
        } catch (const std::system_error& e) {
            if (attempt < 3) {
                Sleep(1000);
                continue;
            }
            ok(false, "cannot start %s (%s)", Utf8(exe).c_str(), e.what());
            return;
        }
    }
}

long App::WaitExit(DWORD timeoutMs) {
    if (!process_ || !process_.Exited(std::chrono::milliseconds(timeoutMs))) return -1;
    return static_cast<long>(process_.ExitCode());
}

HWND App::FindTop(const wchar_t* className, const wchar_t* title, bool visibleOnly) const {
    for (HWND h : TopWindows(visibleOnly)) {
        if (className && ClassOf(h) != className) continue;
        if (title && Text(h) != title) continue;
        return h;
    }
    return nullptr;
}

HWND App::MessageBox() const { return FindTop(L"#32770", nullptr, true); }

HWND App::StartMainWindow() {
    HWND box = nullptr;
    if (!ok(WaitUntil([&] { return (box = MessageBox()) != nullptr; }, 15000), "no start-up message")) return nullptr;
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    HWND mainWindow = nullptr;
    ok(WaitUntil([&] { return (mainWindow = FindTop(L"VeltraneForm", L"Veltrane", true)) != nullptr; }, 10000),
       "main window not shown");
    if (mainWindow) BringToForeground(mainWindow);
    return mainWindow;
}

LRESULT App::Probe(HWND mainWindow, WPARAM query) const {
    static const UINT msg = RegisterWindowMessageW(veltrane::probe::kTestProbeMessage);
    return Send(mainWindow, msg, query, 0);
}

std::wstring Text(HWND hwnd) {
    const LRESULT len = Send(hwnd, WM_GETTEXTLENGTH, 0, 0);
    std::wstring buf(static_cast<size_t>(len) + 2, L'\0');
    const LRESULT got = Send(hwnd, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()));
    buf.resize(static_cast<size_t>(got));
    return buf;
}

bool SetText(HWND hwnd, const std::wstring& text) {
    bool sent = false;
    Send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), &sent);
    return sent && Text(hwnd) == text;
}

std::wstring ClassOf(HWND hwnd) {
    wchar_t buf[64] = {};
    GetClassNameW(hwnd, buf, 64);
    return buf;
}

int ListCount(HWND listBox) { return static_cast<int>(Send(listBox, LB_GETCOUNT, 0, 0)); }

std::vector<std::wstring> ListItems(HWND listBox) {
    std::vector<std::wstring> items;
    const int n = ListCount(listBox);
    for (int i = 0; i < n; ++i) {
        const LRESULT len = Send(listBox, LB_GETTEXTLEN, i, 0);
        std::wstring buf(static_cast<size_t>(len < 0 ? 0 : len) + 2, L'\0');
        const LRESULT got = Send(listBox, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf.data()));
        buf.resize(got < 0 ? 0 : static_cast<size_t>(got));
        items.push_back(buf);
    }
    return items;
}

std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> out;
    for (HWND h = GetWindow(parent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) out.push_back(h);
    return out;
}

RECT WindowRect(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

RECT RectInParent(HWND hwnd) {
    RECT r = WindowRect(hwnd);
    MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

HWND ChildAt(HWND parent, const wchar_t* className, int x, int y) {
    for (HWND h : Children(parent)) {
        const RECT r = RectInParent(h);
        if (ClassOf(h) == className && r.left == x && r.top == y) return h;
    }
    return nullptr;
}

HWND ChildByText(HWND parent, const wchar_t* className, const std::wstring& text) {
    for (HWND h : Children(parent))
        if (ClassOf(h) == className && Text(h) == text) return h;
    return nullptr;
}

BoxContents ReadBox(HWND box) {
    BoxContents c;
    c.caption = Text(box);
    for (HWND h : Children(box)) {
        if (!IsWindowVisible(h)) continue;
        const std::wstring cls = ClassOf(h);
        if (cls == L"Static") {
            const LONG style = GetWindowLongW(h, GWL_STYLE);
            if ((style & SS_TYPEMASK) == SS_ICON) {
                if (Send(h, STM_GETICON, 0, 0) != 0) c.icon = true;
            } else {
                const std::wstring t = Text(h);
                if (!t.empty()) c.text = t;
            }
        } else if (cls == L"Button") {
            c.buttons.push_back(Text(h));
        }
    }
    return c;
}

HWND FocusOf(HWND hwnd) {
    GUITHREADINFO gti{};
    gti.cbSize = sizeof gti;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(hwnd, nullptr), &gti)) return nullptr;
    return gti.hwndFocus;
}

bool BringToForeground(HWND hwnd) {
    return WaitUntil(
        [&] {
            if (GetForegroundWindow() == hwnd) return true;
            SetForegroundWindow(hwnd);
            Sleep(50);
            return GetForegroundWindow() == hwnd;
        },
        5000);
}

void Key(WORD vk, bool shift) {
    INPUT in[4] = {};
    int n = 0;
    auto add = [&](WORD k, bool up) {
        in[n].type = INPUT_KEYBOARD;
        in[n].ki.wVk = k;
        in[n].ki.wScan = static_cast<WORD>(MapVirtualKeyW(k, MAPVK_VK_TO_VSC));
        in[n].ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        ++n;
    };
    if (shift) add(VK_SHIFT, false);
    add(vk, false);
    add(vk, true);
    if (shift) add(VK_SHIFT, true);
    SendInput(n, in, sizeof(INPUT));
}

bool TabAndWait(HWND anyInApp, bool shift) {
    const HWND before = FocusOf(anyInApp);
    Key(VK_TAB, shift);
    return WaitUntil([&] { return FocusOf(anyInApp) != before; }, 3000);
}

bool Screenshot(const std::wstring& artifacts, const std::wstring& name) {
    CreateDirectoryW(artifacts.c_str(), nullptr);
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;  // bottom-up, as a BMP file stores it
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool done = false;
    if (dib) {
        HGDIOBJ old = SelectObject(mem, dib);
        BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY);
        GdiFlush();
        SelectObject(mem, old);
        const DWORD stride = (static_cast<DWORD>(w) * 3 + 3) & ~3u;
        const DWORD size = stride * static_cast<DWORD>(h);
        BITMAPFILEHEADER fh{};
        fh.bfType = 0x4D42;
        fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
        fh.bfSize = fh.bfOffBits + size;
        const std::wstring path = artifacts + L"\\" + name + L".bmp";
        HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (f != INVALID_HANDLE_VALUE) {
            DWORD wrote = 0;
            done = WriteFile(f, &fh, sizeof fh, &wrote, nullptr) &&
                   WriteFile(f, &bi.bmiHeader, sizeof bi.bmiHeader, &wrote, nullptr) &&
                   WriteFile(f, bits, size, &wrote, nullptr);
            CloseHandle(f);
        }
        DeleteObject(dib);
    }
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return done;
}

}  // namespace uitest
