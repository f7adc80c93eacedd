#pragma once
// A range of a worksheet's cells, as Range("A1:N1") or Cells(row, column) give it: its Value is
// got as a scalar (one cell) or a rows x columns array of VARIANTs, and put from a scalar (into
// every cell) or from an array (1-D: one row; 2-D: rows x columns), as the spreadsheet does.
#include "standins/sheet-server/CellBlock.h"
#include "standins/sheet-server/DispatchObject.h"
#include "standins/sheet-server/SheetObjects.h"

namespace veltrane::standins {

// The most cells one put or get may touch: a bound on what one call can make us allocate.
inline constexpr std::size_t kMaxCellsPerCall = 1u << 20;

class CellRange : public DispatchObject {
public:
    CellRange(ComRef<Worksheet> sheet, CellBlock block);

protected:
    HRESULT InvokeMember(const Member& m, CallKind kind, std::span<VARIANT* const> args, VARIANT* result,
                         int& badArg) override;

private:
    void GetValue(VARIANT* result) const;
    HRESULT PutValue(VARIANT* value);

    ComRef<Worksheet> sheet_;
    CellBlock block_;
};

}  // namespace veltrane::standins
