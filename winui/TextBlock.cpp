#include "winui/TextBlock.h"

namespace veltrane::winui {

TextBlock::TextBlock(Form& form, Control* parent, DesignRect rect, FontKind font)
    : Control(form, parent, L"Static", SS_LEFT | SS_NOPREFIX, 0, L"", rect, font) {}

}  // namespace veltrane::winui
