#include "desktop/ImageBoxCanvas.h"

namespace veltrane {

void ImageBoxCanvas::Begin(std::int32_t width, std::int32_t height) {
    // No pixels: nothing is made, and showing it shows nothing.
    if (width > 0 && height > 0) picture_ = winui::DibSection(width, height);
}

}  // namespace veltrane
