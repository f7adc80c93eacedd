#include "standins/sheet-server/Registration.h"

#include <windows.h>

#include <optional>

#include "standins/common/Standin.h"
#include "standins/sheet-server/ServerState.h"

namespace veltrane::standins {

namespace {

using winui::UniqueKey;

constexpr wchar_t kLogValue[] = L"VeltraneLogFile";
constexpr wchar_t kDumpValue[] = L"VeltraneDumpFile";
constexpr wchar_t kMaximisedValue[] = L"VeltraneMaximised";
const std::wstring kClasses = L"Software\\Classes\\";
const std::wstring kClsidKey = kClasses + L"CLSID\\" + kSheetServerClsidText;
const std::wstring kProgIdKey = kClasses + kProgId;

std::optional<std::wstring> ReadString(HKEY root, const std::wstring& key, const wchar_t* value) {
    wchar_t data[1024];
    DWORD size = sizeof data;
    if (::RegGetValueW(root, key.c_str(), value, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(data);
}

void WriteString(HKEY root, const std::wstring& key, const wchar_t* value, const std::wstring& data) {
    UniqueKey k;
    LONG rc = ::RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, k.put(), nullptr);
    if (rc == ERROR_SUCCESS)
        rc = ::RegSetValueExW(k.get(), value, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                              static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    if (rc != ERROR_SUCCESS) ThrowWin32("write registry key " + Narrow(key), static_cast<DWORD>(rc));
}

bool NameIsOurs(HKEY root) {
    const auto clsid = ReadString(root, kProgIdKey + L"\\CLSID", nullptr);
    return clsid && ::CompareStringOrdinal(clsid->c_str(), -1, kSheetServerClsidText, -1, TRUE) == CSTR_EQUAL;
}

void RegisterUnder(HKEY root, const std::wstring& exePath, const std::wstring& logPath, const std::wstring& dumpPath,
                   bool maximised) {
    if (ReadString(root, kProgIdKey + L"\\CLSID", nullptr) && !NameIsOurs(root))
        throw rtl::Exception("Excel.Application already belongs to another class; not replaced");
    WriteString(root, kProgIdKey, nullptr, L"Veltrane sheet stand-in");
    WriteString(root, kProgIdKey + L"\\CLSID", nullptr, kSheetServerClsidText);
    WriteString(root, kClsidKey, nullptr, L"Veltrane sheet stand-in");
    WriteString(root, kClsidKey, kLogValue, logPath);
    WriteString(root, kClsidKey, kDumpValue, dumpPath);  // empty: no dump
    WriteString(root, kClsidKey, kMaximisedValue, maximised ? L"1" : L"0");
    WriteString(root, kClsidKey + L"\\ProgID", nullptr, kProgId);
    WriteString(root, kClsidKey + L"\\LocalServer32", nullptr, L"\"" + exePath + L"\"");
}

void DeleteTree(HKEY root, const std::wstring& key) {
    const LONG rc = ::RegDeleteTreeW(root, key.c_str());
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
        ThrowWin32("delete registry key " + Narrow(key), static_cast<DWORD>(rc));
    // RegDeleteTree empties the key; the key itself goes with RegDeleteKey.
    const LONG rc2 = ::RegDeleteKeyW(root, key.c_str());
    if (rc2 != ERROR_SUCCESS && rc2 != ERROR_FILE_NOT_FOUND)
        ThrowWin32("delete registry key " + Narrow(key), static_cast<DWORD>(rc2));
}

}  // namespace

void RegisterServer(const std::wstring& exePath, const std::wstring& logPath, const std::wstring& dumpPath,
                    bool maximised) {
    try {
        RegisterUnder(HKEY_LOCAL_MACHINE, exePath, logPath, dumpPath, maximised);
    } catch (const rtl::EOSError& e) {
        if (e.code() != ERROR_ACCESS_DENIED) throw;
        RegisterUnder(HKEY_CURRENT_USER, exePath, logPath, dumpPath, maximised);
    }
}

void UnregisterServer() {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        if (NameIsOurs(root)) DeleteTree(root, kProgIdKey);
        DeleteTree(root, kClsidKey);
    }
}

std::wstring RegisteredLogPath() {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        if (auto path = ReadString(root, kClsidKey, kLogValue); path && !path->empty()) return *path;
    }
    return kDefaultLogPath;
}

bool RegisteredMaximised() {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        if (auto value = ReadString(root, kClsidKey, kMaximisedValue)) return *value == L"1";
    }
    return false;
}

std::wstring RegisteredDumpPath() {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        if (auto path = ReadString(root, kClsidKey, kDumpValue)) return *path;
    }
    return {};
}

}  // namespace veltrane::standins
