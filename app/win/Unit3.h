#pragma once
// The help window "Help": the operating steps, thirteen fixed lines.
#include "winui/Form.h"
#include "winui/ListBox.h"

namespace veltrane {

class TForm3 final : public winui::Form {
public:
    TForm3();
    winui::ListBox ListBox1;
};

extern TForm3* Form3;

}  // namespace veltrane
