#include "Characterise.h"

#include <string>

#include "BurstFigures.h"
#include "app/TestProbe.h"
#include "common/Pointer.h"
#include "texts/Catalogue.h"

namespace bench {

using namespace uitest;
namespace texts = veltrane::texts;

const char* const kFastWaits = "[timing]\r\nafter_text_ms=100\r\nafter_write_click_ms=100\r\nbefore_capture_ms=100\r\n"
                               "between_burst_clicks_ms=100\r\nafter_capture_ms=100\r\n";

std::wstring CharacteriseCameraOptions(const std::wstring& size) {
    return BurstFigures::CameraOptions(size) + L" --dark-current 0.5";
}

namespace {

double Seconds(ULONGLONG from, ULONGLONG to) { return static_cast<double>(to - from) / 1000.0; }

bool IsOneOfOurs(const std::wstring& text) {
    for (const texts::Txt t : {texts::Txt::BoxCapOn, texts::Txt::BoxCapOnAgain, texts::Txt::BoxCapOff})
        if (text == Wide(texts::Say(t))) return true;
    return false;
}

}  // namespace

bool Characterisation::SetLensCap(bool on) {
    std::string hwndText, idText, centreText;
    if (!ok(ReadInfo(rig_.CameraInfoPath(), "hwnd", &hwndText) && ReadInfo(rig_.CameraInfoPath(), "lens_cap_id", &idText) &&
                ReadInfo(rig_.CameraInfoPath(), "lens_cap_center", &centreText),
            "the capture stand-in does not say where its Lens cap box is"))
        return false;
    const HWND camera = reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::stoull(hwndText)));
    const HWND cap = GetDlgItem(camera, std::stoi(idText));
    const auto checked = [&] { return SendMessageW(cap, BM_GETCHECK, 0, 0) == BST_CHECKED; };
    if (!ok(cap != nullptr, "no Lens cap box in the capture stand-in")) return false;
    if (checked() == on) return true;
    // The operator's click on the box, the stand-in brought over Veltrane's box first.
    const std::size_t comma = centreText.find(',');
    const POINT centre{std::stol(centreText.substr(0, comma)), std::stol(centreText.substr(comma + 1))};
    BringToForeground(camera);
    if (WindowFromPoint(centre) == cap) e2e::ClickAt(centre);
    if (WaitUntil([&] { return checked() == on; }, 3000)) return true;
    SendMessageW(cap, BM_CLICK, 0, 0);  // the click did not land: the box's own click
    return ok(WaitUntil([&] { return checked() == on; }, 3000), "the Lens cap box does not follow");
}

bool Characterisation::Answer(HWND box, bool capOn) {
    if (!SetLensCap(capOn)) return false;
    BringToForeground(box);
    Key(VK_RETURN);  // OK is the box's default button
    const auto gone = [&] { return !IsWindow(box) || !IsWindowVisible(box); };
    if (WaitUntil(gone, 5000)) return true;
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return ok(WaitUntil(gone, 5000), "a box of the characterisation stays after OK");
}

bool Characterisation::Run(const wchar_t* points, DWORD timeoutMs, const std::function<void(CharPhase)>& progress) {
    ULONGLONG start = 0;
    if (!s_.StartCharacterise(points, &start)) return false;
    times_ = {};
    phase_ = CharPhase::Range;
    ULONGLONG darkFrom = 0, sweepFrom = 0, end = 0;
    double boxesInDark = 0;
    bool failed = false;
    const bool ended = WaitUntil(
        [&] {
            if (progress) progress(phase_);
            if (HWND box = s_.Box()) {
                const ULONGLONG up = GetTickCount64();
                std::wstring text = ReadBox(box).text;
                if (!IsOneOfOurs(text)) {
                    Sleep(300);  // a box just made may not have its text yet
                    text = ReadBox(box).text;
                }
                const bool capOff = text == Wide(texts::Say(texts::Txt::BoxCapOff));
                const bool capOn = text == Wide(texts::Say(texts::Txt::BoxCapOn)) || text == Wide(texts::Say(texts::Txt::BoxCapOnAgain));
                if (!capOn && !capOff) {
                    end = up;  // a box that ends the run (a fault, a stop): the caller reads it
                    return true;
                }
                if (!times_.boxesAnswered) times_.range = Seconds(start, up);
                if (capOff && darkFrom) times_.dark = Seconds(darkFrom, up) - boxesInDark;
                if (!Answer(box, capOn)) return failed = true;
                const ULONGLONG answered = GetTickCount64();
                times_.boxes += Seconds(up, answered);
                if (darkFrom && !capOff) boxesInDark += Seconds(up, answered);
                if (!times_.boxesAnswered++) darkFrom = answered, phase_ = CharPhase::Dark;
                if (capOff) sweepFrom = answered, phase_ = CharPhase::Sweep;
                return false;
            }
            if (s_.Probe(veltrane::probe::kRunning) != 0) return false;
            end = GetTickCount64();
            return true;
        },
        timeoutMs);
    if (!ok(ended, "the characterisation did not end within %lu ms", timeoutMs) || failed) return false;
    times_.total = Seconds(start, end);
    if (!times_.boxesAnswered) times_.range = times_.total;  // no dark frames: no box marks the phases
    if (sweepFrom) times_.sweep = Seconds(sweepFrom, end);
    return true;
}

}  // namespace bench
