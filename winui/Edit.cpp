#include "winui/Edit.h"

#include "winui/Strings.h"

namespace veltrane::winui {

Edit::Edit(Form& form, Control* parent, DesignRect rect, FontKind font, const std::string& text)
    : Control(form, parent, L"Edit", WS_TABSTOP | ES_AUTOHSCROLL | ES_LEFT, WS_EX_CLIENTEDGE, Widen(text), rect, font) {}

}  // namespace veltrane::winui
