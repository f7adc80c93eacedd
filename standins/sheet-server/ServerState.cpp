#include "standins/sheet-server/ServerState.h"

#include <cstdio>

#include "standins/common/Standin.h"

namespace veltrane::standins {

namespace {

LineLog& Log() {
    static LineLog log;
    return log;
}

long g_objects = 0;
long g_locks = 0;
bool g_everCreated = false;
void (*g_withdraw)() = nullptr;

void QuitWhenUnused() {
    // Everything runs on the one apartment thread, so plain counters do.
    if (g_objects != 0 || g_locks != 0) return;
    if (g_withdraw) g_withdraw();
    ::PostQuitMessage(0);
}

}  // namespace

void OpenCallLog(const std::wstring& path) { Log() = LineLog(path); }

namespace {
std::wstring& DumpPathStore() {
    static std::wstring path;
    return path;
}
}  // namespace

void SetDumpPath(const std::wstring& path) { DumpPathStore() = path; }
const std::wstring& DumpPath() { return DumpPathStore(); }

void LogCall(const CallRecord& r) noexcept try {
    Log().Write(std::to_string(NowMs()) + "\t" + std::to_string(::GetCurrentProcessId()) + "\t" + FieldText(r.object) +
                "\t" + FieldText(r.call) + "\t" + FieldText(r.member) + "\t" + r.lcid + "\t" + r.flags + "\t" +
                FieldText(r.args) + "\t" + r.named + "\t" + r.result);
} catch (...) {
}

std::string HresultText(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

void SetWithdrawClass(void (*withdraw)()) { g_withdraw = withdraw; }

void ObjectCreated() {
    ++g_objects;
    g_everCreated = true;
}

void ObjectDestroyed() {
    --g_objects;
    QuitWhenUnused();
}

void LockServer(bool lock) {
    if (lock) {
        ++g_locks;
    } else if (g_locks > 0) {
        --g_locks;
        QuitWhenUnused();
    }
}

bool AnyObjectEverCreated() { return g_everCreated; }

}  // namespace veltrane::standins
