// The spreadsheet stand-in as a COM local server: registered by its own command, created
// through "Excel.Application" and driven by name with the five calls of a capture run.
#include <gtest/gtest.h>
#include <objbase.h>
#include <oleauto.h>

#include "Driver.h"

using namespace standins_test;
using namespace std::chrono_literals;

namespace {

// Passed to both GetIDsOfNames and Invoke. The server logs it, and the expected log rows below
// spell it as "0x0800", so a change here needs a matching change there.
constexpr LCID kLocale = 0x0800;
// {06237FD2-6564-4248-9198-FECAD3375DE5}
const CLSID kStandinClsid = {0x06237fd2, 0x6564, 0x4248, {0x91, 0x98, 0xfe, 0xca, 0xd3, 0x37, 0x5d, 0xe5}};

// Owns one VARIANT and clears it on destruction, which frees a string or array and releases an
// object. Copying is deleted because two owners of the same bits would clear them twice.
class Variant {
public:
    Variant() { ::VariantInit(&v_); }
    ~Variant() { ::VariantClear(&v_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    // Lets &v be passed straight to Call as the result slot. Nothing is cleared first, so use a
    // fresh Variant for each result; a second call into the same one would overwrite a value that
    // still needs freeing.
    VARIANT* operator&() { return &v_; }
    const VARIANT& get() const { return v_; }

private:
    VARIANT v_;
};

// Owns one reference to an IDispatch, or none. It can be moved but not copied, so each AddRef has
// exactly one Release.
class Dispatch {
public:
    Dispatch() = default;
    // Takes over a reference the caller already holds, without AddRef. Take therefore adds one
    // before it constructs a Dispatch.
    explicit Dispatch(IDispatch* adopt) : p_(adopt) {}
    Dispatch(Dispatch&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Dispatch& operator=(Dispatch&& o) noexcept {
        // The old pointer moves into the source and is released when the source dies. In "sheet_ =
        // Take(sheet)" that is the temporary, at the end of the statement.
        std::swap(p_, o.p_);
        return *this;
    }
    ~Dispatch() { reset(); }
    void reset() {
        // The member is null before Release runs, so a second reset or the destructor finds
        // nothing left to release.
        if (p_) std::exchange(p_, nullptr)->Release();
    }
    IDispatch* get() const { return p_; }
    IDispatch** put() {
        // An out-parameter is overwritten blindly, so the reference held until now has to go
        // first.
        reset();
        return &p_;
    }

private:
    IDispatch* p_ = nullptr;
};

HRESULT IdOf(IDispatch* d, const wchar_t* name, DISPID& id) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    return d->GetIDsOfNames(IID_NULL, names, 1, kLocale, &id);
}

struct CallResult {
    HRESULT hr;
    UINT argErr;
};

// One late-bound call by name; args are given first first.
CallResult Call(IDispatch* d, const wchar_t* name, WORD flags, std::vector<VARIANT> args, VARIANT* result,
                std::vector<DISPID> named = {}) {
    // Stays DISPID_UNKNOWN if the lookup gives no id.
    DISPID id = DISPID_UNKNOWN;
    const HRESULT idHr = IdOf(d, name, id);
    // A failed name lookup is returned as the result of the call and Invoke is never reached. That
    // is how the "Quit" case gets DISP_E_UNKNOWNNAME.
    if (FAILED(idHr)) return {idHr, 0};
    // DISPPARAMS wants the last argument first: Cells(3, 2) is sent as {2, 3}. The vector is the
    // function's own copy, but a shallow one, so strings, arrays and objects in it still belong to
    // the caller and are not freed here.
    std::reverse(args.begin(), args.end());
    // Automation matches named ids to the front of the reversed array. A property put names its
    // single value DISPID_PROPERTYPUT, so the two line up at index 0.
    DISPPARAMS params{args.empty() ? nullptr : args.data(), named.empty() ? nullptr : named.data(),
                      static_cast<UINT>(args.size()), static_cast<UINT>(named.size())};
    EXCEPINFO excep{};
    // No test expects this number, so a check for index 0 or 1 cannot pass just because the server
    // left the value unset.
    UINT argErr = 12345;
    const HRESULT hr = d->Invoke(id, IID_NULL, kLocale, flags, &params, result, &excep, &argErr);
    return {hr, argErr};
}

// This and the next helpers set only the type and the value. They own no memory, so their results
// need no VariantClear.
VARIANT I4(long v) {
    VARIANT x;
    V_VT(&x) = VT_I4;
    V_I4(&x) = v;
    return x;
}
VARIANT I2(short v) {
    VARIANT x;
    V_VT(&x) = VT_I2;
    V_I2(&x) = v;
    return x;
}
VARIANT R8(double v) {
    VARIANT x;
    V_VT(&x) = VT_R8;
    V_R8(&x) = v;
    return x;
}
VARIANT Bool(bool v) {
    VARIANT x;
    V_VT(&x) = VT_BOOL;
    // VARIANT_TRUE is -1, not 1, which is why the log shows a true value as "VT_BOOL:-1".
    V_BOOL(&x) = v ? VARIANT_TRUE : VARIANT_FALSE;
    return x;
}
// Automation's form of an argument left out: an error variant holding DISP_E_PARAMNOTFOUND. The
// argument still counts as one entry in the array, unlike an empty list.
VARIANT Missing() {
    VARIANT x;
    V_VT(&x) = VT_ERROR;
    V_ERROR(&x) = DISP_E_PARAMNOTFOUND;
    return x;
}

// The object a get or method gave.
Dispatch Take(Variant& v) {
    // A result that is no object, or a null one, gives an empty Dispatch. Callers check get()
    // before they go on.
    if (V_VT(&v.get()) != VT_DISPATCH || !V_DISPATCH(&v.get())) return Dispatch();
    IDispatch* d = V_DISPATCH(&v.get());
    // The Variant keeps its own reference and releases it when cleared, so the returned Dispatch
    // needs a second one.
    d->AddRef();
    return Dispatch(d);
}

class ComApartment {
public:
    ComApartment() : hr_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComApartment() {
        // Only a successful CoInitializeEx may be balanced. S_FALSE, for an apartment that already
        // exists on the thread, counts as success and needs its CoUninitialize too.
        if (SUCCEEDED(hr_)) ::CoUninitialize();
    }
    HRESULT result() const { return hr_; }

private:
    HRESULT hr_;
};

HWND FindSheetWindow(const wchar_t* title) { return ::FindWindowW(L"VeltraneSheetStandin", title); }

// Registers the sheet server for one test, with a log in a directory named after that test, and
// afterwards closes its windows, waits for its processes and removes the registration. The log is
// how tests see what reached the server, since it runs in another process.
class Sheet : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(apartment_.result()));
        dir_ = FreshWorkDir(testing::UnitTest::GetInstance()->current_test_info()->name());
        log_ = dir_ + L"sheet.log";
        ASSERT_EQ(RunToEnd(StandinExe("sheet-server"), L"/regserver --log " + Quote(log_), 20s), 0u);
        // Set only once registration has worked. GoogleTest runs TearDown even after a fatal
        // failure in SetUp, and the flag keeps it from unregistering what was never registered.
        registered_ = true;
    }

    void TearDown() override {
        // Close every stand-in window still open and wait for the servers to go.
        std::vector<HWND> windows;
        ::EnumWindows(
            [](HWND hwnd, LPARAM lp) -> BOOL {
                // Zeroed, so a failed GetClassNameW compares as an empty string. A longer class
                // name is cut at 63 characters and cannot match either.
                wchar_t cls[64] = {};
                ::GetClassNameW(hwnd, cls, 64);
                // The callback has to be a plain function pointer, so the lambda captures nothing
                // and reaches the vector through lp.
                if (std::wstring(cls) == L"VeltraneSheetStandin") reinterpret_cast<std::vector<HWND>*>(lp)->push_back(hwnd);
                // TRUE keeps the enumeration going; several servers may have windows open.
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&windows));
        std::vector<HANDLE> servers;
        for (HWND w : windows) {
            DWORD pid = 0;
            ::GetWindowThreadProcessId(w, &pid);
            // Opened before WM_CLOSE is posted, while the process is still there to be opened.
            // SYNCHRONIZE is all that waiting needs.
            if (HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, pid)) servers.push_back(h);
            ::PostMessageW(w, WM_CLOSE, 0, 0);
        }
        // And every server this test's log knows of, so the next test meets a fresh one.
        for (const auto& line : ReadLines(log_)) {
            // A log line has ten tab-separated fields: [1] is the process id, [2] the object and
            // [3] the kind of event. Lines with another field count are skipped.
            const auto f = SplitTabs(line);
            // Finds servers that have no window as well. They are only waited for, not told to
            // close, so a test must have dropped its references by now. A process already gone
            // cannot be opened and is skipped; one also found by its window is merely waited for
            // twice, each time through its own handle.
            if (f.size() == 10 && f[3] == "Start")
                if (HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(f[1])))) servers.push_back(h);
        }
        for (HANDLE h : servers) {
            EXPECT_EQ(::WaitForSingleObject(h, 10000), WAIT_OBJECT_0) << "a sheet server did not exit";
            ::CloseHandle(h);
        }
        // Comes after the waits, so the registration is removed once the servers have ended.
        if (registered_) {
            EXPECT_EQ(RunToEnd(StandinExe("sheet-server"), L"/unregserver", 20s), 0u);
        }
    }

    // Returns an empty Dispatch when creation fails. It uses EXPECT because ASSERT can only be
    // used in functions returning void, so each caller has to check get() itself.
    Dispatch CreateApplication() {
        CLSID clsid{};
        EXPECT_EQ(::CLSIDFromProgID(L"Excel.Application", &clsid), S_OK);
        EXPECT_TRUE(::IsEqualCLSID(clsid, kStandinClsid));
        Dispatch app;
        EXPECT_EQ(::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                     reinterpret_cast<void**>(app.put())),
                  S_OK);
        return app;
    }

    // The log lines of Invoke calls, as (object, member, flags, args, named, result).
    std::vector<std::vector<std::string>> Invokes() const {
        std::vector<std::vector<std::string>> out;
        for (const auto& line : ReadLines(log_)) {
            auto f = SplitTabs(line);
            // Drops the process id and event kind among others. In each row [0] is the object, [1]
            // the member, [2] the locale, [3] the flags, [4] the arguments, [5] the named ids and
            // [6] the HRESULT; later tests rely on these positions.
            if (f.size() == 10 && f[3] == "Invoke") out.push_back({f[2], f[4], f[5], f[6], f[7], f[8], f[9]});
        }
        return out;
    }

    ComApartment apartment_;
    std::wstring dir_, log_;
    bool registered_ = false;
};

TEST_F(Sheet, CaptureRunCallsWorkAndTheSpreadsheetStaysOpenAfterRelease) {
    // Declared outside the block because the process is examined after every reference in the
    // block is gone.
    DWORD serverPid = 0;
    {
        Dispatch app = CreateApplication();
        ASSERT_NE(app.get(), nullptr);
        // The five calls, as the capture run makes them.
        EXPECT_EQ(Call(app.get(), L"Visible", DISPATCH_PROPERTYPUT, {Bool(true)}, nullptr, {DISPID_PROPERTYPUT}).hr,
                  S_OK);
        // Each Variant keeps a reference beside the one Take hands out. The resets further down
        // drop only the Dispatch half; the Variants and app let go at the closing brace.
        Variant books, book, sheets, sheet;
        ASSERT_EQ(Call(app.get(), L"Workbooks", DISPATCH_PROPERTYGET, {}, &books).hr, S_OK);
        Dispatch booksObj = Take(books);
        ASSERT_NE(booksObj.get(), nullptr);
        ASSERT_EQ(Call(booksObj.get(), L"Add", DISPATCH_METHOD, {}, &book).hr, S_OK);
        Dispatch bookObj = Take(book);
        ASSERT_NE(bookObj.get(), nullptr);
        ASSERT_EQ(Call(bookObj.get(), L"Worksheets", DISPATCH_PROPERTYGET, {}, &sheets).hr, S_OK);
        Dispatch sheetsObj = Take(sheets);
        ASSERT_NE(sheetsObj.get(), nullptr);
        ASSERT_EQ(Call(sheetsObj.get(), L"Item", DISPATCH_PROPERTYGET, {I4(1)}, &sheet).hr, S_OK);
        Dispatch sheetObj = Take(sheet);
        ASSERT_NE(sheetObj.get(), nullptr);

        Variant name, visible, count;
        EXPECT_EQ(Call(sheetObj.get(), L"Name", DISPATCH_PROPERTYGET, {}, &name).hr, S_OK);
        ASSERT_EQ(V_VT(&name.get()), VT_BSTR);
        EXPECT_STREQ(V_BSTR(&name.get()), L"Sheet1");
        // Lower case, and with the get and method flags combined as some script clients send them.
        // The server has to accept both.
        EXPECT_EQ(Call(app.get(), L"visible", DISPATCH_PROPERTYGET | DISPATCH_METHOD, {}, &visible).hr, S_OK);
        EXPECT_EQ(V_VT(&visible.get()), VT_BOOL);
        EXPECT_EQ(V_BOOL(&visible.get()), VARIANT_TRUE);
        EXPECT_EQ(Call(booksObj.get(), L"Count", DISPATCH_PROPERTYGET, {}, &count).hr, S_OK);
        EXPECT_EQ(V_I4(&count.get()), 1);

        HWND window = FindSheetWindow(L"Sheet stand-in - Book1");
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(::IsWindowVisible(window));
        ::GetWindowThreadProcessId(window, &serverPid);
        // Equal ids would mean the object had been loaded in-process, and the checks on the
        // server's lifetime would then mean nothing.
        EXPECT_NE(serverPid, ::GetCurrentProcessId()) << "a local server, in its own process";
        // Released in reverse order at the end of this block.
        sheetObj.reset();
        sheetsObj.reset();
        bookObj.reset();
        booksObj.reset();
    }
    HANDLE server = ::OpenProcess(SYNCHRONIZE, FALSE, serverPid);
    ASSERT_NE(server, nullptr);
    // The timeout is the passing result: 1.5 seconds after the last release the process must still
    // run. This makes the test at least that slow.
    EXPECT_EQ(::WaitForSingleObject(server, 1500), static_cast<DWORD>(WAIT_TIMEOUT)) << "a shown spreadsheet stays open";
    HWND window = FindSheetWindow(L"Sheet stand-in - Book1");
    EXPECT_TRUE(window && ::IsWindowVisible(window));

    const auto calls = Invokes();
    // Only the start of the log is compared; the Name, visible and Count reads come after these
    // rows. The named id "-3" is DISPID_PROPERTYPUT, and "-" stands for an empty list.
    const std::vector<std::vector<std::string>> expected = {
        {"Application#1", "Visible", "0x0800", "PROPERTYPUT", "VT_BOOL:-1", "-3", "0x00000000"},
        {"Application#1", "Workbooks", "0x0800", "PROPERTYGET", "-", "-", "0x00000000"},
        {"Application#1.Workbooks", "Add", "0x0800", "METHOD", "-", "-", "0x00000000"},
        {"Book1", "Worksheets", "0x0800", "PROPERTYGET", "-", "-", "0x00000000"},
        {"Book1.Worksheets", "Item", "0x0800", "PROPERTYGET", "VT_I4:1", "-", "0x00000000"},
    };
    // Fatal, because the loop below indexes calls by the length of expected.
    ASSERT_GE(calls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(calls[i], expected[i]) << "call " << i;

    // Closing the window ends the server.
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(::WaitForSingleObject(server, 10000), WAIT_OBJECT_0);
    ::CloseHandle(server);
}

// One row of the table: the call to make and the HRESULT it must give. The args are shallow
// copies, so strings in them stay owned by the test.
struct ErrorCase {
    const char* what;
    const wchar_t* object;  // "app", "books" or "sheets"
    const wchar_t* member;
    WORD flags;
    std::vector<VARIANT> args;
    std::vector<DISPID> named;
    HRESULT expected;
};

// Sends one call per table row to the same live objects and compares the HRESULT. No row shows the
// application, so the server ends once the references are released and TearDown need not close a
// window.
TEST_F(Sheet, AnswersFaultyCallsAsAnAutomationServerDoes) {
    Dispatch app = CreateApplication();
    ASSERT_NE(app.get(), nullptr);
    Variant books, book, sheets;
    ASSERT_EQ(Call(app.get(), L"Workbooks", DISPATCH_PROPERTYGET, {}, &books).hr, S_OK);
    Dispatch booksObj = Take(books);
    ASSERT_EQ(Call(booksObj.get(), L"Add", DISPATCH_METHOD, {}, &book).hr, S_OK);
    Dispatch bookObj = Take(book);
    ASSERT_EQ(Call(bookObj.get(), L"Worksheets", DISPATCH_PROPERTYGET, {}, &sheets).hr, S_OK);
    Dispatch sheetsObj = Take(sheets);
    ASSERT_NE(sheetsObj.get(), nullptr);

    // Shared by the table's shallow copies and by each Call, so they are freed once, after the
    // loop.
    BSTR one = ::SysAllocString(L"1");
    BSTR word = ::SysAllocString(L"first");
    VARIANT oneText, wordText;
    V_VT(&oneText) = VT_BSTR;
    V_BSTR(&oneText) = one;
    V_VT(&wordText) = VT_BSTR;
    V_BSTR(&wordText) = word;
    // Item converts what it can: 1 as VT_I2, as VT_R8 or as the text "1" finds the sheet, while
    // "first" is a type mismatch. A number that converts but lies outside 1 to the count, here 0
    // or 2, is a bad index instead.
    const ErrorCase cases[] = {
        {"unknown member", L"app", L"Quit", DISPATCH_METHOD, {}, {}, DISP_E_UNKNOWNNAME},
        {"Item 2 of one sheet", L"sheets", L"Item", DISPATCH_PROPERTYGET, {I4(2)}, {}, DISP_E_BADINDEX},
        {"Item 0", L"sheets", L"Item", DISPATCH_PROPERTYGET, {I4(0)}, {}, DISP_E_BADINDEX},
        {"Item without its argument", L"sheets", L"Item", DISPATCH_PROPERTYGET, {}, {}, DISP_E_PARAMNOTOPTIONAL},
        {"Item with an omitted argument", L"sheets", L"Item", DISPATCH_PROPERTYGET, {Missing()}, {},
         DISP_E_PARAMNOTOPTIONAL},
        {"Item with two arguments", L"sheets", L"Item", DISPATCH_PROPERTYGET, {I4(1), I4(1)}, {},
         DISP_E_BADPARAMCOUNT},
        {"Item with a word", L"sheets", L"Item", DISPATCH_PROPERTYGET, {wordText}, {}, DISP_E_TYPEMISMATCH},
        {"Item as VT_I2", L"sheets", L"Item", DISPATCH_PROPERTYGET, {I2(1)}, {}, S_OK},
        {"Item as VT_R8", L"sheets", L"Item", DISPATCH_PROPERTYGET, {R8(1.0)}, {}, S_OK},
        {"Item as text", L"sheets", L"Item", DISPATCH_PROPERTYGET, {oneText}, {}, S_OK},
        {"put on a read-only property", L"app", L"Workbooks", DISPATCH_PROPERTYPUT, {I4(1)}, {DISPID_PROPERTYPUT},
         DISP_E_MEMBERNOTFOUND},
        {"get through a method call", L"books", L"Add", DISPATCH_PROPERTYGET, {}, {}, DISP_E_MEMBERNOTFOUND},
        {"put without the named value", L"app", L"Visible", DISPATCH_PROPERTYPUT, {Bool(true)}, {},
         DISP_E_PARAMNOTOPTIONAL},
        {"put without a value", L"app", L"Visible", DISPATCH_PROPERTYPUT, {}, {}, DISP_E_PARAMNOTOPTIONAL},
        {"named argument on a get", L"sheets", L"Count", DISPATCH_PROPERTYGET, {I4(1)}, {7}, DISP_E_NONAMEDARGS},
        {"Visible put false", L"app", L"Visible", DISPATCH_PROPERTYPUT, {Bool(false)}, {DISPID_PROPERTYPUT}, S_OK},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Compared through std::wstring because == on two wchar_t pointers would compare
        // addresses. Any name other than "app" or "books" selects the sheets.
        IDispatch* target = c.object == std::wstring(L"app") ? app.get()
                            : c.object == std::wstring(L"books") ? booksObj.get()
                                                                  : sheetsObj.get();
        Variant result;
        EXPECT_EQ(Call(target, c.member, c.flags, c.args, &result, c.named).hr, c.expected);
        // The successful gets are all Item calls, so each must give an object. The successful put
        // has no result to check.
        if (c.expected == S_OK && c.flags == DISPATCH_PROPERTYGET) {
            EXPECT_EQ(V_VT(&result.get()), VT_DISPATCH);
        }
    }
    ::SysFreeString(one);
    ::SysFreeString(word);

    DISPID id;
    EXPECT_EQ(IdOf(app.get(), L"WORKBOOKS", id), S_OK) << "names are matched without regard to case";
    UINT count = 99;
    EXPECT_EQ(app.get()->GetTypeInfoCount(&count), S_OK);
    // No type information is offered, so clients are left with binding by name.
    EXPECT_EQ(count, 0u);
}

// Reads one property without showing the application, then drops the only object reference and
// expects the process to end by itself, the opposite of the shown case above.
TEST_F(Sheet, AnInvisibleSpreadsheetEndsWithItsLastReference) {
    Dispatch app = CreateApplication();
    ASSERT_NE(app.get(), nullptr);
    Variant name;
    ASSERT_EQ(Call(app.get(), L"Name", DISPATCH_PROPERTYGET, {}, &name).hr, S_OK);
    ASSERT_TRUE(WaitUntil([&] { return !ReadLines(log_).empty(); }, 5s));
    // There is no visible window to ask for the process id, so it comes from field 1 of the first
    // log line. The wait before it guarantees that there is a first line.
    const DWORD pid = static_cast<DWORD>(std::stoul(SplitTabs(ReadLines(log_).front()).at(1)));
    HANDLE server = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    ASSERT_NE(server, nullptr);
    // The Variant holds only a string, so this is the last reference. The process handle is
    // already open, so the exit cannot be missed.
    app.reset();
    EXPECT_EQ(::WaitForSingleObject(server, 10000), WAIT_OBJECT_0);
    ::CloseHandle(server);
}

TEST_F(Sheet, ClosingTheWindowCutsOffAClientThatStillHoldsObjects) {
    Dispatch app = CreateApplication();
    ASSERT_NE(app.get(), nullptr);
    ASSERT_EQ(Call(app.get(), L"Visible", DISPATCH_PROPERTYPUT, {Bool(true)}, nullptr, {DISPID_PROPERTYPUT}).hr, S_OK);
    HWND window = nullptr;
    // The title has no book name because no workbook was added. The lambda stores the window it
    // finds for use after the wait.
    ASSERT_TRUE(WaitUntil([&] { return (window = FindSheetWindow(L"Sheet stand-in")) != nullptr; }, 5s));
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    HANDLE server = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    ASSERT_NE(server, nullptr);
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(::WaitForSingleObject(server, 10000), WAIT_OBJECT_0) << "a leaked reference keeps nothing alive";
    ::CloseHandle(server);
    Variant visible;
    // The client's pointer is still valid but its server is gone. Only failure is required, not a
    // particular HRESULT.
    EXPECT_NE(Call(app.get(), L"Visible", DISPATCH_PROPERTYGET, {}, &visible).hr, S_OK);
}

// Does without the fixture because registering and unregistering are what it checks. It ends with
// the name removed, so nothing is left for the next test.
TEST(SheetRegistration, UnregisterRemovesTheName) {
    ComApartment apartment;
    ASSERT_TRUE(SUCCEEDED(apartment.result()));
    ASSERT_EQ(RunToEnd(StandinExe("sheet-server"), L"/regserver", 20s), 0u);
    CLSID clsid{};
    EXPECT_EQ(::CLSIDFromProgID(L"Excel.Application", &clsid), S_OK);
    ASSERT_EQ(RunToEnd(StandinExe("sheet-server"), L"/unregserver", 20s), 0u);
    EXPECT_EQ(::CLSIDFromProgID(L"Excel.Application", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(RunToEnd(StandinExe("sheet-server"), L"/unregserver", 20s), 0u) << "again: nothing to remove";
    EXPECT_EQ(RunToEnd(StandinExe("sheet-server"), L"", 20s), 2u) << "no command: usage error";
}

}  // namespace

namespace {

// Allocates a string that somebody must free. Array and Put do so for values handed to them;
// RangeOf and the error table free theirs by hand.
VARIANT Text(const wchar_t* text) {
    VARIANT x;
    V_VT(&x) = VT_BSTR;
    V_BSTR(&x) = ::SysAllocString(text);
    return x;
}

// A 1-D (rows 0) or rows x columns SAFEARRAY of VARIANTs; the caller owns it.
VARIANT Array(int rows, int columns, std::vector<VARIANT> items) {
    // Both dimensions count from 1. For a 1-D array the first bound holds the columns and the
    // second is ignored.
    SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(rows ? rows : columns), 1}, {static_cast<ULONG>(columns), 1}};
    SAFEARRAY* array = ::SafeArrayCreate(VT_VARIANT, rows ? 2 : 1, bounds);
    // SafeArrayPutElement stores a copy, so each item is cleared afterwards and the caller's
    // strings are used up.
    for (std::size_t i = 0; i < items.size(); ++i) {
        LONG index[2];
        if (rows) {
            // Items are given row by row. In a 2 x 2 array item 2 goes to row 2 / 2 + 1 = 2 and
            // column 2 % 2 + 1 = 1.
            index[0] = static_cast<LONG>(i / columns) + 1;
            index[1] = static_cast<LONG>(i % columns) + 1;
        } else {
            index[0] = static_cast<LONG>(i) + 1;
        }
        ::SafeArrayPutElement(array, index, &items[i]);
        ::VariantClear(&items[i]);
    }
    VARIANT x;
    V_VT(&x) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(&x) = array;
    return x;
}

// Adds a CSV dump of the cells and starts each test with a shown application and the first sheet
// of a new workbook. Its objects are destroyed before the base class's apartment, so they are
// released while COM is still initialised.
class SheetCells : public Sheet {
protected:
    // Repeats the base steps instead of calling them because the registration command itself has
    // to carry the --dump option.
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(apartment_.result()));
        dir_ = FreshWorkDir(testing::UnitTest::GetInstance()->current_test_info()->name());
        log_ = dir_ + L"sheet.log";
        dump_ = dir_ + L"cells.csv";
        ASSERT_EQ(RunToEnd(StandinExe("sheet-server"), L"/regserver --log " + Quote(log_) + L" --dump " + Quote(dump_), 20s),
                  0u);
        registered_ = true;
        app_ = CreateApplication();
        ASSERT_NE(app_.get(), nullptr);
        ASSERT_EQ(Call(app_.get(), L"Visible", DISPATCH_PROPERTYPUT, {Bool(true)}, nullptr, {DISPID_PROPERTYPUT}).hr, S_OK);
        Variant books, book, sheets, sheet;
        ASSERT_EQ(Call(app_.get(), L"Workbooks", DISPATCH_PROPERTYGET, {}, &books).hr, S_OK);
        Dispatch booksObj = Take(books);
        ASSERT_EQ(Call(booksObj.get(), L"Add", DISPATCH_METHOD, {}, &book).hr, S_OK);
        Dispatch bookObj = Take(book);
        ASSERT_EQ(Call(bookObj.get(), L"Worksheets", DISPATCH_PROPERTYGET, {}, &sheets).hr, S_OK);
        Dispatch sheetsObj = Take(sheets);
        ASSERT_EQ(Call(sheetsObj.get(), L"Item", DISPATCH_PROPERTYGET, {I4(1)}, &sheet).hr, S_OK);
        sheet_ = Take(sheet);
        ASSERT_NE(sheet_.get(), nullptr);
    }

    void TearDown() override {
        // Released before the base class closes the window and waits for the process, so no object
        // is held past its server.
        sheet_.reset();
        app_.reset();
        Sheet::TearDown();
    }

    Dispatch RangeOf(const wchar_t* text) {
        Variant r;
        // Kept in a named vector so the string can be freed after the call; Call sees only a
        // shallow copy.
        std::vector<VARIANT> args{Text(text)};
        EXPECT_EQ(Call(sheet_.get(), L"Range", DISPATCH_PROPERTYGET, args, &r).hr, S_OK) << Narrow(text);
        ::VariantClear(&args[0]);
        return Take(r);
    }

    // Takes ownership of value and clears it whether or not the put worked. Do not pass one that
    // something else will clear.
    HRESULT Put(IDispatch* range, VARIANT value) {
        const HRESULT hr = Call(range, L"Value", DISPATCH_PROPERTYPUT, {value}, nullptr, {DISPID_PROPERTYPUT}).hr;
        ::VariantClear(&value);
        return hr;
    }

    // Tests read this right after a put without waiting, so they rely on the file being written
    // before the put returns.
    std::vector<std::string> Dump() const { return ReadLines(dump_); }

    std::wstring dump_;
    Dispatch app_, sheet_;
};

TEST_F(SheetCells, OnePutWritesAWholeRowAndCellsReadBack) {
    Dispatch row = RangeOf(L"A1:D1");
    ASSERT_NE(row.get(), nullptr);
    EXPECT_EQ(Put(row.get(), Array(0, 4, {I4(1), Text(L"a"), R8(2.5), Text(L"say \"hi\"")})), S_OK);
    // CSV form: text is quoted and inner quotes are doubled, numbers are bare.
    EXPECT_EQ(Dump(), (std::vector<std::string>{"1,\"a\",2.5,\"say \"\"hi\"\"\""}));

    // A single cell by Cells(row, column), and a 2 x 2 block from a 2-D array.
    Variant cellVar;
    ASSERT_EQ(Call(sheet_.get(), L"Cells", DISPATCH_PROPERTYGET, {I4(3), I2(2)}, &cellVar).hr, S_OK);
    Dispatch cell = Take(cellVar);
    EXPECT_EQ(Put(cell.get(), R8(127.5)), S_OK);
    // Dollar signs, lower case and swapped corners are all accepted: the reference means B4:C5, as
    // the log shows further down. The first item, 1, therefore lands in B4.
    EXPECT_EQ(Put(RangeOf(L"$c$4:B5").get(), Array(2, 2, {I4(1), I4(2), Text(L"x"), Bool(true)})), S_OK);
    // The dump covers A1 to D5, the furthest column and row written. Untouched cells are empty
    // fields, so row 2 is three commas.
    EXPECT_EQ(Dump(), (std::vector<std::string>{"1,\"a\",2.5,\"say \"\"hi\"\"\"", ",,,", ",127.5,,", ",1,2,",
                                                ",\"x\",TRUE,"}));

    // Values come back as the spreadsheet keeps them: numbers as VT_R8, text as VT_BSTR.
    Variant one, text, block;
    ASSERT_EQ(Call(RangeOf(L"A1").get(), L"Value", DISPATCH_PROPERTYGET, {}, &one).hr, S_OK);
    // It was put as VT_I4, so this shows that the integer type is not kept.
    EXPECT_EQ(V_VT(&one.get()), VT_R8);
    EXPECT_EQ(V_R8(&one.get()), 1.0);
    ASSERT_EQ(Call(RangeOf(L"B1").get(), L"Value", DISPATCH_PROPERTYGET, {}, &text).hr, S_OK);
    ASSERT_EQ(V_VT(&text.get()), VT_BSTR);
    EXPECT_STREQ(V_BSTR(&text.get()), L"a");
    ASSERT_EQ(Call(RangeOf(L"B4:C5").get(), L"Value", DISPATCH_PROPERTYGET, {}, &block).hr, S_OK);
    ASSERT_EQ(V_VT(&block.get()), VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(::SafeArrayGetDim(V_ARRAY(&block.get())), 2u);
    VARIANT element;
    ::VariantInit(&element);
    // Row 2, column 1 of B4:C5 is B5, where the put stored "x".
    LONG index[2] = {2, 1};
    ASSERT_EQ(::SafeArrayGetElement(V_ARRAY(&block.get()), index, &element), S_OK);
    EXPECT_EQ(V_VT(&element), VT_BSTR);
    ::VariantClear(&element);

    // The puts are logged with their values, the array in full.
    std::vector<std::string> puts;
    for (const auto& call : Invokes())
        if (call[1] == "Value" && call[3] == "PROPERTYPUT") puts.push_back(call[0] + " " + call[4]);
    ASSERT_EQ(puts.size(), 3u);
    // The log does not double inner quotes as the CSV does.
    EXPECT_EQ(puts[0], "Book1!Sheet1!A1:D1 VT_ARRAY|VT_VARIANT:[1,\"a\",2.5,\"say \"hi\"\"]");
    // A lone VT_R8 is logged with its type and six decimals, while inside an array the same type
    // appears as a bare 2.5.
    EXPECT_EQ(puts[1], "Book1!Sheet1!B3 VT_R8:127.500000");
    EXPECT_EQ(puts[2], "Book1!Sheet1!B4:C5 VT_ARRAY|VT_VARIANT:[[1,2],[\"x\",VT_BOOL:-1]]");

    // The window shows the cells.
    HWND window = FindSheetWindow(L"Sheet stand-in - Book1");
    ASSERT_NE(window, nullptr);
    // The inner call finds the window's first ListBox and the outer one searches after it, so the
    // grid is the second ListBox child.
    HWND grid = ::FindWindowExW(window, ::FindWindowExW(window, nullptr, L"ListBox", nullptr), L"ListBox", nullptr);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(::SendMessageW(grid, LB_GETCOUNT, 0, 0), 6) << "a header and five rows";
    wchar_t line[256] = {};
    ::SendMessageW(grid, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(line));
    // Item 0 is the header, so item 1 is the first row: its row number, then the cells, separated
    // by tabs.
    EXPECT_STREQ(line, L"1\t1\ta\t2.5\tsay \"hi\"");
}

TEST_F(SheetCells, ShapesFillAsTheSpreadsheetFillsThem) {
    // A scalar into every cell; a row repeated down; a short array padded with #N/A.
    EXPECT_EQ(Put(RangeOf(L"A1:C1").get(), Text(L"z")), S_OK);
    EXPECT_EQ(Put(RangeOf(L"A2:B3").get(), Array(0, 2, {I4(7), I4(8)})), S_OK);
    EXPECT_EQ(Put(RangeOf(L"A4:C4").get(), Array(0, 2, {I4(5), I4(6)})), S_OK);
    EXPECT_EQ(Put(RangeOf(L"A5").get(), Array(0, 3, {I4(9), I4(10), I4(11)})), S_OK) << "extra values dropped";
    EXPECT_EQ(Put(RangeOf(L"C1").get(), Variant().get()), S_OK) << "empty clears";
    // Row 1 ends empty because C1 was cleared after "z" filled it. In row 4 two values met three
    // cells, so the last is #N/A, and A5 kept only 9 of its three values.
    EXPECT_EQ(Dump(), (std::vector<std::string>{"\"z\",\"z\",", "7,8,", "7,8,", "5,6,#N/A", "9,,"}));
}

struct CellErrorCase {
    const char* what;
    const wchar_t* member;  // on the sheet, or "Value" on A1
    WORD flags;
    std::vector<VARIANT> args;
    std::vector<DISPID> named;
    HRESULT expected;
    // An index into the reversed arguments. Cells("row", 1) is sent as {1, "row"}, so a bad row is
    // reported as 1; a lone argument is always 0.
    UINT argErr;  // checked when not 99
};

TEST_F(SheetCells, FaultyCallsAreAnsweredAsAnAutomationServerDoes) {
    Dispatch a1 = RangeOf(L"A1");
    ASSERT_NE(a1.get(), nullptr);
    VARIANT object;
    V_VT(&object) = VT_DISPATCH;
    // Borrowed from a1 without AddRef, so this VARIANT must never be cleared.
    V_DISPATCH(&object) = a1.get();
    SAFEARRAYBOUND three[3] = {{1, 0}, {1, 0}, {1, 0}};
    VARIANT cube;
    V_VT(&cube) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(&cube) = ::SafeArrayCreate(VT_VARIANT, 3, three);
    // A value of the wrong type is a type mismatch with its index. A value of the right type that
    // names no cell, such as row 0, "1A" or the column after the last one, XFD, is an exception
    // instead.
    const CellErrorCase cases[] = {
        {"Range without its text", L"Range", DISPATCH_PROPERTYGET, {}, {}, DISP_E_PARAMNOTOPTIONAL, 99},
        {"Range with two texts", L"Range", DISPATCH_PROPERTYGET, {Text(L"A1"), Text(L"B1")}, {}, DISP_E_BADPARAMCOUNT, 99},
        {"Range of no reference", L"Range", DISPATCH_PROPERTYGET, {Text(L"1A")}, {}, DISP_E_EXCEPTION, 99},
        {"Range beyond XFD", L"Range", DISPATCH_PROPERTYGET, {Text(L"XFE1")}, {}, DISP_E_EXCEPTION, 99},
        {"Range of an object", L"Range", DISPATCH_PROPERTYGET, {object}, {}, DISP_E_TYPEMISMATCH, 0},
        {"Cells with a word for the row", L"Cells", DISPATCH_PROPERTYGET, {Text(L"row"), I4(1)}, {},
         DISP_E_TYPEMISMATCH, 1},
        {"Cells row 0", L"Cells", DISPATCH_PROPERTYGET, {I4(0), I4(1)}, {}, DISP_E_EXCEPTION, 99},
        {"Cells with one argument", L"Cells", DISPATCH_PROPERTYGET, {I4(1)}, {}, DISP_E_PARAMNOTOPTIONAL, 99},
        {"Cells through a method call", L"Cells", DISPATCH_METHOD, {I4(1), I4(1)}, {}, DISP_E_MEMBERNOTFOUND, 99},
        {"put an object", L"Value", DISPATCH_PROPERTYPUT, {object}, {DISPID_PROPERTYPUT}, DISP_E_TYPEMISMATCH, 0},
        {"put a 3-D array", L"Value", DISPATCH_PROPERTYPUT, {cube}, {DISPID_PROPERTYPUT}, DISP_E_TYPEMISMATCH, 0},
        {"put without the named value", L"Value", DISPATCH_PROPERTYPUT, {I4(1)}, {}, DISP_E_PARAMNOTOPTIONAL, 99},
        {"Value with a named argument", L"Value", DISPATCH_PROPERTYGET, {I4(1)}, {5}, DISP_E_NONAMEDARGS, 99},
    };
    for (const CellErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Value belongs to a range and goes to A1; Range and Cells are members of the sheet.
        IDispatch* target = std::wstring(c.member) == L"Value" ? a1.get() : sheet_.get();
        Variant result;
        const CallResult r = Call(target, c.member, c.flags, c.args, &result, c.named);
        EXPECT_EQ(r.hr, c.expected);
        if (c.argErr != 99) {
            EXPECT_EQ(r.argErr, c.argErr);
        }
    }
    for (const CellErrorCase& c : cases) {
        for (VARIANT v : c.args) {
            // Frees only the strings made inside the table, after their last use. The borrowed
            // object and the array are skipped: a1 releases the one, and the other is destroyed
            // once below.
            if (V_VT(&v) == VT_BSTR) ::SysFreeString(V_BSTR(&v));
        }
    }
    ::SafeArrayDestroy(V_ARRAY(&cube));
    // The puts in the table all have to fail, so the dump must be missing or empty.
    EXPECT_TRUE(ReadLines(dump_).empty()) << "no faulty put wrote a cell";
}

}  // namespace
