/*
 * Drives one veltrane.exe through keyboard input and checks the effect by reading its controls and
 * probe values. Open comes first, since the other methods work on the window handles it fills in;
 * a sweep then goes through Setup, PressStart and WaitRunEnd, a characterisation through Setup,
 * StartCharacterise and a wait of the caller's choice. Key presses take effect some time after
 * they are sent, so steps are followed by a bounded wait for a visible result, and `ok` reports
 * the ones that do not come.
 */
#include "Session.h"

#include "app/TestProbe.h"
#include "texts/Catalogue.h"

namespace bench {

using namespace uitest;

namespace {

// Control down, key down, key up, Control up, sent in one SendInput call so that no other input
// can fall between them.
void CtrlKey(WORD vk) {
    INPUT in[4] = {};
    const WORD keys[4] = {VK_CONTROL, vk, vk, VK_CONTROL};
    for (int k = 0; k < 4; ++k) {
        in[k].type = INPUT_KEYBOARD;
        in[k].ki.wVk = keys[k];
        in[k].ki.wScan = static_cast<WORD>(MapVirtualKeyW(keys[k], MAPVK_VK_TO_VSC));
        in[k].ki.dwFlags = k >= 2 ? KEYEVENTF_KEYUP : 0;
    }
    SendInput(4, in, sizeof(INPUT));
}

}  // namespace

bool Session::Open() { return Start(app_, mw_); }

void Session::Type(const std::wstring& text) {
    for (wchar_t ch : text) {
        const SHORT vk = VkKeyScanW(ch);
        // VkKeyScanW gives the virtual key in the low byte and Shift as bit 0x100: on a US layout
        // "A" gives 0x141, key 0x41 with Shift.
        Key(static_cast<WORD>(vk & 0xFF), (vk & 0x100) != 0);
    }
}

bool Session::Setup(const std::wstring& maxEl, const std::wstring& count, POINT writePoint) {
    // Rows may already be there from an earlier set-up, so success is measured as growth over this
    // count.
    const int before = ListCount(mw_.registerList);
    if (!ok(FocusByTab(mw_.form, mw_.maxExposureEdit), "focus does not reach the maximum field")) return false;
    Type(maxEl);
    if (!ok(FocusByTab(mw_.form, mw_.partsEdit), "focus does not reach the parts field")) return false;
    Type(count);
    if (!ok(WaitUntil([&] { return Text(mw_.maxExposureEdit) == maxEl && Text(mw_.partsEdit) == count; }),
            "typed inputs not shown"))
        return false;
    if (!ok(FocusByTab(mw_.form, mw_.setup), "focus does not reach 設定")) return false;
    // The pointer has to be in place before ENTER, because the set-up takes its position as the
    // Write point. For 990,20 the label then reads "X:990,Y:20".
    SetCursorPos(writePoint.x, writePoint.y);
    Key(VK_RETURN);
    const std::wstring label = L"X:" + std::to_wstring(writePoint.x) + L",Y:" + std::to_wstring(writePoint.y);
    return ok(
        WaitUntil([&] { return Text(mw_.writePointLabel) == label && ListCount(mw_.registerList) > before; }, 10000),
        "set-up did not take the Write point or add rows (the write-point label \"%s\")",
        Utf8(Text(mw_.writePointLabel)).c_str());
}

bool Session::StartSweep(Shots shots, const std::wstring& maxEl, const std::wstring& count, POINT writePoint) {
    if (shots == Shots::Single) MenuSingleShot(mw_.form);
    if (shots == Shots::Burst) MenuBurst(mw_.form);
    // The value the probe reports for the chosen mode. It is awaited before Setup, so that the
    // set-up does not run under the previous mode.
    const LRESULT mode = shots == Shots::Single ? 10 : shots == Shots::Burst ? 1 : 0;
    if (shots != Shots::None && !ok(WaitUntil([&] { return Probe(veltrane::probe::kShotMode) == mode; }), "shot mode not chosen"))
        return false;
    if (!Setup(maxEl, count, writePoint)) return false;
    PressStart();
    return true;
}

bool Session::Clear() {
    if (!ok(FocusByTab(mw_.form, mw_.clear), "focus does not reach Clear")) return false;
    Key(VK_RETURN);
    return ok(WaitUntil([&] { return ListCount(mw_.registerList) == 0 && ListCount(mw_.valueList) == 0; }),
              "Clear left rows");
}

ULONGLONG Session::PressStart() {
    ok(FocusByTab(mw_.form, mw_.start), "focus does not reach Start");
    // Taken before the key goes out, so that times measured from it include the program's reaction
    // to the key.
    const ULONGLONG at = GetTickCount64();
    Key(VK_RETURN);
    return at;
}

HWND Session::OpenCharacterise() {
    namespace texts = veltrane::texts;
    // SendInput reaches whichever window has the keyboard, so the form has to be in front first.
    BringToForeground(mw_.form);
    CtrlKey('K');
    HWND dialog = nullptr;
    const std::wstring title = Wide(texts::Say(texts::Txt::CharacteriseTitle));
    ok(WaitUntil([&] { return (dialog = app_.FindTop(nullptr, title.c_str(), true)) != nullptr; }), "Ctrl+K opened no dialog");
    return dialog;
}

bool Session::StartCharacterise(const wchar_t* points, ULONGLONG* entered) {
    const HWND dialog = OpenCharacterise();
    if (!dialog) return false;
    if (points) {
        // The points are the dialog's topmost field.
        HWND first = nullptr;
        for (HWND c : Children(dialog))
            if (ClassOf(c) == L"Edit" && (!first || WindowRect(c).top < WindowRect(first).top)) first = c;
        if (!ok(first && SetText(first, points), "the points field not set")) return false;
    }
    BringToForeground(dialog);
    if (entered) *entered = GetTickCount64();
    Key(VK_RETURN);
    // Both conditions count: a hidden dialog alone could also mean that it was cancelled.
    return ok(WaitUntil([&] { return !IsWindowVisible(dialog) && Probe(veltrane::probe::kRunning) == 1; }), "ENTER did not start");
}

bool Session::Responsive() const {
    DWORD_PTR r = 0;
    // WM_NULL has no effect, so a reply within 200 ms shows just that the window's thread is
    // handling messages.
    return SendMessageTimeoutW(mw_.form, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, 200, &r) != 0;
}

// Waits in two stages, because before the start the probe reads 0 just as it does after the end.
// The beginning has its own 15 s, and `timeoutMs` counts from there. A message box satisfies both
// stages, so true can also mean that the run stopped with a message; callers look at Box() to
// tell.
bool Session::WaitRunEnd(DWORD timeoutMs, const std::function<void()>& between) {
    // The window keeps answering during a run; the probe says whether one goes on. An error box
    // may come up before the first look.
    const bool began = WaitUntil(
        [&] {
            if (between) between();
            return Box() || Probe(veltrane::probe::kRunning) == 1;
        },
        15000);
    if (!ok(began, "the run did not begin")) return false;
    return ok(WaitUntil(
                  [&] {
                      if (between) between();
                      return Box() || Probe(veltrane::probe::kRunning) == 0;
                  },
                  timeoutMs),
              "the run did not end within %lu ms", timeoutMs);
}

}  // namespace bench
