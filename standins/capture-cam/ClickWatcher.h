#pragma once
// Logs every mouse-button press on the desktop, wherever it lands and whoever made it, so a test
// can count the clicks of a whole sweep. A low-level mouse hook on a thread of its own: the hook
// only sees events while its thread pumps messages, and the window thread may be busy rendering.
#include <windows.h>

#include <string>

#include "standins/common/Standin.h"

namespace veltrane::standins {

class ClickWatcher {
public:
    // Watching has begun when the constructor returns; a hook that cannot be set raises EOSError.
    explicit ClickWatcher(const std::wstring& logPath);
    ~ClickWatcher();
    ClickWatcher(const ClickWatcher&) = delete;
    ClickWatcher& operator=(const ClickWatcher&) = delete;

private:
    static DWORD WINAPI Run(void* self);
    static LRESULT CALLBACK OnMouse(int code, WPARAM wp, LPARAM lp) noexcept;

    LineLog log_;
    UniqueHandle ready_;
    UniqueHandle thread_;
    DWORD threadId_ = 0;
    DWORD hookError_ = 0;
    static inline ClickWatcher* active_ = nullptr;  // the hook procedure has no context of its own
};

}  // namespace veltrane::standins
