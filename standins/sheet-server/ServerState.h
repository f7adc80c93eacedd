#pragma once
// Process-wide state of the spreadsheet stand-in: the call log and the count of what keeps
// the server alive (live objects and client locks). When both reach zero the server quits.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace veltrane::standins {

// {06237FD2-6564-4248-9198-FECAD3375DE5}: the stand-in's own class, never a real spreadsheet's.
inline constexpr CLSID kSheetServerClsid = {0x06237fd2, 0x6564, 0x4248, {0x91, 0x98, 0xfe, 0xca, 0xd3, 0x37, 0x5d, 0xe5}};
inline constexpr wchar_t kSheetServerClsidText[] = L"{06237FD2-6564-4248-9198-FECAD3375DE5}";
inline constexpr wchar_t kProgId[] = L"Excel.Application";
inline constexpr wchar_t kDefaultLogPath[] = L"C:\\veltrane-bench\\sheet-server.log";

// One log line: ms, pid, object, call, member, lcid, flags, args, named, result (tab-separated).
struct CallRecord {
    std::string object = "-";
    std::string call = "-";
    std::string member = "-";
    std::string lcid = "-";
    std::string flags = "-";
    std::string args = "-";
    std::string named = "-";
    std::string result = "-";
};

void OpenCallLog(const std::wstring& path);
// Where the cells of the sheet written last go after every put (empty: nowhere).
void SetDumpPath(const std::wstring& path);
const std::wstring& DumpPath();
// Never fails: the log is a witness only, and a call is answered whether or not it was logged.
void LogCall(const CallRecord& record) noexcept;
std::string HresultText(HRESULT hr);

// Counting what keeps the process running. When nothing does any more, the class object is
// withdrawn at once (so no new client is handed to a process on its way out) and the loop ends.
void SetWithdrawClass(void (*withdraw)());
void ObjectCreated();
void ObjectDestroyed();
void LockServer(bool lock);
bool AnyObjectEverCreated();

}  // namespace veltrane::standins
