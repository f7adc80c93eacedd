#pragma once
// The help window "Help": the operating steps, thirteen fixed lines.
#include "winui/Form.h"
#include "winui/ListBox.h"

namespace veltrane {

class HelpWindow final : public winui::Form {
public:
    HelpWindow();
    winui::ListBox stepsList;
};

}  // namespace veltrane
