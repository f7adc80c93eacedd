#pragma once
// The life of a stand-in that is one window: per-monitor DPI aware, its options read, the
// window made, its messages pumped until it closes.
#include <windows.h>

#include <functional>
#include <string>
#include <utility>

#include "standins/common/Standin.h"

namespace veltrane::standins {

// The options every windowed stand-in takes besides its own.
struct WindowedOptions {
    std::wstring logPath;   // --log FILE
    std::wstring infoPath;  // --info FILE
};

// Takes one of the program's own options (its value with args.Value()); false for a name it
// does not know.
using OwnOption = std::function<bool(const std::wstring& name, OptionReader& args)>;

// Reads the command line into `options`. The info path also goes to `infoPath` as soon as it
// is read, so that a later bad option is reported in that file too.
void ReadWindowedOptions(WindowedOptions& options, std::wstring& infoPath, const OwnOption& own);

// The whole program: Options from their defaults and the command line, Window(Options), then
// Window::Create(instance); a failure anywhere is reported as RunGuarded does, and the exit
// status is the WM_QUIT code or 2.
template <class Window, class Options>
int RunWindowedStandin(HINSTANCE instance,
                       bool (*own)(Options& options, const std::wstring& name, OptionReader& args)) {
    std::wstring infoPath;
    return RunGuarded(infoPath, [&] {
        BecomePerMonitorDpiAware();
        Options options;
        ReadWindowedOptions(options, infoPath,
                            [&](const std::wstring& name, OptionReader& args) { return own(options, name, args); });
        Window window(std::move(options));
        window.Create(instance);
        return RunMessageLoop();
    });
}

}  // namespace veltrane::standins
