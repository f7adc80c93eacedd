#include "standins/sheet-server/CellRange.h"

#include <oleauto.h>

#include <new>
#include <optional>
#include <vector>

#include "standins/common/Standin.h"

namespace veltrane::standins {

namespace {

enum : DISPID { kValue = 1 };
constexpr Member kRangeMembers[] = {{L"Value", kValue, MemberAccess::GetPut, 0, 0}};

// The spreadsheet's #N/A, as a VT_ERROR carries it (xlErrNA 2042).
constexpr HRESULT kErrorNA = static_cast<HRESULT>(0x800A07FA);

class VariantHolder {
public:
    VariantHolder() { ::VariantInit(&v_); }
    ~VariantHolder() { ::VariantClear(&v_); }
    VariantHolder(const VariantHolder&) = delete;
    VariantHolder& operator=(const VariantHolder&) = delete;
    VARIANT* get() { return &v_; }

private:
    VARIANT v_;
};

// A scalar put's value as a cell; empty when the type has no cell form.
std::optional<CellValue> ToCell(const VARIANT* in) {
    VariantHolder plain;
    if (FAILED(::VariantCopyInd(plain.get(), const_cast<VARIANT*>(in)))) return std::nullopt;
    VARIANT* v = plain.get();
    CellValue cell;
    switch (V_VT(v)) {
    case VT_EMPTY:
    case VT_NULL: return cell;
    case VT_BSTR:
        cell.kind = CellValue::Kind::Text;
        cell.text = V_BSTR(v) ? std::wstring(V_BSTR(v), ::SysStringLen(V_BSTR(v))) : std::wstring();
        return cell;
    case VT_BOOL:
        cell.kind = CellValue::Kind::Bool;
        cell.number = V_BOOL(v) != VARIANT_FALSE ? 1 : 0;
        return cell;
    case VT_ERROR:
        // A missing argument is no value; another error code is written as #N/A.
        if (V_ERROR(v) == DISP_E_PARAMNOTFOUND) return std::nullopt;
        cell.kind = CellValue::Kind::Error;
        cell.text = L"#N/A";
        return cell;
    case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_INT: case VT_UI1: case VT_UI2: case VT_UI4:
    case VT_UI8: case VT_UINT: case VT_R4: case VT_R8: case VT_CY: case VT_DECIMAL: case VT_DATE: {
        VariantHolder number;
        if (FAILED(::VariantChangeType(number.get(), v, 0, VT_R8))) return std::nullopt;
        cell.kind = CellValue::Kind::Number;
        cell.number = V_R8(number.get());
        return cell;
    }
    default: return std::nullopt;
    }
}

void ToVariant(const CellValue& cell, VARIANT* out) {
    ::VariantInit(out);
    switch (cell.kind) {
    case CellValue::Kind::Empty: return;
    case CellValue::Kind::Number:
        V_VT(out) = VT_R8;
        V_R8(out) = cell.number;
        return;
    case CellValue::Kind::Bool:
        V_VT(out) = VT_BOOL;
        V_BOOL(out) = cell.number != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        return;
    case CellValue::Kind::Error:
        V_VT(out) = VT_ERROR;
        V_ERROR(out) = kErrorNA;
        return;
    case CellValue::Kind::Text: {
        BSTR text = ::SysAllocStringLen(cell.text.data(), static_cast<UINT>(cell.text.size()));
        if (!text) throw std::bad_alloc();
        V_VT(out) = VT_BSTR;
        V_BSTR(out) = text;
        return;
    }
    }
}

// The elements of a 1-D or 2-D array as rows of cells; empty when the array or one of its
// elements has no cell form.
std::optional<std::vector<std::vector<CellValue>>> ArrayCells(SAFEARRAY* array) {
    if (!array) return std::nullopt;
    const UINT dims = ::SafeArrayGetDim(array);
    if (dims < 1 || dims > 2) return std::nullopt;
    VARTYPE vt = VT_EMPTY;
    if (FAILED(::SafeArrayGetVartype(array, &vt))) return std::nullopt;
    if (vt != VT_VARIANT && vt != VT_BSTR && vt != VT_R8 && vt != VT_I4 && vt != VT_I2 && vt != VT_BOOL)
        return std::nullopt;
    LONG lower[2] = {0, 0}, upper[2] = {0, 0};
    for (UINT d = 0; d < dims; ++d) {
        if (FAILED(::SafeArrayGetLBound(array, d + 1, &lower[d])) || FAILED(::SafeArrayGetUBound(array, d + 1, &upper[d])))
            return std::nullopt;
    }
    // 1-D: one row of n; 2-D: the first dimension counts rows, the second columns.
    const long long rows = dims == 1 ? 1 : static_cast<long long>(upper[0]) - lower[0] + 1;
    const long long columns = static_cast<long long>(upper[dims - 1]) - lower[dims - 1] + 1;
    if (rows < 0 || columns < 0 || static_cast<unsigned long long>(rows * columns) > kMaxCellsPerCall)
        return std::nullopt;
    std::vector<std::vector<CellValue>> out(static_cast<std::size_t>(rows));
    for (long long r = 0; r < rows; ++r) {
        for (long long c = 0; c < columns; ++c) {
            LONG index[2];
            if (dims == 1) {
                index[0] = static_cast<LONG>(lower[0] + c);
            } else {
                index[0] = static_cast<LONG>(lower[0] + r);
                index[1] = static_cast<LONG>(lower[1] + c);
            }
            VariantHolder element;
            VARIANT* e = element.get();
            HRESULT hr;
            if (vt == VT_VARIANT) {
                hr = ::SafeArrayGetElement(array, index, e);
            } else {
                V_VT(e) = vt;
                hr = ::SafeArrayGetElement(array, index, static_cast<void*>(&V_R8(e)));  // the union's storage
                if (FAILED(hr)) V_VT(e) = VT_EMPTY;
            }
            if (FAILED(hr)) return std::nullopt;
            auto cell = ToCell(e);
            if (!cell) return std::nullopt;
            out[static_cast<std::size_t>(r)].push_back(std::move(*cell));
        }
    }
    return out;
}

}  // namespace

CellRange::CellRange(ComRef<Worksheet> sheet, CellBlock block)
    : DispatchObject(sheet->Label() + "!" + Narrow(block.Text()), kRangeMembers),
      sheet_(std::move(sheet)),
      block_(block) {}

HRESULT CellRange::InvokeMember(const Member&, CallKind kind, std::span<VARIANT* const> args, VARIANT* result,
                                int& badArg) {
    if (block_.Cells() > kMaxCellsPerCall)
        throw AutomationError(static_cast<HRESULT>(0x800A03EC), "range too large for the sheet stand-in");
    if (kind == CallKind::Get) {
        GetValue(result);
        return S_OK;
    }
    const HRESULT hr = PutValue(args[0]);
    if (hr == DISP_E_TYPEMISMATCH) badArg = 0;
    return hr;
}

void CellRange::GetValue(VARIANT* result) const {
    if (!result) return;
    const CellGrid& grid = sheet_->Cells();
    if (block_.Cells() == 1) {
        ToVariant(grid.At(block_.top, block_.left), result);
        return;
    }
    // Rows x columns, both counted from 1, as the spreadsheet gives a range's values.
    SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(block_.Rows()), 1}, {static_cast<ULONG>(block_.Columns()), 1}};
    SAFEARRAY* array = ::SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (!array) throw std::bad_alloc();
    for (int r = 0; r < block_.Rows(); ++r) {
        for (int c = 0; c < block_.Columns(); ++c) {
            VariantHolder cell;
            ToVariant(grid.At(block_.top + r, block_.left + c), cell.get());
            LONG index[2] = {r + 1, c + 1};
            const HRESULT hr = ::SafeArrayPutElement(array, index, cell.get());  // copies
            if (FAILED(hr)) {
                ::SafeArrayDestroy(array);
                throw std::bad_alloc();
            }
        }
    }
    V_VT(result) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(result) = array;
}

HRESULT CellRange::PutValue(VARIANT* value) {
    VARIANT* v = value;
    if (V_VT(v) == (VT_BYREF | VT_VARIANT)) v = V_VARIANTREF(v);
    std::vector<std::vector<CellValue>> source;
    if (V_VT(v) & VT_ARRAY) {
        SAFEARRAY* array = (V_VT(v) & VT_BYREF) ? (V_ARRAYREF(v) ? *V_ARRAYREF(v) : nullptr) : V_ARRAY(v);
        auto cells = ArrayCells(array);
        if (!cells) return DISP_E_TYPEMISMATCH;
        source = std::move(*cells);
    } else {
        auto cell = ToCell(v);
        if (!cell) return DISP_E_TYPEMISMATCH;
        source = {{std::move(*cell)}};
    }
    // As the spreadsheet fills a range: a single row or column of values repeats across the
    // range, cells beyond a larger array get #N/A, array values beyond the range are dropped.
    const std::size_t rows = source.size(), columns = rows ? source[0].size() : 0;
    CellValue notAvailable;
    notAvailable.kind = CellValue::Kind::Error;
    notAvailable.text = L"#N/A";
    for (int r = 0; r < block_.Rows(); ++r) {
        for (int c = 0; c < block_.Columns(); ++c) {
            const std::size_t sr = rows == 1 ? 0 : static_cast<std::size_t>(r);
            const std::size_t sc = columns == 1 ? 0 : static_cast<std::size_t>(c);
            sheet_->SetCell(block_.top + r, block_.left + c,
                            sr < rows && sc < columns ? source[sr][sc] : notAvailable);
        }
    }
    sheet_->Changed();
    return S_OK;
}

}  // namespace veltrane::standins
