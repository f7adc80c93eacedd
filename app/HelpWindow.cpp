#include "app/HelpWindow.h"

#include <array>
#include <string>

#include "winui/Strings.h"

namespace veltrane {

namespace {
// Leading blanks line the continuation lines up under the step's text.
constexpr std::array<const char*, 13> kHelpLines = {
    "1.先設定拍攝次數。",
    "",
    "2.輸入E.L和幾等份。",
    "",
    "3.將游標移到 IIC Control Panel 的",
    "  Write按鍵後，用TAB鍵切換到",
    "  設定按鍵上按下ENTER。",
    "",
    "4.抓取Write按鍵之後，會顯示",
    "   Write按鍵座標。",
    "",
    "5.按Start按鍵，進行拍照。",
    "",
};
}  // namespace

HelpWindow::HelpWindow()
    : Form(L"Help", {834, 361, 194, 343}, CloseAction::Hide),
      stepsList(*this, nullptr, {0, 0, 185, 305}, winui::FontKind::Regular) {
    stepsList.SetItemHeight(13);
    for (const char* line : kHelpLines) stepsList.Add(line);
    SetTabOrder({&stepsList});
}

}  // namespace veltrane
