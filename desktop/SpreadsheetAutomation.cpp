#include "desktop/SpreadsheetAutomation.h"

#include <windows.h>
#include <oleauto.h>

#include <array>
#include <span>
#include <string>
#include <variant>

#include "rtl/Errors.h"
#include "winui/Com.h"
#include "winui/Strings.h"
#include "texts/Catalogue.h"

namespace veltrane {

namespace {

constexpr LCID kLocale = 0x0800;  // the system default locale

enum class Call : WORD { Get = DISPATCH_PROPERTYGET, Method = DISPATCH_METHOD, Put = DISPATCH_PROPERTYPUT };

com::Variant Invoke(const com::Variant& target, const wchar_t* from, const wchar_t* name, Call kind,
                    std::span<VARIANT> args = {});

// The five references of one run. Members are destroyed in reverse order of declaration, so
// the worksheet goes first and the application last, on every way out.
struct SpreadsheetLink final : SpreadsheetSession {
    com::Variant application;
    com::Variant workbooks;
    com::Variant workbook;
    com::Variant worksheets;
    com::Variant worksheet;

    void PutRow(std::int32_t row, const SheetRow& cells) override;
};

IDispatch* RequireObject(const com::Variant& holder, const wchar_t* what) {
    IDispatch* d = holder.dispatch();
    if (!d) {
        throw rtl::EOleSysError(texts::Say(texts::Txt::SpreadsheetNoObject, {texts::Say(texts::Txt::QuotedText, {winui::Narrow(what)})}),
                                static_cast<std::int32_t>(DISP_E_TYPEMISMATCH));
    }
    return d;
}

// One call by name. `from` names where the object came from, for the no-object message.
com::Variant Invoke(const com::Variant& target, const wchar_t* from, const wchar_t* name, Call kind,
                    std::span<VARIANT> args) {
    IDispatch* object = RequireObject(target, from);
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    winui::CheckHResult(object->GetIDsOfNames(IID_NULL, names, 1, kLocale, &id));

    DISPID namedPut = DISPID_PROPERTYPUT;
    DISPPARAMS params{};
    params.rgvarg = args.empty() ? nullptr : args.data();
    params.cArgs = static_cast<UINT>(args.size());
    if (kind == Call::Put) {
        params.rgdispidNamedArgs = &namedPut;
        params.cNamedArgs = 1;
    }
    com::Variant result;
    EXCEPINFO info{};
    UINT argError = 0;
    const HRESULT hr = object->Invoke(id, IID_NULL, kLocale, static_cast<WORD>(kind), &params,
                                      kind == Call::Put ? nullptr : result.get(), &info, &argError);
    if (hr == DISP_E_EXCEPTION && info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
    // The server's own description never reaches the message; free what it filled in.
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    winui::CheckHResult(hr);
    return result;
}

// "A" for column 1, "Z" for 26, "AA" for 27.
std::wstring ColumnName(std::size_t column) {
    std::wstring name;
    for (; column > 0; column = (column - 1) / 26) name.insert(name.begin(), static_cast<wchar_t>(L'A' + (column - 1) % 26));
    return name;
}

com::Variant CellValue(const SheetCell& cell) {
    if (const auto* i = std::get_if<std::int32_t>(&cell)) return com::Variant::Int(*i);
    if (const auto* d = std::get_if<double>(&cell)) return com::Variant::Double(*d);
    if (const auto* t = std::get_if<std::string>(&cell)) return com::Variant::Text(winui::Widen(*t));
    return com::Variant();
}

void SpreadsheetLink::PutRow(std::int32_t row, const SheetRow& cells) {
    if (cells.empty()) return;
    const std::wstring last = ColumnName(cells.size());
    const std::wstring ref = L"A" + std::to_wstring(row) + L":" + last + std::to_wstring(row);
    com::Variant refArg = com::Variant::Text(ref);
    com::Variant range = Invoke(worksheet, L"Item", L"Range", Call::Get, std::span<VARIANT>(refArg.get(), 1));

    com::Variant values = com::Variant::VariantVector(cells.size());
    SAFEARRAY* array = values.get()->parray;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        com::Variant v = CellValue(cells[i]);
        LONG at = static_cast<LONG>(i);
        winui::CheckHResult(SafeArrayPutElement(array, &at, v.get()));  // copies the value
    }
    Invoke(range, L"Range", L"Value", Call::Put, std::span<VARIANT>(values.get(), 1));
}

}  // namespace

std::unique_ptr<SpreadsheetSession> SpreadsheetAutomation::StartSpreadsheet() {
    auto link = std::make_unique<SpreadsheetLink>();
    CLSID clsid{};
    winui::CheckHResult(CLSIDFromProgID(kSpreadsheetProgId, &clsid));
    IDispatch* app = nullptr;
    winui::CheckHResult(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(&app)));
    link->application = com::Variant::Dispatch(app);

    com::Variant visible = com::Variant::Bool(true);
    Invoke(link->application, L"Excel.Application", L"Visible", Call::Put, std::span<VARIANT>(visible.get(), 1));
    link->workbooks = Invoke(link->application, L"Excel.Application", L"Workbooks", Call::Get);
    link->workbook = Invoke(link->workbooks, L"Workbooks", L"Add", Call::Method);
    link->worksheets = Invoke(link->workbook, L"Add", L"Worksheets", Call::Get);
    com::Variant first = com::Variant::Int(1);
    link->worksheet = Invoke(link->worksheets, L"Worksheets", L"Item", Call::Get, std::span<VARIANT>(first.get(), 1));
    return link;
}

}  // namespace veltrane
