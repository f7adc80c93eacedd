#pragma once
// The exposure detail window "Detail": lists the exposure-line values of the main window's two
// inputs in decimal and hexadecimal. Shows only; changes no sweep value and not the write list.
#include "winui/BitmapButton.h"
#include "winui/Edit.h"
#include "winui/Form.h"
#include "winui/ListBox.h"

namespace veltrane {

class ExposureDetailWindow final : public winui::Form {
public:
    // maxEdit, partsEdit: the main window's fields, read at each press.
    ExposureDetailWindow(const winui::Edit& maxEdit, const winui::Edit& partsEdit);

    winui::ListBox valueList;
    winui::BitmapButton listButton;  // "Exposure Line"

    // Appends four rows per value (decimal, blank, hexadecimal, rule).
    void OnListValues();

private:
    const winui::Edit& maxEdit_;
    const winui::Edit& partsEdit_;
};

}  // namespace veltrane
