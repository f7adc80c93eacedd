#include "app/BenchFields.h"

#include <string>
#include <utility>

#include "texts/BenchTexts.h"
#include "texts/Catalogue.h"
#include "winui/Application.h"

namespace veltrane {

namespace {

using texts::Say;
using winui::FontKind;

constexpr int kRowHeight = 26;
constexpr int kFirstRow = 20;
constexpr int kFieldLeft = 184;

BenchFact FactAt(std::size_t i) { return BenchFactKeys()[i].fact; }

template <std::size_t... I>
std::array<winui::Label, kBenchFactCount> Captions(winui::Form& form, winui::GroupBox& group, std::index_sequence<I...>) {
    return {winui::Label(form, &group, Say(texts::BenchCaption(FactAt(I))), 8, kFirstRow + 4 + static_cast<int>(I) * kRowHeight,
                         FontKind::Regular)...};
}

template <std::size_t... I>
std::array<winui::Edit, kBenchFactCount> Fields(winui::Form& form, winui::GroupBox& group, std::index_sequence<I...>) {
    return {winui::Edit(form, &group, {kFieldLeft, kFirstRow + static_cast<int>(I) * kRowHeight, BenchFields::kWidth - kFieldLeft - 8, 21},
                        FontKind::Regular)...};
}

}  // namespace

BenchFields::BenchFields(winui::Form& form, int left, int top)
    : group(form, nullptr, Say(texts::Txt::BenchGroup), {left, top, kWidth, kHeight}, FontKind::Regular),
      captions(Captions(form, group, std::make_index_sequence<kBenchFactCount>{})),
      fields(Fields(form, group, std::make_index_sequence<kBenchFactCount>{})) {}

void BenchFields::Fill(const BenchFacts& facts) {
    for (std::size_t i = 0; i < kBenchFactCount; ++i) fields[i].SetText(BenchFactText(facts, FactAt(i)));
}

std::optional<BenchFacts> BenchFields::Read() {
    BenchFacts facts;
    for (std::size_t i = 0; i < kBenchFactCount; ++i) {
        const BenchFact fact = FactAt(i);
        const std::string text = fields[i].Text();
        if (const BenchProblem problem = CheckBenchFact(fact, text); problem != BenchProblem::None) {
            // Focused before the box too: the form gives the focus back to where it was when the
            // box took it, whenever its activation comes back.
            ::SetFocus(fields[i].Handle());
            ::SendMessageW(fields[i].Handle(), EM_SETSEL, 0, -1);
            winui::ShowPlainMessage(texts::BenchRefusedText(fact, text, problem));
            ::SetFocus(fields[i].Handle());
            return std::nullopt;
        }
        SetBenchFact(facts, fact, text, BenchFactKeys()[i].key);
    }
    return facts;
}

std::vector<winui::Control*> BenchFields::TabStops() {
    std::vector<winui::Control*> stops;
    for (winui::Edit& f : fields) stops.push_back(&f);
    return stops;
}

}  // namespace veltrane
