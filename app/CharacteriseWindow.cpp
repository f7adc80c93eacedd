#include "app/CharacteriseWindow.h"

#include <string>

#include "desktop/SettingsFile.h"
#include "rtl/Text.h"
#include "texts/Catalogue.h"
#include "winui/Application.h"
#include "winui/Strings.h"

namespace veltrane {

namespace {

using texts::Say;
using texts::Txt;
using winui::FontKind;

// The run's fields take the left 324 pixels; the "Bench" group stands to their right.
constexpr int kBenchLeft = 324;

}  // namespace

CharacteriseWindow::CharacteriseWindow(std::function<void(const CharacteriseOptions&, const BenchFacts&)> start)
    : Form(winui::Widen(Say(Txt::CharacteriseTitle)), {300, 300, kBenchLeft + BenchFields::kWidth + 24, BenchFields::kHeight + 50},
           CloseAction::Hide),
      pointsCaption(*this, nullptr, Say(Txt::CharacterisePoints), 8, 12, FontKind::Regular),
      pointsEdit(*this, nullptr, {224, 8, 89, 21}, FontKind::Regular, std::to_string(CharacteriseOptions{}.points)),
      largestCaption(*this, nullptr, Say(Txt::CharacteriseLargestLine), 8, 40, FontKind::Regular),
      largestEdit(*this, nullptr, {224, 36, 89, 21}, FontKind::Regular, std::to_string(CharacteriseOptions{}.maxLine)),
      darkCheck(*this, nullptr, Say(Txt::CharacteriseDarkFrames), {8, 64, 305, 21}, FontKind::Regular, CharacteriseOptions{}.darkFrames),
      problemLabel(*this, nullptr, "", 8, 92, FontKind::Regular),
      startButton(*this, nullptr, Say(Txt::CharacteriseStart), {8, 124, 89, 29}, FontKind::Bold),
      cancelButton(*this, nullptr, Say(Txt::Cancel), {240, 124, 73, 29}, FontKind::Regular),
      bench(*this, kBenchLeft, 4),
      start_(std::move(start)) {
    std::vector<winui::Control*> order{&pointsEdit, &largestEdit, &darkCheck};
    for (winui::Control* field : bench.TabStops()) order.push_back(field);
    order.insert(order.end(), {&startButton, &cancelButton});
    SetTabOrder(std::move(order));
    SetDefaultButton(startButton);
    OnClick(startButton, [this] { OnStart(); });
    OnClick(cancelButton, [this] { OnCancel(); });
}

void CharacteriseWindow::Open() {
    problemLabel.SetText("");
    bench.Fill(LoadBenchSettings());
    Show();
    ::SetFocus(pointsEdit.Handle());
    ::SendMessageW(pointsEdit.Handle(), EM_SETSEL, 0, -1);
}

void CharacteriseWindow::OnStart() {
    CharacteriseOptions options;
    struct Field {
        winui::Edit& edit;
        Txt caption;
        std::int32_t hi;
        std::int32_t& into;
    };
    for (const Field& f : {Field{pointsEdit, Txt::CharacterisePoints, kMaxCharacterisePoints, options.points},
                           Field{largestEdit, Txt::CharacteriseLargestLine, kMaxCharacteriseLine, options.maxLine}}) {
        const std::string text = f.edit.Text();
        const auto value = rtl::ParseWholeNumber(text, 1, f.hi);
        if (!value) {
            problemLabel.SetText(
                Say(Txt::CharacteriseNotWhole, {Say(f.caption), Say(Txt::QuotedText, {text}), "1", std::to_string(f.hi)}));
            ::SetFocus(f.edit.Handle());
            return;
        }
        f.into = static_cast<std::int32_t>(*value);
    }
    options.darkFrames = darkCheck.Checked();
    const auto facts = bench.Read();
    if (!facts) return;
    problemLabel.SetText("");
    // The run records the facts typed even when they cannot be kept for the next one.
    if (const std::string problem = SaveBenchSettings(*facts); !problem.empty())
        winui::ShowPlainMessage(Say(Txt::BenchNotSaved, {problem}));
    ::ShowWindow(Handle(), SW_HIDE);
    start_(options, *facts);
}

void CharacteriseWindow::OnCancel() { ::ShowWindow(Handle(), SW_HIDE); }

}  // namespace veltrane
