#include "capture/win/DesktopImageIntake.h"

#include <windows.h>

#include "capture/win/Win32CaptureFolder.h"
#include "winui/Strings.h"

namespace veltrane {

namespace {

class DesktopImageIntake final : public ImageIntakePort {
public:
    explicit DesktopImageIntake(IntakeView& view) : intake_(folder_, view) {}
    void RunImageIntake() override { intake_.RunImageIntake(); }

private:
    Win32CaptureFolder folder_;
    ImageIntake intake_;
};

}  // namespace

std::unique_ptr<ImageIntakePort> MakeDesktopImageIntake(IntakeView& view) {
    return std::make_unique<DesktopImageIntake>(view);
}

std::string UserDecimalSeparator() {
    wchar_t buf[8] = {};
    const int n = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, buf, 8);
    if (n <= 1) return ".";
    return winui::Narrow(std::wstring_view(buf, static_cast<std::size_t>(n - 1)));
}

}  // namespace veltrane
