#pragma once
// The spreadsheet's object model, as far as the bench uses it:
//   Application: Visible (get/put), Workbooks (get), Name (get)
//   Workbooks:   Add (method), Count (get), Item (get, 1 argument)
//   Workbook:    Worksheets (get), Name (get)
//   Sheets:      Item (get, 1 argument), Count (get)
//   Worksheet:   Name (get), Range (get, 1 argument), Cells (get, 2 arguments)
//   Range:       Value (get/put), see CellRange
// Parents own their children's data; the collection objects are views that hold their parent.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "standins/sheet-server/CellGrid.h"

#include "standins/sheet-server/DispatchObject.h"

namespace veltrane::standins {

class SheetWindow;

class Worksheet : public DispatchObject {
public:
    Worksheet(const std::wstring& book, std::wstring name);
    const std::wstring& Name() const { return name_; }
    const CellGrid& Cells() const { return cells_; }
    void SetCell(int row, int column, CellValue value) { cells_.Set(row, column, std::move(value)); }
    // After a put: the dump file is rewritten and whoever shows the sheet hears of it.
    void Changed();
    void SetOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

protected:
    HRESULT InvokeMember(const Member& m, CallKind kind, std::span<VARIANT* const> args, VARIANT* result,
                         int& badArg) override;

private:
    std::wstring name_;
    CellGrid cells_;
    std::function<void()> onChange_;
};

class Workbook : public DispatchObject {
public:
    explicit Workbook(std::wstring name);
    const std::wstring& Name() const { return name_; }
    const std::vector<ComRef<Worksheet>>& Sheets() const { return sheets_; }
    void Disconnect() override;

protected:
    HRESULT InvokeMember(const Member& m, CallKind kind, std::span<VARIANT* const> args, VARIANT* result,
                         int& badArg) override;

private:
    std::wstring name_;
    std::vector<ComRef<Worksheet>> sheets_;
};

// A collection object of its parent: the Worksheets of a book, the Workbooks of the
// application, labelled "<parent><suffix>". Each parent has its own members.
template <class Parent>
class Collection : public DispatchObject {
public:
    Collection(ComRef<Parent> parent, const char* suffix, std::span<const Member> members)
        : DispatchObject(parent->Label() + suffix, members), parent_(std::move(parent)) {}

protected:
    HRESULT InvokeMember(const Member& m, CallKind kind, std::span<VARIANT* const> args, VARIANT* result,
                         int& badArg) override;

private:
    ComRef<Parent> parent_;
};

class Application : public DispatchObject {
public:
    Application();
    ~Application() override;

    const std::vector<ComRef<Workbook>>& Books() const { return books_; }
    ComRef<Workbook> AddWorkbook();
    void SetVisible(bool visible);
    // The user closed our window: hidden, no longer kept alive by it.
    void OnWindowClosed();
    void Disconnect() override;

protected:
    HRESULT InvokeMember(const Member& m, CallKind kind, std::span<VARIANT* const> args, VARIANT* result,
                         int& badArg) override;

private:
    void Refresh();

    std::vector<ComRef<Workbook>> books_;
    std::unique_ptr<SheetWindow> window_;
    bool visible_ = false;
    ComRef<Application> keepAlive_;  // held while visible: a shown spreadsheet stays open
};

using SheetsCollection = Collection<Workbook>;
using WorkbooksCollection = Collection<Application>;

}  // namespace veltrane::standins
