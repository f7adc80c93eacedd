#pragma once
// Registration under "Excel.Application" as a local server, in the registry's class tree.
#include <string>

namespace veltrane::standins {

// Writes ProgID -> CLSID, CLSID -> LocalServer32 "<exe>" and the log path. Machine-wide when
// allowed (the only class tree Wine reads), for the current user otherwise. Refuses to take
// the name over from another registered class.
void RegisterServer(const std::wstring& exePath, const std::wstring& logPath, const std::wstring& dumpPath,
                    bool maximised = false);
// The sheet windows open maximised when made visible (over the whole screen, as a real
// spreadsheet may).
bool RegisteredMaximised();
// Removes our keys; a name that now belongs to another class is left alone.
void UnregisterServer();
// The log path stored at registration, or the default.
std::wstring RegisteredLogPath();
// The file the cells are dumped to after every put; empty for none.
std::wstring RegisteredDumpPath();

}  // namespace veltrane::standins
