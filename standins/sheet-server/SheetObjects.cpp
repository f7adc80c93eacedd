#include "standins/sheet-server/SheetObjects.h"

#include "standins/common/Standin.h"
#include "standins/sheet-server/CellBlock.h"
#include "standins/sheet-server/CellRange.h"
#include "standins/sheet-server/ServerState.h"
#include "standins/sheet-server/SheetWindow.h"

namespace veltrane::standins {

namespace {

enum : DISPID { kName = 1, kVisible, kWorkbooks, kAdd, kCount, kItem, kWorksheets, kRange, kCells };

// The member tables: name, id, access, required and most arguments.
constexpr Member kApplicationMembers[] = {{L"Visible", kVisible, MemberAccess::GetPut, 0, 0},
                                          {L"Workbooks", kWorkbooks, MemberAccess::Get, 0, 0},
                                          {L"Name", kName, MemberAccess::Get, 0, 0}};
constexpr Member kWorkbooksMembers[] = {{L"Add", kAdd, MemberAccess::Method, 0, 1},
                                        {L"Count", kCount, MemberAccess::Get, 0, 0},
                                        {L"Item", kItem, MemberAccess::Get, 1, 1}};
constexpr Member kWorkbookMembers[] = {{L"Worksheets", kWorksheets, MemberAccess::Get, 0, 0},
                                       {L"Name", kName, MemberAccess::Get, 0, 0}};
constexpr Member kSheetsMembers[] = {{L"Item", kItem, MemberAccess::Get, 1, 1},
                                     {L"Count", kCount, MemberAccess::Get, 0, 0}};
constexpr Member kWorksheetMembers[] = {{L"Name", kName, MemberAccess::Get, 0, 0},
                                        {L"Range", kRange, MemberAccess::Get, 1, 1},
                                        {L"Cells", kCells, MemberAccess::Get, 2, 2}};

// The dump holds at most this many cells (the used range from A1).
constexpr std::size_t kMaxDumpCells = 4u << 20;
// The window shows at most this much of the sheet.
constexpr int kShownRows = 200;
constexpr int kShownColumns = 26;

[[noreturn]] void BadReference(const std::string& what) {
    throw AutomationError(static_cast<HRESULT>(0x800A03EC), what);
}

int g_applications = 0;
int g_books = 0;

template <class T>
ComRef<T> Share(T* object) {
    object->AddRef();
    return ComRef<T>(object);
}

// Item(n): n counts from 1; anything convertible to an integer will do.
template <class T>
HRESULT ItemOf(const std::vector<ComRef<T>>& items, VARIANT* arg, VARIANT* result, int& badArg) {
    long index = 0;
    if (FAILED(DispatchObject::ArgToLong(arg, index))) {
        badArg = 0;
        return DISP_E_TYPEMISMATCH;
    }
    if (index < 1 || static_cast<std::size_t>(index) > items.size()) return DISP_E_BADINDEX;
    DispatchObject::ReturnObject(result, items[static_cast<std::size_t>(index - 1)].get());
    return S_OK;
}

}  // namespace

// Worksheet

Worksheet::Worksheet(const std::wstring& book, std::wstring name)
    : DispatchObject(Narrow(book) + "!" + Narrow(name), kWorksheetMembers), name_(std::move(name)) {}

HRESULT Worksheet::InvokeMember(const Member& m, CallKind, std::span<VARIANT* const> args, VARIANT* result,
                                int& badArg) {
    if (m.id == kName) {
        ReturnString(result, name_);
        return S_OK;
    }
    CellBlock block;
    if (m.id == kRange) {
        std::wstring text;
        if (FAILED(ArgToText(args[0], text))) {
            badArg = 0;
            return DISP_E_TYPEMISMATCH;
        }
        const auto parsed = CellBlock::Parse(text);
        if (!parsed) BadReference("not a cell reference: " + Narrow(text));
        block = *parsed;
    } else {
        long at[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            if (FAILED(ArgToLong(args[static_cast<std::size_t>(i)], at[i]))) {
                badArg = i;
                return DISP_E_TYPEMISMATCH;
            }
        }
        if (at[0] < 1 || at[0] > kMaxRow || at[1] < 1 || at[1] > kMaxColumn)
            BadReference("no cell at row " + std::to_string(at[0]) + ", column " + std::to_string(at[1]));
        block = {static_cast<int>(at[0]), static_cast<int>(at[1]), static_cast<int>(at[0]), static_cast<int>(at[1])};
    }
    auto range = MakeObject<CellRange>(Share(this), block);
    ReturnObject(result, range.get());
    return S_OK;
}

void Worksheet::Changed() {
    if (const std::wstring& path = DumpPath(); !path.empty()) {
        try {
            WriteFileAtomically(path, cells_.Csv(kMaxDumpCells));
        } catch (const std::exception& e) {
            // The put itself succeeded; the log says why the dump is stale.
            LogCall({.object = Label(), .call = "Dump", .args = e.what(), .result = "-"});
        }
    }
    if (onChange_) onChange_();
}

// The collections come before the objects that make them: their members are specialisations,
// which must be seen before their first use.

// Sheets

template <>
HRESULT SheetsCollection::InvokeMember(const Member& m, CallKind, std::span<VARIANT* const> args, VARIANT* result,
                                       int& badArg) {
    if (m.id == kCount) {
        ReturnLong(result, static_cast<long>(parent_->Sheets().size()));
        return S_OK;
    }
    return ItemOf(parent_->Sheets(), args[0], result, badArg);
}

// Workbooks

template <>
HRESULT WorkbooksCollection::InvokeMember(const Member& m, CallKind, std::span<VARIANT* const> args, VARIANT* result,
                                          int& badArg) {
    switch (m.id) {
    case kAdd: {
        // Add's optional template argument is accepted and ignored: every new book is blank.
        auto book = parent_->AddWorkbook();
        ReturnObject(result, book.get());
        return S_OK;
    }
    case kCount:
        ReturnLong(result, static_cast<long>(parent_->Books().size()));
        return S_OK;
    default:
        return ItemOf(parent_->Books(), args[0], result, badArg);
    }
}

// Workbook

Workbook::Workbook(std::wstring name) : DispatchObject(Narrow(name), kWorkbookMembers), name_(std::move(name)) {
    sheets_.push_back(MakeObject<Worksheet>(name_, L"Sheet1"));
}

void Workbook::Disconnect() {
    DispatchObject::Disconnect();
    for (const auto& sheet : sheets_) sheet->Disconnect();
}

HRESULT Workbook::InvokeMember(const Member& m, CallKind, std::span<VARIANT* const>, VARIANT* result, int&) {
    if (m.id == kName) {
        ReturnString(result, name_);
    } else {
        auto sheets = MakeObject<SheetsCollection>(Share(this), ".Worksheets", kSheetsMembers);
        ReturnObject(result, sheets.get());
    }
    return S_OK;
}

// Application

Application::Application() : DispatchObject("Application#" + std::to_string(++g_applications), kApplicationMembers) {}

Application::~Application() {
    // A client may keep a sheet (through a range) longer than its application lives.
    for (const auto& book : books_)
        for (const auto& sheet : book->Sheets()) sheet->SetOnChange(nullptr);
}

ComRef<Workbook> Application::AddWorkbook() {
    auto book = MakeObject<Workbook>(L"Book" + std::to_wstring(++g_books));
    books_.push_back(book);
    for (const auto& sheet : book->Sheets()) sheet->SetOnChange([this] { Refresh(); });
    Refresh();
    return book;
}

void Application::SetVisible(bool visible) {
    if (visible == visible_) return;
    if (visible) {
        if (!window_) window_ = std::make_unique<SheetWindow>(*this);  // may fail: still invisible
        visible_ = true;
        Refresh();
        window_->Show(true);
        keepAlive_ = Share(this);
    } else {
        visible_ = false;
        if (window_) window_->Show(false);
        keepAlive_.reset();  // a client call holds its own reference, so this never ends us here
    }
}

void Application::OnWindowClosed() {
    ComRef<Application> self = Share(this);
    visible_ = false;
    if (window_) window_->Show(false);
    keepAlive_.reset();
    // With no window left on screen nobody can see this spreadsheet any more: clients that
    // still hold objects are cut off, so the process ends even when a client leaked them.
    if (SheetWindow::VisibleCount() == 0) DisconnectEverything();
}

void Application::Disconnect() {
    DispatchObject::Disconnect();
    for (const auto& book : books_) book->Disconnect();
}

void Application::Refresh() {
    if (!window_) return;
    std::vector<std::wstring> lines;
    for (const auto& book : books_) {
        std::wstring line = book->Name() + L":";
        for (const auto& sheet : book->Sheets()) line += L" " + sheet->Name();
        lines.push_back(line);
    }
    // The cells shown are those of the newest workbook's first sheet.
    std::vector<std::wstring> grid;
    if (!books_.empty() && !books_.back()->Sheets().empty())
        grid = books_.back()->Sheets().front()->Cells().GridLines(kShownRows, kShownColumns);
    window_->Update(books_.empty() ? std::wstring() : books_.back()->Name(), lines, grid);
}

HRESULT Application::InvokeMember(const Member& m, CallKind kind, std::span<VARIANT* const> args, VARIANT* result,
                                  int& badArg) {
    switch (m.id) {
    case kVisible:
        if (kind == CallKind::Put) {
            bool visible = false;
            if (FAILED(ArgToBool(args[0], visible))) {
                badArg = 0;
                return DISP_E_TYPEMISMATCH;
            }
            SetVisible(visible);
        } else {
            ReturnBool(result, visible_);
        }
        return S_OK;
    case kWorkbooks: {
        auto books = MakeObject<WorkbooksCollection>(Share(this), ".Workbooks", kWorkbooksMembers);
        ReturnObject(result, books.get());
        return S_OK;
    }
    default:
        ReturnString(result, L"Sheet stand-in");
        return S_OK;
    }
}

}  // namespace veltrane::standins
