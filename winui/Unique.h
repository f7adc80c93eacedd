#pragma once
// RAII for platform handles, in the shape of WIL's unique_any: a value, a close function and
// an invalid value; move-only.
#include <utility>

namespace veltrane::winui {

template <class T, auto Close, T Invalid = T{}>
class Unique {
public:
    Unique() = default;
    explicit Unique(T v) : v_(v) {}
    ~Unique() { reset(); }
    Unique(Unique&& o) noexcept : v_(std::exchange(o.v_, Invalid)) {}
    Unique& operator=(Unique&& o) noexcept {
        if (this != &o) reset(std::exchange(o.v_, Invalid));
        return *this;
    }
    Unique(const Unique&) = delete;
    Unique& operator=(const Unique&) = delete;

    T get() const { return v_; }
    explicit operator bool() const { return v_ != Invalid; }
    T release() { return std::exchange(v_, Invalid); }
    void reset(T v = Invalid) {
        if (v_ != Invalid) Close(v_);
        v_ = v;
    }
    T* put() {
        reset();
        return &v_;
    }

private:
    T v_ = Invalid;
};

}  // namespace veltrane::winui
