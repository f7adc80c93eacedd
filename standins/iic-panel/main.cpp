// iic-panel.exe: stands in for the bench's register-write program. See standins/README.md.
#include <windows.h>

#include "standins/common/Standin.h"
#include "standins/iic-panel/IicPanelWindow.h"

using namespace veltrane::standins;

namespace {

PanelOptions ParseOptions(std::wstring& infoPath) {
    PanelOptions o;
    OptionReader args(CommandLineArgs());
    while (args.Next()) {
        const std::wstring& name = args.Name();
        if (name == L"--edits") {
            o.edits = ParseInt(args.Value(), name);
            if (o.edits < 0 || o.edits > 32) throw UsageError("--edits takes 0 to 32");
        } else if (name == L"--nested") {
            o.nested = true;
        } else if (name == L"--decoys") {
            o.decoys = true;
        } else if (name == L"--pos") {
            const auto [x, y] = ParseIntPair(args.Value(), L',', name);
            o.pos = {x, y};
        } else if (name == L"--log") {
            o.logPath = args.Value();
        } else if (name == L"--info") {
            o.infoPath = infoPath = args.Value();
        } else if (name == L"--publish") {
            o.publishPath = args.Value();
        } else {
            args.Unknown();
        }
    }
    return o;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    std::wstring infoPath;
    return RunGuarded(infoPath, [&] {
        BecomePerMonitorDpiAware();
        IicPanelWindow panel(ParseOptions(infoPath));
        panel.Create(instance);
        return RunMessageLoop();
    });
}
