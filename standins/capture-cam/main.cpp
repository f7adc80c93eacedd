// capture-cam.exe: stands in for the bench's capture program. See standins/README.md.
#include <windows.h>

#include "standins/capture-cam/CaptureCamWindow.h"
#include "standins/common/Standin.h"
#include "standins/common/WindowedMain.h"

using namespace veltrane::standins;

namespace {

bool CamOption(CamOptions& o, const std::wstring& name, OptionReader& args) {
    if (name == L"--folder") {
        o.folder = args.Value();
        if (o.folder.empty()) throw UsageError("--folder needs a folder");
        if (o.folder.back() != L'\\' && o.folder.back() != L'/') o.folder += L'\\';
    } else if (name == L"--size") {
        const auto [w, h] = ParseIntPair(args.Value(), L'x', name);
        if (w < 1 || h < 1 || w > 4096 || h > 4096) throw UsageError("--size takes 1x1 to 4096x4096");
        o.sensor.width = w;
        o.sensor.height = h;
    } else if (name == L"--black") {
        o.sensor.black = ParseDouble(args.Value(), name);
    } else if (name == L"--gain") {
        o.sensor.gain = ParseDouble(args.Value(), name);
    } else if (name == L"--noise") {
        o.sensor.noise = ParseDouble(args.Value(), name);
        if (o.sensor.noise < 0) throw UsageError("--noise takes a level of 0 or more");
    } else if (name == L"--exposure") {
        o.exposure = ParseInt(args.Value(), name);
    } else {
        return false;
    }
    return true;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    return RunWindowedStandin<CaptureCamWindow>(instance, CamOption);
}
