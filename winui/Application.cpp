/*
 * Runs the message loop of the user-interface thread and shows failures in message boxes. The
 * application keeps plain pointers to the forms added to it; Run shows the first and offers each
 * message to PreTranslate, which lets the form around the target window take dialog keys before
 * normal dispatch. ShowCurrentException gets its text from ExceptionMessage and puts it in the
 * error box.
 */
#include "winui/Application.h"

#include <algorithm>
#include <new>

#include "rtl/Errors.h"
#include "rtl/Text.h"
#include "winui/Form.h"
#include "winui/Strings.h"
#include "winui/SystemError.h"

namespace veltrane::winui {

namespace {
Application* g_current = nullptr;
}

// The COM member is built before this body runs, so if it throws, Current() stays null.
Application::Application() { g_current = this; }

Application::~Application() { g_current = nullptr; }

Application* Application::Current() { return g_current; }

void Application::AddForm(Form& form) { forms_.push_back(&form); }

void Application::RemoveForm(Form& form) { std::erase(forms_, &form); }

int Application::Run() {
    if (Form* main = MainForm()) main->Show();
    MSG msg{};
    BOOL got;
    // GetMessageW gives 0 for WM_QUIT but -1 for an error, so a test for non-zero would keep
    // looping on a failed call.
    while ((got = ::GetMessageW(&msg, nullptr, 0, 0)) > 0) {
        if (PreTranslate(msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    if (got < 0) ThrowLastError("GetMessageW");
    return static_cast<int>(msg.wParam);
}

bool Application::PreTranslate(MSG& msg) {
    if (msg.message != WM_KEYDOWN || !msg.hwnd) return false;
    // A negative key state means CTRL is down: TAB, ENTER and any key pressed with CTRL go on to
    // the form.
    if (msg.wParam != VK_TAB && msg.wParam != VK_RETURN && ::GetKeyState(VK_CONTROL) >= 0) return false;
    const HWND root = ::GetAncestor(msg.hwnd, GA_ROOT);
    for (Form* form : forms_)
        if (form->Handle() == root) return form->DialogKey(msg);
    return false;
}

std::wstring ApplicationTitleW() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A result equal to the size means the path was cut short, so the buffer doubles, 260 to
        // 520, and the call is repeated.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    return Widen(rtl::ApplicationTitle(Narrow(path)));
}

void ShowPlainMessage(const std::string& text) {
    ::MessageBoxW(::GetActiveWindow(), Widen(text).c_str(), ApplicationTitleW().c_str(), MB_OK);
}

void ShowErrorBox(const std::string& message) {
    ::MessageBoxW(::GetActiveWindow(), Widen(rtl::ErrorBoxText(message)).c_str(), ApplicationTitleW().c_str(),
                  MB_OK | MB_ICONERROR);
}

std::string ExceptionMessage(std::exception_ptr failure) noexcept {
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (const std::exception& e) {
        try {
            // Copying the text can itself throw; uncaught, that would end the program, as this
            // function is noexcept.
            return e.what();
        } catch (...) {
            return {};
        }
    } catch (...) {
        return {};
    }
}

void ShowCurrentException() noexcept {
    try {
        ShowErrorBox(ExceptionMessage(std::current_exception()));
    } catch (...) {
        // Nothing left to report with: keep the loop going.
    }
}

}  // namespace veltrane::winui
