#pragma once
// An image area (Static, SS_BITMAP) that takes the size of the picture it is given, keeping
// its top-left corner; an empty area of its design size before the first picture.
#include <cstdint>

#include "winui/Control.h"
#include "winui/DibSection.h"
#include "winui/Handles.h"

namespace veltrane::winui {

class ImageBox final : public Control {
public:
    ImageBox(Form& form, Control* parent, DesignRect rect);
    // bits: height rows from the top, each width pixels of blue, green, red, padded to 4 bytes.
    // A picture of zero width or height shows nothing and leaves the size as it is.
    void SetPicture(std::int32_t width, std::int32_t height, const std::uint8_t* bits);
    // Shows a picture that was written in place; an empty one shows nothing, as above.
    void SetPicture(DibSection picture);

protected:
    void Layout() override;

private:
    DibSection picture_;
    SIZE pictureSize_{};
};

}  // namespace veltrane::winui
