#pragma once
// The detail window "Detail": lists the exposure-line values of the main window's two inputs in
// decimal and hexadecimal. Shows only; changes no sweep value and not the write list.
#include "winui/BitBtn.h"
#include "winui/Edit.h"
#include "winui/Form.h"
#include "winui/ListBox.h"

namespace veltrane {

class TForm2 final : public winui::Form {
public:
    // maxEdit, countEdit: the main window's Edit1 and Edit2, read at each press.
    TForm2(const winui::Edit& maxEdit, const winui::Edit& countEdit);

    winui::ListBox ListBox1;
    winui::BitBtn BitBtn1;

    // "Exposure Line": appends four rows per value (decimal, blank, hexadecimal, rule).
    void BitBtn1Click();

private:
    const winui::Edit& maxEdit_;
    const winui::Edit& countEdit_;
};

extern TForm2* Form2;

}  // namespace veltrane
