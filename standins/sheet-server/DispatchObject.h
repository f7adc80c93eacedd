#pragma once
// IDispatch by name for the stand-in's objects: a table of members, the argument and call-kind
// checks an automation server makes, and a log line for every call received. No type library.
#include <windows.h>
#include <oaidl.h>

#include <span>
#include <stdexcept>
#include <string>
#include <utility>

namespace veltrane::standins {

// An owning interface reference.
template <class T>
class ComRef {
public:
    ComRef() = default;
    explicit ComRef(T* adopt) : p_(adopt) {}  // takes over one reference
    ComRef(const ComRef& o) : p_(o.p_) { if (p_) p_->AddRef(); }
    ComRef(ComRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComRef& operator=(ComRef o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~ComRef() { if (p_) p_->Release(); }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset() { ComRef().swap(*this); }
    void swap(ComRef& o) noexcept { std::swap(p_, o.p_); }

private:
    T* p_ = nullptr;
};

template <class T, class... A>
ComRef<T> MakeObject(A&&... a) {
    return ComRef<T>(new T(std::forward<A>(a)...));  // starts with one reference
}

// A failure the spreadsheet reports as an exception (DISP_E_EXCEPTION with its own code and
// description in the EXCEPINFO), e.g. 0x800A03EC for a reference it cannot take.
class AutomationError : public std::runtime_error {
public:
    AutomationError(HRESULT scode, const std::string& description)
        : std::runtime_error(description), scode_(scode) {}
    HRESULT scode() const { return scode_; }

private:
    HRESULT scode_;
};

enum class MemberAccess { Get, GetPut, Method };
enum class CallKind { Get, Put, Method };

struct Member {
    const wchar_t* name;
    DISPID id;
    MemberAccess access;
    int requiredArgs;  // for a get or a method
    int maxArgs;
};

class DispatchObject : public IDispatch {
public:
    // members: the object's member table, for its whole life (a static table).
    DispatchObject(std::string label, std::span<const Member> members);
    DispatchObject(const DispatchObject&) = delete;
    DispatchObject& operator=(const DispatchObject&) = delete;
    virtual ~DispatchObject();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) noexcept override;
    ULONG STDMETHODCALLTYPE AddRef() noexcept override;
    ULONG STDMETHODCALLTYPE Release() noexcept override;
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) noexcept override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) noexcept override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                            DISPID* ids) noexcept override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) noexcept override;

    const std::string& Label() const { return label_; }
    // Cuts off every client of this object and of the objects it holds.
    virtual void Disconnect();

    // Helpers for members.
    static void ReturnObject(VARIANT* result, IDispatch* object);
    static void ReturnLong(VARIANT* result, long value);
    static void ReturnBool(VARIANT* result, bool value);
    static void ReturnString(VARIANT* result, const std::wstring& value);
    // Any integer-convertible argument (VT_I2, VT_I4, VT_R8 1.0, "1", by reference...).
    static HRESULT ArgToLong(VARIANT* arg, long& value);
    static HRESULT ArgToBool(VARIANT* arg, bool& value);
    static HRESULT ArgToText(VARIANT* arg, std::wstring& value);

protected:
    std::span<const Member> Members() const { return members_; }
    // args: the positional arguments, first first (for a put: the one new value).
    // badArg: set to the position of a faulty argument.
    virtual HRESULT InvokeMember(const Member& m, CallKind kind, std::span<VARIANT* const> args, VARIANT* result,
                                 int& badArg) = 0;


private:
    HRESULT CheckedInvoke(DISPID id, REFIID riid, WORD flags, DISPPARAMS* params, VARIANT* result, UINT* argErr,
                          std::string& memberName);
    static void FillException(EXCEPINFO* info, const AutomationError& e);
    const Member* Find(DISPID id) const;

    long refs_ = 1;
    std::string label_;
    std::span<const Member> members_;
};

std::string VariantText(const VARIANT& v);

// Cuts off every client of every live object of the process.
void DisconnectEverything();

}  // namespace veltrane::standins
