#include "app/BenchWindow.h"

#include <string>

#include "desktop/SettingsFile.h"
#include "texts/Catalogue.h"
#include "winui/Strings.h"

namespace veltrane {

namespace {

using texts::Say;
using texts::Txt;
using winui::FontKind;

constexpr int kButtonsTop = 8 + BenchFields::kHeight + 30;

}  // namespace

BenchWindow::BenchWindow()
    : Form(winui::Widen(Say(Txt::BenchTitle)), {420, 300, 362, kButtonsTop + 72}, CloseAction::Hide),
      bench(*this, 8, 4),
      problemLabel(*this, nullptr, "", 8, 8 + BenchFields::kHeight + 6, FontKind::Regular),
      saveButton(*this, nullptr, Say(Txt::Ok), {8, kButtonsTop, 89, 29}, FontKind::Bold),
      cancelButton(*this, nullptr, Say(Txt::Cancel), {265, kButtonsTop, 73, 29}, FontKind::Regular) {
    std::vector<winui::Control*> order = bench.TabStops();
    order.push_back(&saveButton);
    order.push_back(&cancelButton);
    SetTabOrder(std::move(order));
    SetDefaultButton(saveButton);
    OnClick(saveButton, [this] { OnSave(); });
    OnClick(cancelButton, [this] { OnCancel(); });
}

void BenchWindow::Open() {
    bench.Fill(LoadBenchSettings());
    problemLabel.SetText("");
    Show();
    ::SetFocus(bench.fields[0].Handle());
}

void BenchWindow::OnSave() {
    const auto facts = bench.Read();
    if (!facts) return;
    if (const std::string problem = SaveBenchSettings(*facts); !problem.empty()) {
        problemLabel.SetText(Say(Txt::NotSaved, {problem}));
        return;
    }
    problemLabel.SetText("");
    ::ShowWindow(Handle(), SW_HIDE);
}

void BenchWindow::OnCancel() { ::ShowWindow(Handle(), SW_HIDE); }

}  // namespace veltrane
