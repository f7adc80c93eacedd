// iic-panel.exe: stands in for the bench's register-write program. See standins/README.md.
#include <windows.h>

#include "standins/common/Standin.h"
#include "standins/common/WindowedMain.h"
#include "standins/iic-panel/IicPanelWindow.h"

using namespace veltrane::standins;

namespace {

bool PanelOption(PanelOptions& o, const std::wstring& name, OptionReader& args) {
    if (TakeCount(o, name, args,
                  {{L"--close-after", &PanelOptions::closeAfterWrites},
                   {L"--hang-after", &PanelOptions::hangAfterWrites},
                   {L"--hang-on-settext", &PanelOptions::hangOnSetText},
                   {L"--cover-after", &PanelOptions::coverAfterWrites},
                   {L"--refuse-text", &PanelOptions::refuseSetText},
                   {L"--alter-text", &PanelOptions::alterSetText}}))
        return true;
    if (name == L"--edits") {
        o.edits = ParseInt(args.Value(), name);
        if (o.edits < 0 || o.edits > 32) throw UsageError("--edits takes 0 to 32");
        return true;
    }
    if (name == L"--nested" || name == L"--decoys" || name == L"--cover-topmost") {
        (name == L"--nested" ? o.nested : name == L"--decoys" ? o.decoys : o.coverTopmost) = true;
        return true;
    }
    if (name == L"--pos") {
        const auto [x, y] = ParseIntPair(args.Value(), L',', name);
        o.pos = {x, y};
        return true;
    }
    if (name == L"--publish") {
        o.publishPath = args.Value();
        return true;
    }
    if (name == L"--hang-ms") {
        const std::int32_t ms = ParseInt(args.Value(), name);
        if (ms < 0) throw UsageError("--hang-ms takes 0 or more milliseconds");
        o.hangMs = static_cast<DWORD>(ms);
        return true;
    }
    return false;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    return RunWindowedStandin<IicPanelWindow>(instance, PanelOption);
}
