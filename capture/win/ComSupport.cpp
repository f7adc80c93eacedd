#include "capture/win/ComSupport.h"

#include <cstdio>

namespace veltrane::com {

std::string ToUtf8(const wchar_t* text, int length) {
    if (!text) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
    if (length < 0 && !out.empty()) out.pop_back();  // the terminator
    return out;
}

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
    if (!text.empty()) return ToUtf8(text.c_str(), static_cast<int>(text.size()));
    char fallback[32];
    std::snprintf(fallback, sizeof fallback, "OLE error %.8lX", static_cast<unsigned long>(static_cast<DWORD>(hr)));
    return fallback;
}

void ThrowOleError(HRESULT hr) { throw rtl::EOleSysError(OleErrorMessage(hr), static_cast<std::int32_t>(hr)); }

}  // namespace veltrane::com
