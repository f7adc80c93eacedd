#pragma once
// The "Characterise…" dialog: points in the sweep, the largest exposure line to try, dark
// frames, the frames of each stack for the non-uniformity; defaults that suit a bench never
// seen, so ENTER starts. Beside them the bench's facts (the "Bench" group), offered from
// settings.ini and kept there for the next run.
#include <functional>

#include "app/BenchFields.h"

#include "planning/Characterisation.h"
#include "winui/BitmapButton.h"
#include "winui/CheckBox.h"
#include "winui/Edit.h"
#include "winui/Form.h"
#include "winui/Label.h"

namespace veltrane {

class CharacteriseWindow final : public winui::Form {
public:
    // `start` runs the characterisation with the bench's facts once the dialog has closed.
    explicit CharacteriseWindow(std::function<void(const CharacteriseOptions&, const BenchFacts&)> start);

    // Shows the dialog with the focus on the points.
    void Open();

    winui::Label pointsCaption;
    winui::Edit pointsEdit;
    winui::Label largestCaption;
    winui::Edit largestEdit;
    winui::CheckBox darkCheck;
    winui::Label stackCaption;
    winui::Edit stackEdit;  // frames in each stack, 0: none
    winui::Label problemLabel;  // which field is not a whole number in its range
    winui::BitmapButton startButton;
    winui::BitmapButton cancelButton;
    BenchFields bench;  // to the right of the run's fields

    void OnStart();
    void OnCancel();

private:
    std::function<void(const CharacteriseOptions&, const BenchFacts&)> start_;
};

}  // namespace veltrane
