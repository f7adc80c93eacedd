#include "winui/SystemError.h"

#include <cstdio>

#include "rtl/Errors.h"
#include "winui/Strings.h"

namespace veltrane::winui {

std::string SystemMessage(DWORD code) {
    wchar_t* buf = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::wstring text(buf ? buf : L"", n);
    if (buf) ::LocalFree(buf);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    return Narrow(text);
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

void CheckHResult(HRESULT hr, const char* call) {
    if (SUCCEEDED(hr)) return;
    std::string text = SystemMessage(static_cast<DWORD>(hr));
    if (text.empty()) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "%s failed (OLE error %.8lx)", call, static_cast<unsigned long>(hr));
        text = buf;
    }
    throw rtl::EOleSysError(text, static_cast<std::int32_t>(hr));
}

}  // namespace veltrane::winui
