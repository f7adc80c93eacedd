#include "app/TimingWindow.h"

#include <string>

#include "desktop/SettingsFile.h"
#include "rtl/Errors.h"
#include "texts/Catalogue.h"
#include "texts/RunTexts.h"
#include "winui/Strings.h"

namespace veltrane {

namespace {

using winui::FontKind;

using texts::Say;
using texts::Txt;

constexpr Txt kCaptions[TimingWindow::kWaits] = {
    Txt::TimingAfterText, Txt::TimingAfterWriteClick, Txt::TimingBeforeCapture, Txt::TimingBetweenBurstClicks,
    Txt::TimingAfterCapture,
};

constexpr int kRowHeight = 28;

}  // namespace

TimingWindow::TimingWindow()
    : Form(winui::Widen(Say(Txt::TimingTitle)), {420, 300, 330, 264}, CloseAction::Hide),
      captions{winui::Label(*this, nullptr, Say(kCaptions[0]), 8, 12 + 0 * kRowHeight, FontKind::Regular),
               winui::Label(*this, nullptr, Say(kCaptions[1]), 8, 12 + 1 * kRowHeight, FontKind::Regular),
               winui::Label(*this, nullptr, Say(kCaptions[2]), 8, 12 + 2 * kRowHeight, FontKind::Regular),
               winui::Label(*this, nullptr, Say(kCaptions[3]), 8, 12 + 3 * kRowHeight, FontKind::Regular),
               winui::Label(*this, nullptr, Say(kCaptions[4]), 8, 12 + 4 * kRowHeight, FontKind::Regular)},
      fields{winui::Edit(*this, nullptr, {224, 8 + 0 * kRowHeight, 81, 21}, FontKind::Regular),
             winui::Edit(*this, nullptr, {224, 8 + 1 * kRowHeight, 81, 21}, FontKind::Regular),
             winui::Edit(*this, nullptr, {224, 8 + 2 * kRowHeight, 81, 21}, FontKind::Regular),
             winui::Edit(*this, nullptr, {224, 8 + 3 * kRowHeight, 81, 21}, FontKind::Regular),
             winui::Edit(*this, nullptr, {224, 8 + 4 * kRowHeight, 81, 21}, FontKind::Regular)},
      problemLabel(*this, nullptr, "", 8, 12 + 5 * kRowHeight, FontKind::Regular),
      saveButton(*this, nullptr, Say(Txt::Ok), {8, 190, 89, 29}, FontKind::Bold),
      resetButton(*this, nullptr, Say(Txt::ResetToDefaults), {104, 190, 121, 29}, FontKind::Regular),
      cancelButton(*this, nullptr, Say(Txt::Cancel), {232, 190, 73, 29}, FontKind::Regular) {
    SetTabOrder({&fields[0], &fields[1], &fields[2], &fields[3], &fields[4], &saveButton, &resetButton, &cancelButton});
    OnClick(saveButton, [this] { OnSave(); });
    OnClick(resetButton, [this] { OnReset(); });
    OnClick(cancelButton, [this] { OnCancel(); });
}

void TimingWindow::Fill(const RunTimings& timings) {
    const auto keys = TimingKeys();
    for (std::size_t i = 0; i < kWaits; ++i) fields[i].SetText(std::to_string(timings.*(keys[i].field)));
}

void TimingWindow::Open() {
    const TimingSettings saved = LoadTimingSettings();
    Fill(saved.timings);
    problemLabel.SetText(texts::IgnoredTimingsText(saved.ignoredKeys));
    Show();
}

void TimingWindow::OnSave() {
    RunTimings timings;
    const auto keys = TimingKeys();
    for (std::size_t i = 0; i < kWaits; ++i) {
        const std::string text = fields[i].Text();
        const auto ms = ParseTimingMs(text);
        if (!ms) {
            problemLabel.SetText(Say(Txt::TimingNotWhole, {Say(kCaptions[i]), Say(Txt::QuotedText, {text})}));
            ::SetFocus(fields[i].Handle());
            return;
        }
        timings.*(keys[i].field) = *ms;
    }
    if (const std::string problem = SaveTimingSettings(timings); !problem.empty()) {
        problemLabel.SetText(Say(Txt::NotSaved, {problem}));
        return;
    }
    problemLabel.SetText("");
    ::ShowWindow(Handle(), SW_HIDE);
}

void TimingWindow::OnReset() {
    Fill(RunTimings{});
    problemLabel.SetText("");
}

void TimingWindow::OnCancel() { ::ShowWindow(Handle(), SW_HIDE); }

}  // namespace veltrane
