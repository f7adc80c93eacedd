#pragma once
// Small RAII for COM: interface pointers, VARIANT and BSTR, and the apartment of a thread. A
// failed HRESULT becomes rtl::EOleSysError with the system's text (winui/SystemError.h).
#include <windows.h>
#include <oleauto.h>

#include <string>
#include <utility>

#include "winui/SystemError.h"

namespace veltrane::com {

template <class T>
class Ptr {
public:
    Ptr() = default;
    ~Ptr() { reset(); }
    Ptr(const Ptr&) = delete;
    Ptr& operator=(const Ptr&) = delete;
    Ptr(Ptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Ptr& operator=(Ptr&& o) noexcept {
        if (this != &o) {
            reset();
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset() {
        if (p_) std::exchange(p_, nullptr)->Release();
    }
    T** put() {
        reset();
        return &p_;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }

private:
    T* p_ = nullptr;
};

class Variant {
public:
    Variant() { VariantInit(&v_); }
    ~Variant() { VariantClear(&v_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    Variant(Variant&& o) noexcept {
        v_ = o.v_;
        VariantInit(&o.v_);
    }
    Variant& operator=(Variant&& o) noexcept {
        if (this != &o) {
            VariantClear(&v_);
            v_ = o.v_;
            VariantInit(&o.v_);
        }
        return *this;
    }
    static Variant Bool(bool b) {
        Variant r;
        r.v_.vt = VT_BOOL;
        r.v_.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
        return r;
    }
    static Variant Int(LONG i) {
        Variant r;
        r.v_.vt = VT_I4;
        r.v_.lVal = i;
        return r;
    }
    static Variant Double(double d) {
        Variant r;
        r.v_.vt = VT_R8;
        r.v_.dblVal = d;
        return r;
    }
    // A BSTR copy of `text`; out of memory throws the automation error.
    static Variant Text(const std::wstring& text) {
        Variant r;
        r.v_.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (!r.v_.bstrVal) winui::CheckHResult(E_OUTOFMEMORY);
        r.v_.vt = VT_BSTR;
        return r;
    }
    // A one-dimensional array of `n` empty variants, counting from 0.
    static Variant VariantVector(std::size_t n) {
        Variant r;
        r.v_.parray = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(n));
        if (!r.v_.parray) winui::CheckHResult(E_OUTOFMEMORY);
        r.v_.vt = VT_ARRAY | VT_VARIANT;
        return r;
    }
    // Takes over a reference the caller owns.
    static Variant Dispatch(IDispatch* d) {
        Variant r;
        r.v_.vt = VT_DISPATCH;
        r.v_.pdispVal = d;
        return r;
    }
    VARIANT* get() { return &v_; }
    const VARIANT* get() const { return &v_; }
    // The object held, or null when the value is not a (non-empty) object.
    IDispatch* dispatch() const { return v_.vt == VT_DISPATCH ? v_.pdispVal : nullptr; }

private:
    VARIANT v_;
};

// COM initialised apartment-threaded on this thread for the object's lifetime; a failure to
// initialise throws the automation error.
class Apartment {
public:
    Apartment() { winui::CheckHResult(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }
    ~Apartment() { CoUninitialize(); }
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;
};

}  // namespace veltrane::com
