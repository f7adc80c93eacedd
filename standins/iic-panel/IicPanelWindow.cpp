#include "standins/iic-panel/IicPanelWindow.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace veltrane::standins {

namespace {

constexpr wchar_t kTitle[] = L"IIC Control Panel";
constexpr wchar_t kClassName[] = L"VeltraneIicPanel";
constexpr int kWriteId = 100;
constexpr int kListId = 101;
constexpr int kFirstEditId = 200;
constexpr int kRowHeight = 28;
constexpr int kMargin = 12;
constexpr int kListLimit = 500;

// Plain windows that only need the default procedure: the fields' container and the decoys
// whose class names resemble "Edit" without being it.
constexpr wchar_t kGroupClass[] = L"VeltraneIicGroup";
constexpr wchar_t kCoverClass[] = L"VeltraneIicCover";
constexpr const wchar_t* kDecoyClasses[] = {L"TEdit", L"Editor"};

void RegisterPlainClass(HINSTANCE instance, const wchar_t* name) {
    RegisterWindowClass(instance, name, ::DefWindowProcW, COLOR_BTNFACE, "RegisterClassEx " + Narrow(name),
                        /*allowExisting=*/true);
}

std::wstring FieldName(int i) {
    switch (i) {
    case 0: return L"Device";
    case 1: return L"Register";
    case 2: return L"Value";
    default: return L"Spare " + std::to_wstring(i - 2);
    }
}

}  // namespace

IicPanelWindow::IicPanelWindow(PanelOptions options) : StandinWindow("iic-panel"), options_(std::move(options)) {
    if (!options_.logPath.empty()) log_ = LineLog(options_.logPath);
}

IicPanelWindow::~IicPanelWindow() { Destroy(); }

void IicPanelWindow::Create(HINSTANCE instance) {
    RegisterStandinClass(kClassName, COLOR_BTNFACE, "RegisterClassEx");
    RegisterPlainClass(instance, kGroupClass);
    for (const wchar_t* decoy : kDecoyClasses) RegisterPlainClass(instance, decoy);

    const int rows = std::max(options_.edits, 3);
    const int clientHeight = std::max(kMargin * 2 + rows * kRowHeight + 80, 300);
    RECT frame{0, 0, 720, clientHeight};
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    ::AdjustWindowRectEx(&frame, style, FALSE, 0);
    // Created at its fixed place; WM_CREATE builds the children, so a failure there surfaces
    // as a failed CreateWindowEx.
    CreateTopLevel(instance, 0, kClassName, kTitle, style, options_.pos,
                   {frame.right - frame.left, frame.bottom - frame.top}, "IIC Control Panel");
    ::ShowWindow(Handle(), SW_SHOWNORMAL);
    ::UpdateWindow(Handle());
    WriteInfo();
}

HWND IicPanelWindow::MakeChild(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, RECT r, int id) {
    HWND child = ::CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                                   r.bottom - r.top, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   instance(), nullptr);
    if (!child) ThrowLastError("CreateWindowEx " + Narrow(cls));
    ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    return child;
}

void IicPanelWindow::OnCreate() {
    // Creation order is the enumeration order the register-write link relies on: decoys,
    // then the fields (device, register, value, spares), then the rest.
    int y = kMargin;
    if (options_.decoys) {
        int x = kMargin;
        for (const wchar_t* decoy : kDecoyClasses) {
            MakeChild(Handle(), decoy, decoy, WS_BORDER, {x, y, x + 80, y + 22}, 0);
            x += 90;
        }
        y += kRowHeight;
    }
    HWND fieldParent = Handle();
    int fieldTop = y;
    if (options_.nested) {
        const int height = std::max(options_.edits, 1) * kRowHeight + kMargin;
        fieldParent =
            MakeChild(Handle(), kGroupClass, L"", WS_CLIPCHILDREN, {kMargin, y, kMargin + 200, y + height}, 0);
        fieldTop = kMargin / 2;
    }
    const int fieldLeft = options_.nested ? kMargin / 2 : kMargin;
    for (int i = 0; i < options_.edits; ++i) {
        const int top = fieldTop + i * kRowHeight;
        MakeChild(fieldParent, L"Static", FieldName(i).c_str(), 0, {fieldLeft, top + 3, fieldLeft + 80, top + 21}, 0);
        edits_.push_back(MakeChild(fieldParent, L"Edit", i == 0 ? L"6C" : L"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL,
                                   {fieldLeft + 84, top, fieldLeft + 174, top + 22}, kFirstEditId + i));
        // Watched only when asked to hang on, refuse or alter a text; otherwise the fields are
        // plain "Edit" windows.
        if ((options_.hangOnSetText || options_.refuseSetText || options_.alterSetText) &&
            !::SetWindowSubclass(edits_.back(), FieldProc, 1, reinterpret_cast<DWORD_PTR>(this)))
            ThrowLastError("SetWindowSubclass");
    }
    const int fieldsBottom = y + std::max(options_.edits, 1) * kRowHeight + (options_.nested ? kMargin : 0);
    writeButton_ = MakeChild(Handle(), L"Button", L"Write", BS_PUSHBUTTON | WS_TABSTOP,
                             {230, y + kRowHeight, 330, y + kRowHeight + 32}, kWriteId);
    RECT client;
    ::GetClientRect(Handle(), &client);
    list_ = MakeChild(Handle(), L"ListBox", L"", WS_BORDER | WS_VSCROLL | LBS_NOINTEGRALHEIGHT,
                      {350, kMargin, client.right - kMargin, client.bottom - kMargin}, kListId);
    exposureLabel_ = MakeChild(Handle(), L"Static", L"Exposure line: not latched", 0,
                               {kMargin, fieldsBottom + kMargin, 340, fieldsBottom + kMargin + 20}, 0);
}

void IicPanelWindow::OnCommand(WORD id, WORD code) {
    if (id == kWriteId && code == BN_CLICKED) OnWrite();
}

std::wstring IicPanelWindow::TextOf(std::size_t editIndex) const {
    if (editIndex >= edits_.size()) return {};
    const int n = ::GetWindowTextLengthW(edits_[editIndex]);
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(edits_[editIndex], text.data(), n + 1)));
    return text;
}

void IicPanelWindow::OnWrite() {
    const std::uint64_t ms = NowMs();
    const std::string reg = Narrow(TextOf(1));
    const std::string value = Narrow(TextOf(2));
    const WriteOutcome outcome = table_.Write(reg, value);
    std::string status;
    switch (outcome.kind) {
    case WriteOutcome::Kind::BadRegister: status = "bad-register"; break;
    case WriteOutcome::Kind::BadValue: status = "bad-value"; break;
    case WriteOutcome::Kind::Stored: status = "ok"; break;
    }
    if (outcome.latchedExposureLine) {
        const std::int32_t el = *outcome.latchedExposureLine;
        const std::uint32_t sequence = channel_.Publish(el);
        status = "latched exposure_line=" + std::to_string(el) + " sequence=" + std::to_string(sequence);
        if (!options_.publishPath.empty()) {
            try {
                WriteKeyValueFile(options_.publishPath,
                                  {{"sequence", std::to_string(sequence)}, {"exposure_line", std::to_string(el)}});
            } catch (const std::exception& e) {
                // The shared section has it; the Write is still logged, with the reason.
                status += " publish-file-error " + std::string(e.what());
            }
        }
        ::SetWindowTextW(exposureLabel_,
                         (L"Exposure line: " + std::to_wstring(el) + L" (#" + std::to_wstring(sequence) + L")").c_str());
    }
    log_.Write(std::to_string(ms) + "\t" + FieldText(reg) + "\t" + FieldText(value) + "\t" + status);
    AddListLine(std::to_wstring(ms) + L" ms   [" + Widen(reg) + L"] = [" + Widen(value) + L"]   " + Widen(status));

    ++writes_;
    if (writes_ == options_.closeAfterWrites) {
        log_.Write(std::to_string(NowMs()) + "\t-\t-\tclosing after-writes=" + std::to_string(writes_));
        // Posted, so it comes before any click still waiting in the input queue.
        ::PostMessageW(Handle(), WM_CLOSE, 0, 0);
    } else if (writes_ == options_.hangAfterWrites) {
        Hang("after-writes=" + std::to_string(writes_));
    }
    if (writes_ == options_.coverAfterWrites) OpenCover();
}

void IicPanelWindow::OpenCover() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = CoverProc;
    wc.hInstance = instance();
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_APPWORKSPACE + 1));
    wc.lpszClassName = kCoverClass;
    if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) ThrowLastError("RegisterClassEx cover");
    // Owned by no window, so raising the panel can bring the panel above it.
    cover_ = ::CreateWindowExW(options_.coverTopmost ? WS_EX_TOPMOST : 0, kCoverClass, L"Cover", WS_POPUP | WS_VISIBLE, 0, 0,
                               ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                               instance(), this);
    if (!cover_) ThrowLastError("CreateWindowEx cover");
    log_.Write(std::to_string(NowMs()) + "\t-\t-\tcovering after-writes=" + std::to_string(writes_) +
               (options_.coverTopmost ? " topmost" : ""));
}

LRESULT CALLBACK IicPanelWindow::CoverProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    if (msg == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    } else if (msg == WM_LBUTTONDOWN) {
        // A click that landed on the cover: the client under test clicked blind.
        if (auto* self = reinterpret_cast<IicPanelWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
            try {
                self->log_.Write(std::to_string(NowMs()) + "\t-\t-\tcover-press x=" +
                                 std::to_string(static_cast<short>(LOWORD(lp))) + " y=" +
                                 std::to_string(static_cast<short>(HIWORD(lp))));
            } catch (...) {
                // Only the log line is lost.
            }
        }
        return 0;
    }
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

void IicPanelWindow::Hang(const std::string& why) {
    const std::string length = options_.hangMs == INFINITE ? "forever" : std::to_string(options_.hangMs);
    log_.Write(std::to_string(NowMs()) + "\t-\t-\thanging " + why + " for-ms=" + length);
    // The UI thread stops: nothing is pumped, every message to the panel waits.
    ::Sleep(options_.hangMs);
    log_.Write(std::to_string(NowMs()) + "\t-\t-\tresumed " + why);
}

LRESULT CALLBACK IicPanelWindow::FieldProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                           DWORD_PTR data) noexcept {
    auto* self = reinterpret_cast<IicPanelWindow*>(data);
    if (msg == WM_SETTEXT) ++self->setTexts_;
    if (msg == WM_SETTEXT && self->setTexts_ == self->options_.refuseSetText) return FALSE;
    if (msg == WM_SETTEXT && self->setTexts_ == self->options_.alterSetText && lp) {
        const std::wstring altered = reinterpret_cast<const wchar_t*>(lp) + std::wstring(L"0");
        return ::DefSubclassProc(hwnd, msg, wp, reinterpret_cast<LPARAM>(altered.c_str()));
    }
    if (msg == WM_SETTEXT && self->setTexts_ == self->options_.hangOnSetText) {
        const auto at = std::find(self->edits_.begin(), self->edits_.end(), hwnd) - self->edits_.begin();
        try {
            self->Hang("settext=" + std::to_string(self->setTexts_) + " field=" + std::to_string(at));
        } catch (...) {
            // The hang itself is what matters; only its log line was lost.
        }
    } else if (msg == WM_NCDESTROY) {
        ::RemoveWindowSubclass(hwnd, FieldProc, 1);
    }
    return ::DefSubclassProc(hwnd, msg, wp, lp);
}

void IicPanelWindow::AddListLine(const std::wstring& line) {
    ::SendMessageW(list_, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    const auto count = ::SendMessageW(list_, LB_GETCOUNT, 0, 0);
    if (count > kListLimit) ::SendMessageW(list_, LB_DELETESTRING, static_cast<WPARAM>(count - 1), 0);
}

void IicPanelWindow::WriteInfo() const {
    if (options_.infoPath.empty()) return;
    KeyValues values = InfoAbout(writeButton_, "write_button", "write_center");
    values.emplace_back("edits", std::to_string(edits_.size()));
    values.emplace_back("dpi", std::to_string(::GetDpiForWindow(Handle())));
    WriteKeyValueFile(options_.infoPath, values);
}

void IicPanelWindow::OnDestroy() { ::PostQuitMessage(0); }

}  // namespace veltrane::standins
