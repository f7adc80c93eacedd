#pragma once
// Static text in a fixed rectangle, wrapped at word boundaries: notes under a table.
#include "winui/Control.h"

namespace veltrane::winui {

class TextBlock final : public Control {
public:
    TextBlock(Form& form, Control* parent, DesignRect rect, FontKind font);
};

}  // namespace veltrane::winui
