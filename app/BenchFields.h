#pragma once
// The bench's eight facts as one "Bench" group of captioned fields, the same in every dialog
// that asks for them (設定 > Bench…, Characterise…): shown from settings.ini, read back checked.
#include <array>
#include <optional>
#include <vector>

#include "results/BenchFacts.h"
#include "winui/Edit.h"
#include "winui/Form.h"
#include "winui/GroupBox.h"
#include "winui/Label.h"

namespace veltrane {

class BenchFields {
public:
    // The group's size at 96 DPI.
    static constexpr int kWidth = 330;
    static constexpr int kHeight = 20 + static_cast<int>(kBenchFactCount) * 26 + 8;

    // The group at `left`, `top` of the form's client area.
    BenchFields(winui::Form& form, int left, int top);

    // Every field from the facts; an empty field for a fact not given.
    void Fill(const BenchFacts& facts);

    // The facts typed (an empty field is a fact not given). The first that cannot be is said in
    // a box naming its field, the focus goes to that field, and nothing is given.
    std::optional<BenchFacts> Read();

    // The fields in the record's order of the facts, for the form's tab order.
    std::vector<winui::Control*> TabStops();

    winui::GroupBox group;
    std::array<winui::Label, kBenchFactCount> captions;  // in the record's order of the facts
    std::array<winui::Edit, kBenchFactCount> fields;
};

}  // namespace veltrane
