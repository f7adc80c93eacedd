#include "app/ExposureDetailWindow.h"

#include <string>
#include <vector>

#include "planning/ExposureSteps.h"
#include "rtl/Errors.h"
#include "rtl/Text.h"
#include "texts/RunTexts.h"

namespace veltrane {

ExposureDetailWindow::ExposureDetailWindow(const winui::Edit& maxEdit, const winui::Edit& partsEdit)
    : Form(L"Detail", {389, 361, 196, 360}, CloseAction::Hide),
      valueList(*this, nullptr, {8, 48, 169, 265}, winui::FontKind::Regular),
      listButton(*this, nullptr, "Exposure Line", {40, 8, 105, 33}, winui::FontKind::Bold),
      maxEdit_(maxEdit),
      partsEdit_(partsEdit) {
    SetTabOrder({&valueList, &listButton});
    OnClick(listButton, [this] { OnListValues(); });
}

void ExposureDetailWindow::OnListValues() {
    const std::int32_t maxEl = rtl::StrToInt(maxEdit_.Text());
    const std::int32_t count = rtl::StrToInt(partsEdit_.Text());
    const ExposureSteps steps = [&] {
        try {
            return ExposureSteps(maxEl, count);
        } catch (const rtl::EPlanRangeError& e) {
            throw rtl::Exception(texts::PlanRangeText(e));  // the error box in the operator's language
        }
    }();
    std::vector<std::wstring> rows;
    rows.reserve(steps.size() * 4);
    steps.forEach([&](std::int32_t v) {
        rows.push_back(std::to_wstring(v));
        rows.emplace_back();
        const std::string hex = StepHexText(v);
        rows.emplace_back(hex.begin(), hex.end());  // ASCII only
        rows.emplace_back(L"------------");
    });
    valueList.AddMany(rows);
}

}  // namespace veltrane
