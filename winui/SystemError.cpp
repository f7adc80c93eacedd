#include "winui/SystemError.h"

#include <cstdio>

#include "rtl/Errors.h"
#include "winui/Strings.h"

namespace veltrane::winui {

std::string SystemMessage(DWORD code) {
    wchar_t* buf = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                     reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::wstring text;
    if (n != 0 && buf) text.assign(buf, n);
    if (buf) ::LocalFree(buf);
    while (!text.empty() && text.back() < L'!') text.pop_back();
    return Narrow(text);
}

std::string SystemReason(DWORD code) {
    std::string text = SystemMessage(code);
    while (!text.empty() && text.back() == '.') text.pop_back();
    return text.empty() ? "system error " + std::to_string(code) : text;
}

std::string OleErrorMessage(HRESULT hr) {
    std::string text = SystemMessage(static_cast<DWORD>(hr));
    while (!text.empty() && (static_cast<unsigned char>(text.back()) < '!' || text.back() == '.')) text.pop_back();
    if (!text.empty()) return text;
    char fallback[32];
    std::snprintf(fallback, sizeof fallback, "OLE error %.8lX", static_cast<unsigned long>(static_cast<DWORD>(hr)));
    return fallback;
}

void ThrowLastError(const char* call) {
    const DWORD code = ::GetLastError();
    std::string text = SystemMessage(code);
    if (text.empty()) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "%s failed (error %lu)", call, static_cast<unsigned long>(code));
        text = buf;
    }
    throw rtl::EOSError(text, code);
}

void ThrowOleError(HRESULT hr) { throw rtl::EOleSysError(OleErrorMessage(hr), static_cast<std::int32_t>(hr)); }

}  // namespace veltrane::winui
