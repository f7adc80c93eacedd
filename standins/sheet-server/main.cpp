// sheet-server.exe: stands in for the spreadsheet application behind "Excel.Application".
// See standins/README.md.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <exception>
#include <utility>

#include "standins/common/Standin.h"
#include "standins/sheet-server/ClassFactory.h"
#include "standins/sheet-server/Registration.h"
#include "standins/sheet-server/ServerState.h"
#include "standins/sheet-server/SheetObjects.h"
#include "standins/sheet-server/SheetWindow.h"
#include "standins/sheet-server/SheetWindow.h"

using namespace veltrane::standins;

namespace {

// A server that COM started but that no client ever used (the client died first) goes away.
constexpr UINT kUnusedServerTimeoutMs = 60'000;

bool IsSwitch(const std::wstring& arg, const wchar_t* name) {
    return (arg.size() > 1 && (arg[0] == L'/' || arg[0] == L'-')) &&
           ::CompareStringOrdinal(arg.c_str() + 1, -1, name, -1, TRUE) == CSTR_EQUAL;
}

std::wstring ExePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) ThrowLastError("GetModuleFileName");
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

class ComApartment {
public:
    ComApartment() {
        const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (FAILED(hr)) ThrowWin32("CoInitializeEx", static_cast<DWORD>(hr));
    }
    ~ComApartment() { ::CoUninitialize(); }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
};

// The class object's registration with COM; withdrawn once, early or at exit.
class ClassRegistration {
public:
    explicit ClassRegistration(IClassFactory* factory) {
        const HRESULT hr = ::CoRegisterClassObject(kSheetServerClsid, factory, CLSCTX_LOCAL_SERVER,
                                                   REGCLS_MULTIPLEUSE, &cookie_);
        if (FAILED(hr)) ThrowWin32("CoRegisterClassObject", static_cast<DWORD>(hr));
        active_ = this;
        SetWithdrawClass([] {
            if (active_) active_->Withdraw();
        });
    }
    ~ClassRegistration() {
        Withdraw();
        SetWithdrawClass(nullptr);
        active_ = nullptr;
    }
    ClassRegistration(const ClassRegistration&) = delete;
    ClassRegistration& operator=(const ClassRegistration&) = delete;

    void Withdraw() {
        if (cookie_) ::CoRevokeClassObject(std::exchange(cookie_, 0));
    }

private:
    static inline ClassRegistration* active_ = nullptr;
    DWORD cookie_ = 0;
};

void CALLBACK QuitIfUnused(HWND, UINT, UINT_PTR, DWORD) noexcept {
    if (AnyObjectEverCreated()) return;
    LogCall({.object = "server", .call = "Unused"});
    ::PostQuitMessage(0);
}

int ServerLoop() {
    MSG msg;
    BOOL got;
    while ((got = ::GetMessageW(&msg, nullptr, 0, 0)) != 0) {
        if (got == -1) ThrowLastError("GetMessage");
        if (!msg.hwnd && msg.message == kMsgWindowClosed) {
            auto* app = static_cast<Application*>(reinterpret_cast<IDispatch*>(msg.lParam));
            app->OnWindowClosed();
            app->Release();  // the reference the window took when it posted
            continue;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

int Serve() {
    try {
        OpenCallLog(RegisteredLogPath());
    } catch (const std::exception& e) {
        // The log only witnesses the calls; clients are served without it.
        std::fprintf(stderr, "sheet-server: no call log: %s\n", e.what());
    }
    SetDumpPath(RegisteredDumpPath());
    SheetWindow::OpenMaximised(RegisteredMaximised());
    ComApartment apartment;
    static ApplicationFactory factory;
    LogCall({.object = "server", .call = "Start", .args = Narrow(::GetCommandLineW())});
    int status;
    {
        ClassRegistration registration(&factory);
        ::SetTimer(nullptr, 0, kUnusedServerTimeoutMs, QuitIfUnused);
        status = ServerLoop();
    }
    LogCall({.object = "server", .call = "Exit"});
    return status;
}

int Run() {
    const auto args = CommandLineArgs();
    if (args.size() == 1 && (IsSwitch(args[0], L"Embedding") || IsSwitch(args[0], L"Automation"))) return Serve();
    if (!args.empty() && IsSwitch(args[0], L"regserver")) {
        std::wstring logPath = kDefaultLogPath, dumpPath;
        bool maximised = false;
        OptionReader options(std::vector<std::wstring>(args.begin() + 1, args.end()));
        while (options.Next()) {
            if (options.Name() == L"--log") logPath = options.Value();
            else if (options.Name() == L"--dump") dumpPath = options.Value();
            else if (options.Name() == L"--maximised") maximised = true;
            else options.Unknown();
        }
        RegisterServer(ExePath(), logPath, dumpPath, maximised);
        return 0;
    }
    if (args.size() == 1 && IsSwitch(args[0], L"unregserver")) {
        UnregisterServer();
        return 0;
    }
    throw UsageError("usage: sheet-server.exe /regserver [--log PATH] [--dump PATH] [--maximised] | /unregserver | -Embedding");
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const std::wstring noInfoFile;
    return RunGuarded(noInfoFile, Run);
}
