#pragma once
// Platform failures as typed exceptions carrying the system's own message.
#include <windows.h>

#include <string>

namespace veltrane::winui {

// The system's text for an error code (Win32 or HRESULT); empty when it has none.
std::string SystemMessage(DWORD code);

// Throws rtl::EOSError for GetLastError(), naming the call that failed when the system has no text.
[[noreturn]] void ThrowLastError(const char* call);

// Throws rtl::EOleSysError for a failed HRESULT.
void CheckHResult(HRESULT hr, const char* call);

}  // namespace veltrane::winui
