#include "capture/win/ComSupport.h"

#include <cstdio>

#include "winui/Strings.h"

namespace veltrane::com {

std::string OleErrorMessage(HRESULT hr) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(hr), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                   reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text;
    if (n != 0 && buffer) text.assign(buffer, n);
    LocalFree(buffer);
    while (!text.empty() && (text.back() < L'!' || text.back() == L'.')) text.pop_back();
    if (!text.empty()) return winui::Narrow(text);
    char fallback[32];
    std::snprintf(fallback, sizeof fallback, "OLE error %.8lX", static_cast<unsigned long>(static_cast<DWORD>(hr)));
    return fallback;
}

void ThrowOleError(HRESULT hr) { throw rtl::EOleSysError(OleErrorMessage(hr), static_cast<std::int32_t>(hr)); }

}  // namespace veltrane::com
