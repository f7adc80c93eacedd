#include "app/win/Unit1.h"

#include <cstdlib>

#include "app/SweepState.h"
#include "app/win/Unit3.h"
#include "app/win/resource.h"
#include "capture/win/CaptureRunner.h"
#include "capture/win/DesktopImageIntake.h"
#include "planning/SetupCommand.h"
#include "planning/win/Unit2.h"
#include "winui/Application.h"
#include "winui/Menu.h"
#include "winui/Strings.h"

namespace veltrane {

TForm1* Form1 = nullptr;

namespace {

using winui::FontKind;

constexpr const char* kStartupMessage = "請先設定拍攝次數";

// The set-up command's view of this window and of the platform.
class WindowSetupPorts final : public SetupPorts {
public:
    explicit WindowSetupPorts(TForm1& form) : form_(form) {}
    std::string Edit1Text() override { return form_.Edit1.Text(); }
    std::string Edit2Text() override { return form_.Edit2.Text(); }
    ScreenPoint CursorPos() override {
        POINT p{};
        ::GetCursorPos(&p);  // result not examined: the point stays (0, 0) if it fails
        return {p.x, p.y};
    }
    void SetLabel1(const std::string& text) override { form_.Label1.SetText(text); }
    void ShowPlainMessage(const std::string& text) override { winui::ShowPlainMessage(text); }
    [[noreturn]] void ExitProcess(int status) override { std::exit(status); }

private:
    TForm1& form_;
};

}  // namespace

TForm1::TForm1()
    : Form(L"Veltrane", {539, 351, 650, 413}, CloseAction::Quit),
      ListBox1(*this, nullptr, {8, 8, 57, 65}, FontKind::Regular),
      ListBox2(*this, nullptr, {64, 8, 41, 57}, FontKind::Regular),
      GroupBox1(*this, nullptr, "建立資料", {8, 0, 105, 161}, FontKind::Bold),
      Label2(*this, &GroupBox1, "Max E.L", 8, 24, FontKind::Bold),
      Edit1(*this, &GroupBox1, {8, 40, 73, 21}, FontKind::Bold, "Edit1"),
      Label3(*this, &GroupBox1, "等份.", 8, 72, FontKind::Bold),
      Edit2(*this, &GroupBox1, {8, 88, 73, 21}, FontKind::Bold, "Edit2"),
      Label4(*this, &GroupBox1, "\"Write\"座標.", 8, 120, FontKind::Bold),
      Label1(*this, &GroupBox1, "Label1", 16, 136, FontKind::Bold),
      GroupBox2(*this, nullptr, "處理資料", {120, 0, 113, 161}, FontKind::Bold),
      BitBtn2(*this, &GroupBox2, "設定", {16, 24, 81, 33}, FontKind::Bold, IDB_SETUP),
      BitBtn1(*this, &GroupBox2, "Start", {16, 72, 81, 33}, FontKind::Bold, IDB_START),
      BitBtn3(*this, &GroupBox2, "Clear", {16, 120, 81, 33}, FontKind::Bold, IDB_CLEAR),
      Image1(*this, nullptr, {256, 8, 321, 281}),
      Label5(*this, nullptr, "Label5", 64, 208, FontKind::Regular),
      writeList_(ListBox1, ListBox2) {
    BuildMenu();
    SetTabOrder({&ListBox1, &ListBox2, &Edit1, &Edit2, &BitBtn2, &BitBtn1, &BitBtn3});
    OnClick(BitBtn1, [this] { BitBtn1Click(); });
    OnClick(BitBtn2, [this] { BitBtn2Click(); });
    OnClick(BitBtn3, [this] { BitBtn3Click(); });
    // Test drivers read the menu's state and the sweep values through this message, only when
    // asked for in the environment (another process cannot read our menu).
    if (const char* probe = std::getenv("VELTRANE_TEST_PROBE"); probe && std::string(probe) == "1")
        probeMessage_ = ::RegisterWindowMessageW(L"Veltrane.TestProbe");

    Label1.SetText("");
    Edit1.SetText("");
    Edit2.SetText("");
    winui::ShowPlainMessage(kStartupMessage);
}

void TForm1::Attach(TForm2& detail, TForm3& help) {
    detail_ = &detail;
    help_ = &help;
}

void TForm1::BuildMenu() {
    winui::Menu shots = winui::Menu::Popup();
    shots.AddItem(N4Id, "單拍");
    shots.AddItem(N5Id, "連拍兩次");
    winui::Menu settings = winui::Menu::Popup();
    settings.AddSubmenu(std::move(shots), "拍攝次數");
    winui::Menu bar = winui::Menu::Bar();
    bar.AddSubmenu(std::move(settings), "設定");
    bar.AddItem(Detal1Id, "E.L_Detail");
    bar.AddItem(Help1Id, "Help");
    SetMenuBar(std::move(bar));
    OnMenu(N4Id, [this] { N4Click(); });
    OnMenu(N5Id, [this] { N5Click(); });
    OnMenu(Detal1Id, [this] { Detal1Click(); });
    OnMenu(Help1Id, [this] { Help1Click(); });
}

void TForm1::BitBtn1Click() { RunCaptureOnDesktop(writeList_, *this); }

void TForm1::BitBtn2Click() {
    WindowSetupPorts ports(*this);
    RunSetupCommand(Sweep(), writeList_, ports);
}

void TForm1::N4Click() {
    Sweep().ShotMode = 10;
    MenuBar().SetChecked(N4Id, true);
    MenuBar().SetChecked(N5Id, false);
}

void TForm1::N5Click() {
    Sweep().ShotMode = 1;
    MenuBar().SetChecked(N5Id, true);
    MenuBar().SetChecked(N4Id, false);
}

void TForm1::Help1Click() {
    if (help_) help_->Show();
}

void TForm1::Detal1Click() {
    if (detail_) detail_->Show();
}

void TForm1::BitBtn3Click() {
    ListBox1.Clear();
    ListBox2.Clear();
    if (detail_) detail_->ListBox1.Clear();
}

void TForm1::ShowPicture(const Bitmap24& picture) {
    if (picture.Empty() || picture.pixels.size() < picture.Stride() * static_cast<std::size_t>(picture.height))
        Image1.SetPicture(0, 0, nullptr);
    else
        Image1.SetPicture(picture.width, picture.height, picture.pixels.data());
}

void TForm1::SetMeanText(const std::string& text) { Label5.SetText(text); }

std::string TForm1::DecimalSeparator() { return UserDecimalSeparator(); }

LRESULT TForm1::AnswerProbe(WPARAM query) {
    const SweepState& s = Sweep();
    switch (query) {
    case 0: return s.ShotMode;
    case 1: return MenuBar().Checked(N4Id) ? 1 : 0;
    case 2: return MenuBar().Checked(N5Id) ? 1 : 0;
    case 3: return s.DivisionCount;
    case 4: return s.WritePoint.x;
    case 5: return s.WritePoint.y;
    case 6: return s.EditCount;
    case 17: return s.CapturePoint.x;
    case 18: return s.CapturePoint.y;
    default:
        if (query >= 7 && query < 7 + SweepState::kEditSlots)
            return static_cast<LRESULT>(s.EditHandles[static_cast<std::size_t>(query - 7)]);
        return -1;
    }
}

LRESULT TForm1::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    if (probeMessage_ && msg == probeMessage_) return AnswerProbe(wp);
    return Form::HandleMessage(msg, wp, lp);
}

}  // namespace veltrane
