#include "standins/sheet-server/ClassFactory.h"

#include <new>

#include "standins/sheet-server/ServerState.h"
#include "standins/sheet-server/SheetObjects.h"

namespace veltrane::standins {

HRESULT ApplicationFactory::QueryInterface(REFIID riid, void** out) noexcept {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
        *out = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT ApplicationFactory::CreateInstance(IUnknown* outer, REFIID riid, void** out) noexcept {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    HRESULT hr;
    try {
        // The reference made here is dropped on return, so a failed QueryInterface frees it.
        auto app = MakeObject<Application>();
        hr = app->QueryInterface(riid, out);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    } catch (...) {
        hr = E_UNEXPECTED;
    }
    LogCall({.object = "factory", .call = "CreateInstance", .result = HresultText(hr)});
    return hr;
}

HRESULT ApplicationFactory::LockServer(BOOL lock) noexcept {
    veltrane::standins::LockServer(lock != FALSE);
    return S_OK;
}

}  // namespace veltrane::standins
