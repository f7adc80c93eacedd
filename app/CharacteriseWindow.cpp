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
      stackCaption(*this, nullptr, Say(Txt::CharacteriseStackFrames), 8, 96, FontKind::Regular),
      stackEdit(*this, nullptr, {224, 92, 89, 21}, FontKind::Regular, std::to_string(CharacteriseOptions{}.stackFrames)),
      problemLabel(*this, nullptr, "", 8, 120, FontKind::Regular),
      startButton(*this, nullptr, Say(Txt::CharacteriseStart), {8, 152, 89, 29}, FontKind::Bold),
      cancelButton(*this, nullptr, Say(Txt::Cancel), {240, 152, 73, 29}, FontKind::Regular),
      bench(*this, kBenchLeft, 4),
      start_(std::move(start)) {
    std::vector<winui::Control*> order{&pointsEdit, &largestEdit, &darkCheck, &stackEdit};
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
        std::int32_t lo, hi;
        std::int32_t& into;
    };
    for (const Field& f : {Field{pointsEdit, Txt::CharacterisePoints, 1, kMaxCharacterisePoints, options.points},
                           Field{largestEdit, Txt::CharacteriseLargestLine, 1, kMaxCharacteriseLine, options.maxLine},
                           Field{stackEdit, Txt::CharacteriseStackFrames, 0, kMaxCharacteriseStackFrames, options.stackFrames}}) {
        const std::string text = f.edit.Text();
        const auto value = rtl::ParseWholeNumber(text, f.lo, f.hi);
        if (!value) {
            problemLabel.SetText(Say(Txt::CharacteriseNotWhole,
                                     {Say(f.caption), Say(Txt::QuotedText, {text}), std::to_string(f.lo), std::to_string(f.hi)}));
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
