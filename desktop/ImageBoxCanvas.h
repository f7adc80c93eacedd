#pragma once
// The capture decoded straight into a new DIB section of the image area, swapped in only when
// shown, so a load that fails leaves the old picture on screen.
#include "capture/BoundIntake.h"
#include "winui/DibSection.h"
#include "winui/ImageBox.h"

namespace veltrane {

class ImageBoxCanvas final : public PictureCanvas {
public:
    explicit ImageBoxCanvas(winui::ImageBox& box) : box_(box) {}
    void Begin(std::int32_t width, std::int32_t height) override;
    std::uint8_t* Row(std::int32_t k) override { return picture_.Row(k); }
    void RowDone(std::int32_t) override {}
    void Show() override { box_.SetPicture(std::move(picture_)); }

private:
    winui::ImageBox& box_;
    winui::DibSection picture_;
};

}  // namespace veltrane
