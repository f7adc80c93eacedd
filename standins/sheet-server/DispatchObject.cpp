#include "standins/sheet-server/DispatchObject.h"

#include <oleauto.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "standins/common/Standin.h"
#include "standins/sheet-server/ServerState.h"

namespace veltrane::standins {

namespace {

std::string FlagsText(WORD flags) {
    std::string text;
    const std::pair<WORD, const char*> names[] = {{DISPATCH_METHOD, "METHOD"},
                                                  {DISPATCH_PROPERTYGET, "PROPERTYGET"},
                                                  {DISPATCH_PROPERTYPUT, "PROPERTYPUT"},
                                                  {DISPATCH_PROPERTYPUTREF, "PROPERTYPUTREF"}};
    WORD rest = flags;
    for (const auto& [bit, name] : names) {
        if (flags & bit) {
            if (!text.empty()) text += '|';
            text += name;
            rest = static_cast<WORD>(rest & ~bit);
        }
    }
    if (rest || text.empty()) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%X", flags);
        if (!text.empty()) text += '|';
        text += hex;
    }
    return text;
}

std::string LcidText(LCID lcid) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04lX", static_cast<unsigned long>(lcid));
    return text;
}

// The items joined with ';', or "-" for none.
template <class Item>
std::string ListText(UINT count, const Item& item) {
    if (count == 0) return "-";
    std::string text = item(0);
    for (UINT i = 1; i < count; ++i) text += ';' + item(i);
    return text;
}

std::string ArgsText(const DISPPARAMS* params) {
    if (!params || !params->rgvarg) return "-";
    // Listed as the caller passed them: rgvarg order (named first, positional last to first).
    return ListText(params->cArgs, [&](UINT i) { return VariantText(params->rgvarg[i]); });
}

std::string NamedText(const DISPPARAMS* params) {
    if (!params || !params->rgdispidNamedArgs) return "-";
    return ListText(params->cNamedArgs, [&](UINT i) { return std::to_string(params->rgdispidNamedArgs[i]); });
}

// The result code for the failure being handled while serving a call.
HRESULT CaughtResult() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// Logs one call; a line that cannot be formatted (out of memory) is lost, the client still
// gets its answer.
template <class MakeRecord>
void LogQuietly(const MakeRecord& make) noexcept {
    try {
        LogCall(make());
    } catch (...) {
    }
}

// Every live object, so that closing the last window can cut off what clients still hold.
std::vector<DispatchObject*>& LiveObjects() {
    static std::vector<DispatchObject*> objects;
    return objects;
}

bool IsMissing(const VARIANT* v) { return V_VT(v) == VT_ERROR && V_ERROR(v) == DISP_E_PARAMNOTFOUND; }

}  // namespace

namespace {

const char* TypeName(VARTYPE vt) {
    switch (vt) {
    case VT_VARIANT: return "VT_VARIANT";
    case VT_BSTR: return "VT_BSTR";
    case VT_R8: return "VT_R8";
    case VT_R4: return "VT_R4";
    case VT_I4: return "VT_I4";
    case VT_I2: return "VT_I2";
    case VT_BOOL: return "VT_BOOL";
    case VT_UI1: return "VT_UI1";
    case VT_DISPATCH: return "VT_DISPATCH";
    default: return nullptr;
    }
}

std::string NumberText(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

// One element of an array, compact: numbers bare, text quoted, anything else as VariantText.
std::string ElementText(const VARIANT& e) {
    switch (V_VT(&e)) {
    case VT_EMPTY: return "empty";
    case VT_I2: return std::to_string(V_I2(&e));
    case VT_I4: return std::to_string(V_I4(&e));
    case VT_R8: return NumberText(V_R8(&e));
    case VT_BSTR: return "\"" + Narrow(V_BSTR(&e) ? V_BSTR(&e) : L"") + "\"";
    default: return VariantText(e);
    }
}

// The elements of a 1-D array as [a,b], of a 2-D array row by row as [[a,b],[c,d]]; long
// arrays are cut with "...".
std::string ArrayText(SAFEARRAY* array) {
    constexpr long kShown = 64;
    if (!array) return "null";
    const UINT dims = ::SafeArrayGetDim(array);
    VARTYPE vt = VT_EMPTY;
    LONG lower[2] = {0, 0}, upper[2] = {-1, -1};
    if (dims < 1 || dims > 2 || FAILED(::SafeArrayGetVartype(array, &vt)) || !TypeName(vt) || vt == VT_DISPATCH)
        return "(" + std::to_string(dims) + " dimensions)";
    for (UINT d = 0; d < dims; ++d) {
        ::SafeArrayGetLBound(array, d + 1, &lower[d]);
        ::SafeArrayGetUBound(array, d + 1, &upper[d]);
    }
    const long rows = dims == 1 ? 1 : upper[0] - lower[0] + 1;
    const long columns = upper[dims - 1] - lower[dims - 1] + 1;
    long shown = 0;
    std::string text = dims == 2 ? "[" : "";
    for (long r = 0; r < rows && shown <= kShown; ++r) {
        if (r) text += ',';
        text += '[';
        for (long c = 0; c < columns; ++c) {
            if (c) text += ',';
            if (shown++ >= kShown) {
                text += "...";
                break;
            }
            LONG index[2];
            if (dims == 1) {
                index[0] = lower[0] + c;
            } else {
                index[0] = lower[0] + r;
                index[1] = lower[1] + c;
            }
            VARIANT e;
            ::VariantInit(&e);
            HRESULT hr;
            if (vt == VT_VARIANT) {
                hr = ::SafeArrayGetElement(array, index, &e);
            } else {
                V_VT(&e) = vt;
                hr = ::SafeArrayGetElement(array, index, static_cast<void*>(&V_R8(&e)));
                if (FAILED(hr)) V_VT(&e) = VT_EMPTY;
            }
            text += SUCCEEDED(hr) ? ElementText(e) : "?";
            ::VariantClear(&e);
        }
        text += ']';
    }
    if (dims == 2) text += "]";
    return text;
}

}  // namespace

std::string VariantText(const VARIANT& v) {
    const VARTYPE vt = V_VT(&v);
    if (vt & VT_ARRAY) {
        const VARTYPE element = vt & VT_TYPEMASK;
        const char* name = TypeName(element);
        std::string text = std::string((vt & VT_BYREF) ? "VT_BYREF|" : "") + "VT_ARRAY|" +
                           (name ? name : "VT_0x" + std::to_string(element)) + ":";
        SAFEARRAY* array = (vt & VT_BYREF) ? (V_ARRAYREF(&v) ? *V_ARRAYREF(&v) : nullptr) : V_ARRAY(&v);
        return text + ArrayText(array);
    }
    if (vt == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(&v)) return "VT_BYREF|" + VariantText(*V_VARIANTREF(&v));
    switch (vt) {
    case VT_EMPTY: return "VT_EMPTY";
    case VT_NULL: return "VT_NULL";
    case VT_BOOL: return "VT_BOOL:" + std::to_string(V_BOOL(&v));
    case VT_I2: return "VT_I2:" + std::to_string(V_I2(&v));
    case VT_I4: return "VT_I4:" + std::to_string(V_I4(&v));
    case VT_UI1: return "VT_UI1:" + std::to_string(V_UI1(&v));
    case VT_R8: return "VT_R8:" + std::to_string(V_R8(&v));
    case VT_BSTR: return "VT_BSTR:\"" + Narrow(V_BSTR(&v) ? V_BSTR(&v) : L"") + "\"";
    case VT_DISPATCH: return "VT_DISPATCH";
    case VT_UNKNOWN: return "VT_UNKNOWN";
    case VT_ERROR: return "VT_ERROR:" + HresultText(V_ERROR(&v));
    default: break;
    }
    char text[24];
    std::snprintf(text, sizeof text, "VT_0x%X", vt);
    return text;
}

DispatchObject::DispatchObject(std::string label, std::span<const Member> members)
    : label_(std::move(label)), members_(members) {
    LiveObjects().push_back(this);
    ObjectCreated();
    try {
        LogCall({.object = label_, .call = "Create"});
    } catch (...) {
        // Only the line is lost.
    }
}

DispatchObject::~DispatchObject() {
    try {
        LogCall({.object = label_, .call = "Destroy"});
    } catch (...) {
        // Only the line is lost.
    }
    auto& live = LiveObjects();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    ObjectDestroyed();
}

HRESULT DispatchObject::QueryInterface(REFIID riid, void** out) noexcept {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG DispatchObject::AddRef() noexcept { return static_cast<ULONG>(::InterlockedIncrement(&refs_)); }

ULONG DispatchObject::Release() noexcept {
    const long left = ::InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

HRESULT DispatchObject::GetTypeInfoCount(UINT* count) noexcept {
    if (!count) return E_POINTER;
    *count = 0;  // late binding only
    return S_OK;
}

HRESULT DispatchObject::GetTypeInfo(UINT, LCID, ITypeInfo** info) noexcept {
    if (!info) return E_POINTER;
    *info = nullptr;
    return DISP_E_BADINDEX;
}

HRESULT DispatchObject::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) noexcept {
    HRESULT hr = S_OK;
    std::string asked = "-";
    try {
        if (riid != IID_NULL) {
            hr = DISP_E_UNKNOWNINTERFACE;
        } else if (!names || !ids || count == 0) {
            hr = E_INVALIDARG;
        } else {
            asked.clear();
            for (UINT i = 0; i < count; ++i) {
                if (i) asked += ';';
                asked += names[i] ? Narrow(names[i]) : "(null)";
                ids[i] = DISPID_UNKNOWN;
            }
            for (const Member& m : Members()) {
                // Names are matched as automation does: without regard to case.
                if (names[0] && ::CompareStringOrdinal(names[0], -1, m.name, -1, TRUE) == CSTR_EQUAL) ids[0] = m.id;
            }
            // Our members take no named parameters, so any further name is unknown too.
            if (ids[0] == DISPID_UNKNOWN || count > 1) hr = DISP_E_UNKNOWNNAME;
        }
    } catch (...) {
        hr = CaughtResult();
    }
    LogQuietly([&] {
        return CallRecord{.object = label_, .call = "GetIDsOfNames", .member = asked, .lcid = LcidText(lcid),
                          .result = HresultText(hr)};
    });
    return hr;
}

const Member* DispatchObject::Find(DISPID id) const {
    for (const Member& m : Members())
        if (m.id == id) return &m;
    return nullptr;
}

void DispatchObject::FillException(EXCEPINFO* info, const AutomationError& e) {
    if (!info) return;
    *info = EXCEPINFO{};
    info->scode = e.scode();
    info->bstrSource = ::SysAllocString(L"Sheet stand-in");
    info->bstrDescription = ::SysAllocString(Widen(e.what()).c_str());
}

HRESULT DispatchObject::Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                               EXCEPINFO* excepInfo, UINT* argErr) noexcept {
    HRESULT hr;
    std::string memberName = std::to_string(id);
    try {
        hr = CheckedInvoke(id, riid, flags, params, result, argErr, memberName);
    } catch (const AutomationError& e) {
        hr = DISP_E_EXCEPTION;
        try {
            FillException(excepInfo, e);
        } catch (...) {
            // The code alone still tells the client.
        }
    } catch (...) {
        hr = CaughtResult();
    }
    LogQuietly([&] {
        return CallRecord{.object = label_, .call = "Invoke", .member = memberName, .lcid = LcidText(lcid),
                          .flags = FlagsText(flags), .args = ArgsText(params), .named = NamedText(params),
                          .result = HresultText(hr)};
    });
    return hr;
}

HRESULT DispatchObject::CheckedInvoke(DISPID id, REFIID riid, WORD flags, DISPPARAMS* params, VARIANT* result,
                                      UINT* argErr, std::string& memberName) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (!params) return E_INVALIDARG;
    if ((params->cArgs && !params->rgvarg) || (params->cNamedArgs && !params->rgdispidNamedArgs) ||
        params->cNamedArgs > params->cArgs)
        return E_INVALIDARG;
    const Member* m = Find(id);
    if (!m) return DISP_E_MEMBERNOTFOUND;
    memberName = Narrow(m->name);

    const auto reportArg = [&](UINT rgvargIndex) {
        if (argErr) *argErr = rgvargIndex;
    };

    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        if (m->access != MemberAccess::GetPut || (flags & DISPATCH_PROPERTYPUTREF)) return DISP_E_MEMBERNOTFOUND;
        // The new value must come as the named argument DISPID_PROPERTYPUT, and alone.
        if (params->cArgs == 0 || params->cNamedArgs == 0) return DISP_E_PARAMNOTOPTIONAL;
        if (params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
            reportArg(0);
            return DISP_E_PARAMNOTFOUND;
        }
        if (params->cNamedArgs > 1) {
            reportArg(1);
            return DISP_E_PARAMNOTFOUND;
        }
        if (params->cArgs > 1) return DISP_E_BADPARAMCOUNT;
        VARIANT* value = &params->rgvarg[0];
        int badArg = -1;
        const HRESULT hr = InvokeMember(*m, CallKind::Put, std::span<VARIANT* const>(&value, 1), nullptr, badArg);
        if (badArg >= 0) reportArg(0);
        return hr;
    }

    const bool isMethod = m->access == MemberAccess::Method;
    if (!(flags & (isMethod ? DISPATCH_METHOD : DISPATCH_PROPERTYGET))) return DISP_E_MEMBERNOTFOUND;
    if (params->cNamedArgs) return DISP_E_NONAMEDARGS;
    const int count = static_cast<int>(params->cArgs);
    if (count > m->maxArgs) return DISP_E_BADPARAMCOUNT;
    std::vector<VARIANT*> args;
    for (int i = 0; i < count; ++i) args.push_back(&params->rgvarg[count - 1 - i]);  // first argument first
    for (int i = 0; i < m->requiredArgs; ++i) {
        if (i >= count || IsMissing(args[static_cast<std::size_t>(i)])) return DISP_E_PARAMNOTOPTIONAL;
    }
    if (result) ::VariantInit(result);
    int badArg = -1;
    const HRESULT hr = InvokeMember(*m, isMethod ? CallKind::Method : CallKind::Get, args, result, badArg);
    if (badArg >= 0) reportArg(static_cast<UINT>(count - 1 - badArg));
    return hr;
}

void DispatchObject::Disconnect() { ::CoDisconnectObject(static_cast<IDispatch*>(this), 0); }

void DisconnectEverything() {
    // Held while cutting off, since each cut may release the last outside reference.
    std::vector<ComRef<IDispatch>> held;
    for (DispatchObject* object : LiveObjects()) {
        object->AddRef();
        held.emplace_back(object);
    }
    for (const auto& object : held) ::CoDisconnectObject(object.get(), 0);
}

void DispatchObject::ReturnObject(VARIANT* result, IDispatch* object) {
    if (!result) return;
    object->AddRef();
    V_VT(result) = VT_DISPATCH;
    V_DISPATCH(result) = object;
}

void DispatchObject::ReturnLong(VARIANT* result, long value) {
    if (!result) return;
    V_VT(result) = VT_I4;
    V_I4(result) = value;
}

void DispatchObject::ReturnBool(VARIANT* result, bool value) {
    if (!result) return;
    V_VT(result) = VT_BOOL;
    V_BOOL(result) = value ? VARIANT_TRUE : VARIANT_FALSE;
}

void DispatchObject::ReturnString(VARIANT* result, const std::wstring& value) {
    if (!result) return;
    BSTR text = ::SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
    if (!text) throw std::bad_alloc();
    V_VT(result) = VT_BSTR;
    V_BSTR(result) = text;
}

namespace {

HRESULT ConvertArg(VARIANT* arg, VARTYPE vt, VARIANT& out) {
    ::VariantInit(&out);
    VARIANT plain;
    ::VariantInit(&plain);
    HRESULT hr = ::VariantCopyInd(&plain, arg);
    if (SUCCEEDED(hr)) hr = ::VariantChangeType(&out, &plain, 0, vt);
    ::VariantClear(&plain);
    return FAILED(hr) ? DISP_E_TYPEMISMATCH : S_OK;
}

}  // namespace

HRESULT DispatchObject::ArgToLong(VARIANT* arg, long& value) {
    VARIANT v;
    const HRESULT hr = ConvertArg(arg, VT_I4, v);
    if (SUCCEEDED(hr)) value = V_I4(&v);
    return hr;
}

HRESULT DispatchObject::ArgToText(VARIANT* arg, std::wstring& value) {
    VARIANT v;
    const HRESULT hr = ConvertArg(arg, VT_BSTR, v);
    if (SUCCEEDED(hr)) {
        value.assign(V_BSTR(&v) ? V_BSTR(&v) : L"", V_BSTR(&v) ? ::SysStringLen(V_BSTR(&v)) : 0);
        ::VariantClear(&v);
    }
    return hr;
}

HRESULT DispatchObject::ArgToBool(VARIANT* arg, bool& value) {
    VARIANT v;
    const HRESULT hr = ConvertArg(arg, VT_BOOL, v);
    if (SUCCEEDED(hr)) value = V_BOOL(&v) != VARIANT_FALSE;
    return hr;
}

}  // namespace veltrane::standins
