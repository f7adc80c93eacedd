#include "standins/sheet-server/SheetWindow.h"

#include "standins/common/Standin.h"
#include "standins/sheet-server/SheetObjects.h"

namespace veltrane::standins {

namespace {

int g_visible = 0;
bool g_maximised = false;
int g_windows = 0;
constexpr POINT kFirstPos{40, 560};
constexpr int kCascade = 28;

}  // namespace

SheetWindow::SheetWindow(Application& owner) : StandinWindow("sheet-server"), owner_(owner) {
    RegisterStandinClass(kClassName, COLOR_WINDOW, "RegisterClassEx sheet window");
    const int step = (g_windows++ % 8) * kCascade;
    CreateTopLevel(::GetModuleHandleW(nullptr), 0, kClassName, kTitlePrefix, WS_OVERLAPPEDWINDOW,
                   {kFirstPos.x + step, kFirstPos.y + step}, {420, 260}, "sheet window");
}

SheetWindow::~SheetWindow() {
    Show(false);
    Destroy();
}

int SheetWindow::VisibleCount() { return g_visible; }

void SheetWindow::OpenMaximised(bool maximised) { g_maximised = maximised; }

void SheetWindow::Show(bool visible) {
    if (visible == visible_ || !Handle()) return;
    visible_ = visible;
    g_visible += visible ? 1 : -1;
    ::ShowWindow(Handle(), !visible ? SW_HIDE : g_maximised ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
}

void SheetWindow::Update(const std::wstring& newestBook, const std::vector<std::wstring>& lines,
                         const std::vector<std::wstring>& grid) {
    const std::wstring title = newestBook.empty() ? std::wstring(kTitlePrefix) : kTitlePrefix + (L" - " + newestBook);
    ::SetWindowTextW(Handle(), title.c_str());
    ::SendMessageW(list_, LB_RESETCONTENT, 0, 0);
    for (const auto& line : lines) ::SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    ::SendMessageW(grid_, LB_RESETCONTENT, 0, 0);
    for (const auto& line : grid) ::SendMessageW(grid_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
}

LRESULT SheetWindow::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_SIZE) {
        OnSize(LOWORD(lp), HIWORD(lp));
    } else if (msg == WM_CLOSE) {
        OnClose();
    } else {
        return Default(msg, wp, lp);
    }
    return 0;
}

void SheetWindow::OnCreate() {
    list_ = ::CreateWindowExW(0, L"ListBox", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 0, 0, 0, 0,
                              Handle(), nullptr, instance(), nullptr);
    if (!list_) ThrowLastError("CreateWindowEx workbook list");
    // A list with tab stops makes a plain grid: one line per row, a tab between cells.
    grid_ = ::CreateWindowExW(0, L"ListBox", L"",
                              WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | WS_BORDER | LBS_NOINTEGRALHEIGHT |
                                  LBS_USETABSTOPS | LBS_NOSEL,
                              0, 0, 0, 0, Handle(), nullptr, instance(), nullptr);
    if (!grid_) ThrowLastError("CreateWindowEx cell grid");
    for (HWND list : {list_, grid_})
        ::SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
}

void SheetWindow::OnSize(int width, int height) {
    const int top = height / 3;
    ::MoveWindow(list_, 0, 0, width, top, TRUE);
    ::MoveWindow(grid_, 0, top, width, height - top, TRUE);
}

void SheetWindow::OnClose() {
    // Hidden at once; the application hears of it from the message loop.
    Show(false);
    owner_.AddRef();
    if (!::PostThreadMessageW(::GetCurrentThreadId(), kMsgWindowClosed, 0,
                              reinterpret_cast<LPARAM>(static_cast<IDispatch*>(&owner_))))
        owner_.Release();
}

}  // namespace veltrane::standins
