#include "planning/win/Unit2.h"

#include <string>
#include <vector>

#include "planning/ExposureSteps.h"
#include "rtl/Text.h"

namespace veltrane {

TForm2* Form2 = nullptr;

TForm2::TForm2(const winui::Edit& maxEdit, const winui::Edit& countEdit)
    : Form(L"Detail", {389, 361, 196, 360}, CloseAction::Hide),
      ListBox1(*this, nullptr, {8, 48, 169, 265}, winui::FontKind::Regular),
      BitBtn1(*this, nullptr, "Exposure Line", {40, 8, 105, 33}, winui::FontKind::Bold),
      maxEdit_(maxEdit),
      countEdit_(countEdit) {
    SetTabOrder({&ListBox1, &BitBtn1});
    OnClick(BitBtn1, [this] { BitBtn1Click(); });
}

void TForm2::BitBtn1Click() {
    const std::int32_t maxEl = rtl::StrToInt(maxEdit_.Text());
    const std::int32_t count = rtl::StrToInt(countEdit_.Text());
    const ExposureSteps steps(maxEl, count);
    std::vector<std::wstring> rows;
    rows.reserve(steps.size() * 4);
    steps.forEach([&](std::int32_t v) {
        rows.push_back(std::to_wstring(v));
        rows.emplace_back();
        const std::string hex = StepHexText(v);
        rows.emplace_back(hex.begin(), hex.end());  // ASCII only
        rows.emplace_back(L"------------");
    });
    ListBox1.AddMany(rows);
}

}  // namespace veltrane
