#pragma once
// Runs a clean-up when the scope ends, however it ends: for ad-hoc clean-up that is not a
// handle (a flag to lower, a listener to detach, a view to bring up to date). Handles use
// UniqueAny instead.
#include <utility>

namespace veltrane::rtl {

template <class F>
class [[nodiscard]] ScopeExit {
public:
    explicit ScopeExit(F f) : f_(std::move(f)) {}
    ~ScopeExit() { f_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    F f_;
};

}  // namespace veltrane::rtl
