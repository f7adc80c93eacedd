#pragma once
// The system's text for a failure, and platform failures as typed exceptions carrying it.
#include <windows.h>

#include <string>

namespace veltrane::winui {

// The system's text for a Win32 error code or an HRESULT, in the default language, with
// trailing blanks and line breaks removed; empty when the system has none.
std::string SystemMessage(DWORD code);

// The system's reason for a Win32 error code, to stand inside a sentence of ours: the system's
// text without trailing full stops, or "system error N" when the system has none.
std::string SystemReason(DWORD code);

// The automation error's text: the system's text without trailing full stops, or
// "OLE error XXXXXXXX" (eight upper-case hexadecimal digits) when the system has none.
std::string OleErrorMessage(HRESULT hr);

// Throws rtl::EOSError for GetLastError(), naming the call that failed when the system has no text.
[[noreturn]] void ThrowLastError(const char* call);

// Throws rtl::EOleSysError with OleErrorMessage(hr).
[[noreturn]] void ThrowOleError(HRESULT hr);

inline void CheckHResult(HRESULT hr) {
    if (FAILED(hr)) ThrowOleError(hr);
}

}  // namespace veltrane::winui
