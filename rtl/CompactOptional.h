#pragma once
// Optional numbers that take no more room than the numbers themselves, for records held by the
// million (a sweep's steps): std::optional<double> doubles a double's size, and a triple that is
// rarely there need not take 24 bytes inline. Each reads and writes as std::optional does
// (has_value, bool, *, ->, value, value_or, reset, = nullopt) and converts to and from it.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

namespace veltrane::rtl {

// A double, or none: none is one quiet NaN with its own payload, which no arithmetic and no
// parsed number gives (a NaN that a computation gives is held as a value, as std::optional
// would hold it).
class OptionalDouble {
public:
    OptionalDouble() noexcept = default;
    OptionalDouble(std::nullopt_t) noexcept {}
    OptionalDouble(double v) noexcept : value_(v) {}
    OptionalDouble(const std::optional<double>& v) noexcept : value_(v ? *v : None()) {}

    bool has_value() const noexcept {
        std::uint64_t bits;
        std::memcpy(&bits, &value_, sizeof bits);
        return bits != kNoneBits;
    }
    explicit operator bool() const noexcept { return has_value(); }
    double& operator*() noexcept { return value_; }
    const double& operator*() const noexcept { return value_; }
    double value() const {
        if (!has_value()) throw std::bad_optional_access();
        return value_;
    }
    double value_or(double otherwise) const noexcept { return has_value() ? value_ : otherwise; }
    void reset() noexcept { value_ = None(); }
    operator std::optional<double>() const { return has_value() ? std::optional<double>(value_) : std::nullopt; }

    friend bool operator==(const OptionalDouble& x, const OptionalDouble& y) noexcept {
        return x.has_value() == y.has_value() && (!x.has_value() || x.value_ == y.value_);
    }

private:
    static constexpr std::uint64_t kNoneBits = 0x7FF8'0000'0000'A0C1u;
    static double None() noexcept {
        double d;
        std::memcpy(&d, &kNoneBits, sizeof d);
        return d;
    }
    double value_ = None();
};

// Three doubles (a colour channel each), or none: held apart, so none costs one pointer.
class OptionalTriple {
public:
    using Triple = std::array<double, 3>;

    OptionalTriple() noexcept = default;
    OptionalTriple(std::nullopt_t) noexcept {}
    OptionalTriple(const Triple& v) : p_(std::make_unique<Triple>(v)) {}
    OptionalTriple(const std::optional<Triple>& v) : p_(v ? std::make_unique<Triple>(*v) : nullptr) {}
    OptionalTriple(const OptionalTriple& o) : p_(o.p_ ? std::make_unique<Triple>(*o.p_) : nullptr) {}
    OptionalTriple(OptionalTriple&&) noexcept = default;
    OptionalTriple& operator=(const OptionalTriple& o) {
        if (this != &o) p_ = o.p_ ? std::make_unique<Triple>(*o.p_) : nullptr;
        return *this;
    }
    OptionalTriple& operator=(OptionalTriple&&) noexcept = default;
    ~OptionalTriple() = default;

    bool has_value() const noexcept { return p_ != nullptr; }
    explicit operator bool() const noexcept { return has_value(); }
    Triple& operator*() noexcept { return *p_; }
    const Triple& operator*() const noexcept { return *p_; }
    Triple* operator->() noexcept { return p_.get(); }
    const Triple* operator->() const noexcept { return p_.get(); }
    const Triple& value() const {
        if (!p_) throw std::bad_optional_access();
        return *p_;
    }
    void reset() noexcept { p_.reset(); }
    operator std::optional<Triple>() const { return p_ ? std::optional<Triple>(*p_) : std::nullopt; }

    friend bool operator==(const OptionalTriple& x, const OptionalTriple& y) noexcept {
        return x.has_value() == y.has_value() && (!x.has_value() || *x.p_ == *y.p_);
    }

private:
    std::unique_ptr<Triple> p_;
};

}  // namespace veltrane::rtl
