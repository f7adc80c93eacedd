#pragma once
// UTF-8 (our narrow texts) to UTF-16 (the W APIs) and back.
#include <windows.h>

#include <string>
#include <string_view>

namespace veltrane::winui {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// The window text of any window, as UTF-8.
std::string WindowText(HWND hwnd);
std::wstring WindowTextW(HWND hwnd);

// The decimal separator of the user's locale settings, as UTF-8; "." where the locale gives none.
std::string UserDecimalSeparator();

}  // namespace veltrane::winui
