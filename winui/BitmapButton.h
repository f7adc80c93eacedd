#pragma once
// A push button (Button, owner-drawn) showing an optional 24-bit picture left of its caption.
// The window text is the caption.
#include "winui/Control.h"
#include "winui/Handles.h"

namespace veltrane::winui {

class BitmapButton final : public Control {
public:
    // glyphResource 0: no picture. The picture's bottom-left pixel colour is drawn as button face.
    BitmapButton(Form& form, Control* parent, const std::string& caption, DesignRect rect, FontKind font, int glyphResource = 0);

protected:
    bool DrawItem(const DRAWITEMSTRUCT& dis) override;

private:
    UniqueBitmap glyph_;
    SIZE glyphSize_{};
};

}  // namespace veltrane::winui
