#include "standins/capture-cam/CaptureCamWindow.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "standins/capture-cam/CaptureFiles.h"

namespace veltrane::standins {

namespace {

constexpr int kCaptureId = 100;
constexpr POINT kWindowPos{120, 0};
constexpr SIZE kWindowSize{300, 130};
constexpr SIZE kButtonSize{120, 40};
// The button must reach at least this far beyond the capture point on every side.
constexpr int kCoverMargin = 10;
constexpr RECT kPreview{176, 8, 176 + 112, 8 + 84};

std::string MeanText(const std::vector<std::uint8_t>& frame) {
    double sum = 0;
    for (std::uint8_t b : frame) sum += b;
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", frame.empty() ? 0.0 : sum / static_cast<double>(frame.size()));
    return text;
}

}  // namespace

CaptureCamWindow::CaptureCamWindow(CamOptions options) : StandinWindow("capture-cam"), options_(std::move(options)) {
    if (!options_.logPath.empty()) log_ = LineLog(options_.logPath);
}

CaptureCamWindow::~CaptureCamWindow() { Destroy(); }

void CaptureCamWindow::Create(HINSTANCE instance) {
    // A folder that cannot be made fails at start-up rather than at the first click.
    CreateFolders(options_.folder);
    RegisterStandinClass(instance, kClassName, COLOR_BTNFACE, "RegisterClassEx");
    // Two cameras on one point: the clicks would reach only the newer one.
    if (::FindWindowW(kClassName, nullptr)) throw rtl::Exception("another capture stand-in is running");
    // No caption, so the button can sit over a point this close to the top of the screen.
    CreateTopLevel(instance, WS_EX_TOPMOST, kClassName, kTitle, WS_POPUP | WS_BORDER | WS_CLIPCHILDREN, kWindowPos,
                   kWindowSize, "capture stand-in");
    ::SetWindowPos(hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    ::UpdateWindow(hwnd());
    CheckCoversCapturePoint();
    WriteInfo();
}

LRESULT CaptureCamWindow::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CREATE:
        OnCreate();
        return 0;
    case WM_COMMAND:
        OnCommand(LOWORD(wp), HIWORD(wp));
        return 0;
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    }
    return Default(msg, wp, lp);
}

void CaptureCamWindow::OnCreate() {
    // Centre the button on the capture point, whatever the border takes.
    POINT centre = kCapturePoint;
    ::ScreenToClient(hwnd(), &centre);
    button_ = ::CreateWindowExW(0, L"Button", L"Capture", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                                centre.x - kButtonSize.cx / 2, centre.y - kButtonSize.cy / 2, kButtonSize.cx,
                                kButtonSize.cy, hwnd(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCaptureId)),
                                instance(), nullptr);
    if (!button_) ThrowLastError("CreateWindowEx capture button");
    RECT client;
    ::GetClientRect(hwnd(), &client);
    status_ = ::CreateWindowExW(0, L"Static", L"No capture yet", WS_CHILD | WS_VISIBLE, 6, kPreview.bottom + 6,
                                client.right - 12, client.bottom - kPreview.bottom - 8, hwnd(), nullptr, instance(),
                                nullptr);
    if (!status_) ThrowLastError("CreateWindowEx status");
    for (HWND child : {button_, status_})
        ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
}

void CaptureCamWindow::CheckCoversCapturePoint() const {
    RECT r;
    ::GetWindowRect(button_, &r);
    const POINT p = kCapturePoint;
    const bool covers = r.left <= p.x - kCoverMargin && r.right > p.x + kCoverMargin && r.top <= p.y - kCoverMargin &&
                        r.bottom > p.y + kCoverMargin;
    if (!covers || ::WindowFromPoint(p) != button_)
        throw rtl::Exception("the capture button (" + RectText(r) + ") does not cover the capture point 220,42");
}

void CaptureCamWindow::OnCommand(WORD id, WORD code) {
    if (id == kCaptureId && code == BN_CLICKED) OnCapture();
}

void CaptureCamWindow::OnCapture() {
    const std::uint64_t ms = NowMs();
    const std::uint32_t count = ++captures_;
    const ExposureReading published = channel_.Read();
    const std::int32_t el = options_.exposure.value_or(published.exposureLine);
    const std::string sequence = options_.exposure ? "fixed" : std::to_string(published.sequence);
    std::string line = std::to_string(ms) + "\t" + std::to_string(count) + "\t";
    std::wstring status;
    try {
        lastFrame_ = RenderFrame(options_.sensor, el, count);
        SYSTEMTIME now;
        ::GetLocalTime(&now);
        const std::wstring name =
            SaveCapture(options_.folder, EncodeBmp24(options_.sensor.width, options_.sensor.height, lastFrame_), now,
                        count);
        line += Narrow(name) + "\t" + std::to_string(el) + "\t" + sequence + "\t" + MeanText(lastFrame_);
        status = L"#" + std::to_wstring(count) + L"  " + name + L"\nexposure line " + std::to_wstring(el);
    } catch (const std::exception& e) {
        // A capture that cannot be saved is logged and shown; the next click tries again.
        line += "error\t" + FieldText(e.what());
        status = L"#" + std::to_wstring(count) + L" failed: " + Widen(e.what());
    }
    log_.Write(line);
    ::SetWindowTextW(status_, status.c_str());
    ::InvalidateRect(hwnd(), &kPreview, FALSE);
}

void CaptureCamWindow::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(hwnd(), &ps);
    if (!lastFrame_.empty()) {
        // The preview shares the BMP's layout: 24-bit rows, top row first here.
        const int w = options_.sensor.width, h = options_.sensor.height;
        std::vector<std::uint8_t> padded;
        const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t{3};
        padded.resize(stride * static_cast<std::size_t>(h));
        for (int y = 0; y < h; ++y)
            std::copy_n(&lastFrame_[static_cast<std::size_t>(y) * w * 3], static_cast<std::size_t>(w) * 3,
                        &padded[static_cast<std::size_t>(y) * stride]);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 24;
        bi.bmiHeader.biCompression = BI_RGB;
        ::StretchDIBits(dc, kPreview.left, kPreview.top, kPreview.right - kPreview.left,
                        kPreview.bottom - kPreview.top, 0, 0, w, h, padded.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
    } else {
        ::FrameRect(dc, &kPreview, static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH)));
    }
    ::EndPaint(hwnd(), &ps);
}

void CaptureCamWindow::WriteInfo() const {
    if (options_.infoPath.empty()) return;
    RECT window, button;
    ::GetWindowRect(hwnd(), &window);
    ::GetWindowRect(button_, &button);
    WriteKeyValueFile(options_.infoPath,
                      {
                          {"pid", std::to_string(::GetCurrentProcessId())},
                          {"hwnd", std::to_string(reinterpret_cast<std::uintptr_t>(hwnd()))},
                          {"window", RectText(window)},
                          {"capture_button", RectText(button)},
                          {"capture_center", std::to_string((button.left + button.right) / 2) + "," +
                                                 std::to_string((button.top + button.bottom) / 2)},
                          {"folder", Narrow(options_.folder)},
                          {"dpi", std::to_string(::GetDpiForWindow(hwnd()))},
                      });
}

}  // namespace veltrane::standins
