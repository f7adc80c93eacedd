#include "Session.h"

namespace bench {

using namespace uitest;

namespace {
constexpr WPARAM kRunningProbe = 19;  // 1 while a capture run goes on
}  // namespace

bool Session::Open() { return Start(app_, mw_); }

void Session::Type(const std::wstring& text) {
    for (wchar_t ch : text) {
        const SHORT vk = VkKeyScanW(ch);
        Key(static_cast<WORD>(vk & 0xFF), (vk & 0x100) != 0);
    }
}

bool Session::Setup(const std::wstring& maxEl, const std::wstring& count, POINT writePoint) {
    const int before = ListCount(mw_.list1);
    if (!ok(FocusByTab(mw_.form, mw_.edit1), "focus does not reach Edit1")) return false;
    Type(maxEl);
    if (!ok(FocusByTab(mw_.form, mw_.edit2), "focus does not reach Edit2")) return false;
    Type(count);
    if (!ok(WaitUntil([&] { return Text(mw_.edit1) == maxEl && Text(mw_.edit2) == count; }), "typed inputs not shown"))
        return false;
    if (!ok(FocusByTab(mw_.form, mw_.setup), "focus does not reach 設定")) return false;
    SetCursorPos(writePoint.x, writePoint.y);
    Key(VK_RETURN);
    const std::wstring label = L"X:" + std::to_wstring(writePoint.x) + L",Y:" + std::to_wstring(writePoint.y);
    return ok(WaitUntil([&] { return Text(mw_.label1) == label && ListCount(mw_.list1) > before; }, 10000),
              "set-up did not take the Write point or add rows (Label1 \"%s\")", Utf8(Text(mw_.label1)).c_str());
}

bool Session::Clear() {
    if (!ok(FocusByTab(mw_.form, mw_.clear), "focus does not reach Clear")) return false;
    Key(VK_RETURN);
    return ok(WaitUntil([&] { return ListCount(mw_.list1) == 0 && ListCount(mw_.list2) == 0; }), "Clear left rows");
}

ULONGLONG Session::PressStart() {
    ok(FocusByTab(mw_.form, mw_.start), "focus does not reach Start");
    const ULONGLONG at = GetTickCount64();
    Key(VK_RETURN);
    return at;
}

bool Session::Responsive() const {
    DWORD_PTR r = 0;
    return SendMessageTimeoutW(mw_.form, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, 200, &r) != 0;
}

bool Session::WaitRunEnd(DWORD timeoutMs, const std::function<void()>& between) {
    // The window keeps answering during a run; the probe says whether one goes on. An error box
    // may come up before the first look.
    const bool began = WaitUntil(
        [&] {
            if (between) between();
            return Box() || Probe(kRunningProbe) == 1;
        },
        15000);
    if (!ok(began, "the run did not begin")) return false;
    return ok(WaitUntil(
                  [&] {
                      if (between) between();
                      return Box() || Probe(kRunningProbe) == 0;
                  },
                  timeoutMs),
              "the run did not end within %lu ms", timeoutMs);
}

}  // namespace bench
