#pragma once
// RAII for platform handles, in the shape of WIL's unique_any: a policy names the handle type,
// its invalid value and how it is closed, so handles whose "none" is not null (find handles,
// file handles: INVALID_HANDLE_VALUE) fit as well as those that are. Move-only.
#include <utility>

namespace veltrane::winui {

// Policy: type pointer; static pointer Invalid(); static void Close(pointer).
template <class Policy>
class UniqueAny {
public:
    using pointer = typename Policy::pointer;

    UniqueAny() = default;
    explicit UniqueAny(pointer v) : v_(v) {}
    ~UniqueAny() { reset(); }
    UniqueAny(UniqueAny&& o) noexcept : v_(std::exchange(o.v_, Policy::Invalid())) {}
    UniqueAny& operator=(UniqueAny&& o) noexcept {
        if (this != &o) reset(std::exchange(o.v_, Policy::Invalid()));
        return *this;
    }
    UniqueAny(const UniqueAny&) = delete;
    UniqueAny& operator=(const UniqueAny&) = delete;

    pointer get() const { return v_; }
    explicit operator bool() const { return v_ != Policy::Invalid(); }
    pointer release() { return std::exchange(v_, Policy::Invalid()); }
    void reset(pointer v = Policy::Invalid()) {
        if (v_ != Policy::Invalid()) Policy::Close(v_);
        v_ = v;
    }
    pointer* put() {
        reset();
        return &v_;
    }

private:
    pointer v_ = Policy::Invalid();
};

// A policy from a close function and an invalid value known at compile time.
template <class T, auto CloseFn, auto InvalidFn>
struct HandlePolicy {
    using pointer = T;
    static T Invalid() { return InvalidFn(); }
    static void Close(T v) { CloseFn(v); }
};

}  // namespace veltrane::winui
