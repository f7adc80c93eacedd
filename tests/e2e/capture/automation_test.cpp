// The spreadsheet automation against a purpose-built automation server registered in this
// process under "Excel.Application": what each call carries, and that every reference is
// released, in reverse order, on every way out.
#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>

#include <map>
#include <string>
#include <vector>

#include "results/SweepRecord.h"
#include "results/WorkbookWriter.h"
#include "desktop/SpreadsheetAutomation.h"
#include "rtl/Errors.h"
#include "winui/Com.h"
#include "winui/Strings.h"

using namespace veltrane;

namespace {

// {6F3E2A51-0C8B-4D7E-9B61-2E5A7C1D9F40}
const CLSID kFakeClsid = {0x6f3e2a51, 0x0c8b, 0x4d7e, {0x9b, 0x61, 0x2e, 0x5a, 0x7c, 0x1d, 0x9f, 0x40}};
// Wine's CLSIDFromProgID reads the machine's classes only, so the fake goes there (the test
// prefix is ours alone).
const HKEY kClassesRoot = HKEY_LOCAL_MACHINE;
const wchar_t* kProgIdKey = L"Software\\Classes\\Excel.Application\\CLSID";

struct Journal {
    std::vector<std::string> lines;
    std::map<std::string, std::string> failWith;  // member -> "exception" or "empty"
    int alive = 0;
};
Journal* g_journal = nullptr;

std::string Narrow(const wchar_t* w) { return winui::Narrow(w); }

// A variant argument as the journal writes it: its type, a colon and its value; a 1-D array of
// variants as [elements].
std::string Describe(const VARIANT& a) {
    char buf[64];
    switch (a.vt) {
    case VT_EMPTY: return "0:";
    case VT_BOOL: return "11:" + std::to_string(a.boolVal);
    case VT_I4: return "3:" + std::to_string(a.lVal);
    case VT_R8: std::snprintf(buf, sizeof buf, "5:%.17g", a.dblVal); return buf;
    case VT_BSTR: return "8:\"" + winui::Narrow(std::wstring(a.bstrVal, SysStringLen(a.bstrVal))) + "\"";
    case VT_ARRAY | VT_VARIANT: {
        std::string out = std::to_string(a.vt) + ":[";
        if (SafeArrayGetDim(a.parray) != 1) return out + "dims]";
        LONG lo = 0, hi = -1;
        SafeArrayGetLBound(a.parray, 1, &lo);
        SafeArrayGetUBound(a.parray, 1, &hi);
        out += "lb=" + std::to_string(lo);
        for (LONG i = lo; i <= hi; ++i) {
            VARIANT e;
            VariantInit(&e);
            SafeArrayGetElement(a.parray, &i, &e);
            out += " " + Describe(e);
            VariantClear(&e);
        }
        return out + "]";
    }
    default: return std::to_string(a.vt) + ":?";
    }
}

class FakeObject final : public IDispatch {
public:
    FakeObject(std::string kind) : kind_(std::move(kind)) { ++g_journal->alive; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG r = --refs_;
        if (r == 0) {
            g_journal->lines.push_back("release " + kind_);
            --g_journal->alive;
            delete this;
        }
        return r;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override { *n = 0; return S_OK; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
        const std::string name = Narrow(names[0]);
        char buf[96];
        std::snprintf(buf, sizeof buf, "ids %s.%s n=%u lcid=%04lX", kind_.c_str(), name.c_str(), count,
                      static_cast<unsigned long>(lcid));
        g_journal->lines.push_back(buf);
        for (int i = 0; i < static_cast<int>(std::size(kMembers)); ++i)
            if (name == kMembers[i]) { ids[0] = i + 1; return S_OK; }
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* p, VARIANT* result,
                                     EXCEPINFO* info, UINT*) override {
        const std::string member = kMembers[id - 1];
        std::string line = "invoke " + kind_ + "." + member + " flags=" + std::to_string(flags) +
                           " lcid=" + std::to_string(lcid) + " args=" + std::to_string(p->cArgs) +
                           " named=" + std::to_string(p->cNamedArgs);
        if (p->cNamedArgs) line += " dispid=" + std::to_string(p->rgdispidNamedArgs[0]);
        for (UINT i = 0; i < p->cArgs; ++i) line += " vt=" + Describe(p->rgvarg[i]);
        line += result ? " result" : " noresult";
        g_journal->lines.push_back(line);

        if (auto f = g_journal->failWith.find(member); f != g_journal->failWith.end()) {
            if (f->second == "exception") {
                info->pfnDeferredFillIn = [](EXCEPINFO* e) -> HRESULT {
                    g_journal->lines.push_back("deferred fill-in");
                    e->bstrDescription = SysAllocString(L"The sheet says no");
                    e->scode = E_FAIL;
                    return S_OK;
                };
                return DISP_E_EXCEPTION;
            }
            if (f->second == "empty") return S_OK;  // result stays VT_EMPTY
        }
        static const std::map<std::string, std::string> kYields = {
            {"Workbooks", "workbooks"}, {"Add", "workbook"}, {"Worksheets", "sheets"}, {"Item", "worksheet"},
            {"Range", "range"}};
        if (auto y = kYields.find(member); y != kYields.end() && result) {
            result->vt = VT_DISPATCH;
            result->pdispVal = new FakeObject(y->second);
        }
        return S_OK;
    }

private:
    static constexpr const char* kMembers[] = {"Visible", "Workbooks", "Add", "Worksheets", "Item", "Range", "Value"};
    std::string kind_;
    ULONG refs_ = 1;
};

class FakeFactory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (outer) return CLASS_E_NOAGGREGATION;
        g_journal->lines.push_back("create");
        auto* app = new FakeObject("application");
        const HRESULT hr = app->QueryInterface(iid, out);
        app->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

// Points "Excel.Application" at the fake for the test's lifetime; puts back whatever was there.
class ProgIdScope {
public:
    explicit ProgIdScope(bool registerIt) {
        wchar_t buf[64] = {};
        DWORD size = sizeof buf;
        had_ = RegGetValueW(kClassesRoot, kProgIdKey, nullptr, RRF_RT_REG_SZ, nullptr, buf, &size) == ERROR_SUCCESS;
        if (had_) old_ = buf;
        RegDeleteTreeW(kClassesRoot, L"Software\\Classes\\Excel.Application");
        if (registerIt) {
            wchar_t clsid[64];
            StringFromGUID2(kFakeClsid, clsid, 64);
            RegSetKeyValueW(kClassesRoot, kProgIdKey, nullptr, REG_SZ, clsid,
                            static_cast<DWORD>((wcslen(clsid) + 1) * sizeof(wchar_t)));
        }
    }
    ~ProgIdScope() {
        RegDeleteTreeW(kClassesRoot, L"Software\\Classes\\Excel.Application");
        if (had_)
            RegSetKeyValueW(kClassesRoot, kProgIdKey, nullptr, REG_SZ, old_.c_str(),
                            static_cast<DWORD>((old_.size() + 1) * sizeof(wchar_t)));
    }

private:
    bool had_ = false;
    std::wstring old_;
};

class Automation : public testing::Test {
protected:
    void SetUp() override {
        g_journal = &journal_;
        ASSERT_EQ(CoRegisterClassObject(kFakeClsid, &factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_), S_OK);
    }
    void TearDown() override {
        CoRevokeClassObject(cookie_);
        g_journal = nullptr;
    }
    std::vector<std::string> Invokes() const {
        std::vector<std::string> out;
        for (const auto& l : journal_.lines)
            if (l.starts_with("invoke") || l.starts_with("release") || l.starts_with("create")) out.push_back(l);
        return out;
    }

    com::Apartment apartment_;
    Journal journal_;
    FakeFactory factory_;
    DWORD cookie_ = 0;
};

}  // namespace

TEST_F(Automation, FiveCallsWithExactKindsThenReleaseInReverse) {
    ProgIdScope progId(true);
    {
        auto session = SpreadsheetAutomation().StartSpreadsheet();
        EXPECT_EQ(journal_.alive, 5);
    }
    const std::vector<std::string> expected = {
        "create",
        "invoke application.Visible flags=4 lcid=2048 args=1 named=1 dispid=-3 vt=11:-1 noresult",
        "invoke application.Workbooks flags=2 lcid=2048 args=0 named=0 result",
        "invoke workbooks.Add flags=1 lcid=2048 args=0 named=0 result",
        "invoke workbook.Worksheets flags=2 lcid=2048 args=0 named=0 result",
        "invoke sheets.Item flags=2 lcid=2048 args=1 named=0 vt=3:1 result",
        "release worksheet", "release sheets", "release workbook", "release workbooks", "release application",
    };
    EXPECT_EQ(Invokes(), expected);
    EXPECT_EQ(journal_.alive, 0);
    for (const auto& l : journal_.lines)
        if (l.starts_with("ids")) EXPECT_NE(l.find("n=1 lcid=0800"), std::string::npos) << l;
}

TEST_F(Automation, NotRegisteredFailsWithClassStringError) {
    ProgIdScope progId(false);
    try {
        SpreadsheetAutomation().StartSpreadsheet();
        ADD_FAILURE() << "no error";
    } catch (const rtl::EOleSysError& e) {
        EXPECT_EQ(static_cast<std::uint32_t>(e.code()), 0x800401F3u);
        EXPECT_EQ(std::string(e.what()), winui::OleErrorMessage(static_cast<HRESULT>(0x800401F3)));
    }
    EXPECT_TRUE(journal_.lines.empty());
}

// A failing call ends the start at that step; what was taken so far is released, the
// deferred fill-in runs, and the server's own description does not reach the message.
TEST_F(Automation, FailingCallReleasesWhatWasTaken) {
    ProgIdScope progId(true);
    journal_.failWith["Worksheets"] = "exception";
    try {
        SpreadsheetAutomation().StartSpreadsheet();
        ADD_FAILURE() << "no error";
    } catch (const rtl::EOleSysError& e) {
        EXPECT_EQ(static_cast<std::uint32_t>(e.code()), static_cast<std::uint32_t>(DISP_E_EXCEPTION));
        EXPECT_EQ(std::string(e.what()).find("The sheet says no"), std::string::npos);
    }
    EXPECT_NE(std::find(journal_.lines.begin(), journal_.lines.end(), "deferred fill-in"), journal_.lines.end());
    EXPECT_EQ(journal_.alive, 0);
    const auto inv = Invokes();
    ASSERT_GE(inv.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(inv.end() - 3, inv.end()),
              (std::vector<std::string>{"release workbook", "release workbooks", "release application"}));
}

TEST_F(Automation, NoObjectWhereTheNextStepNeedsOneIsAClearError) {
    ProgIdScope progId(true);
    journal_.failWith["Workbooks"] = "empty";
    try {
        SpreadsheetAutomation().StartSpreadsheet();
        ADD_FAILURE() << "no error";
    } catch (const rtl::EOleSysError& e) {
        EXPECT_EQ(std::string(e.what()), "The spreadsheet application gave no object for \"Workbooks\"");
    }
    EXPECT_EQ(journal_.alive, 0);
}

TEST(OleErrorMessage, SystemTextTrimmedOrCode) {
    // A code no message table knows.
    EXPECT_EQ(winui::OleErrorMessage(static_cast<HRESULT>(0x8004FEDC)), "OLE error 8004FEDC");
    // A code with text: no trailing blanks, line breaks or full stops.
    const std::string text = winui::OleErrorMessage(E_OUTOFMEMORY);
    ASSERT_FALSE(text.empty());
    EXPECT_GT(static_cast<unsigned char>(text.back()), static_cast<unsigned char>(' '));
    EXPECT_NE(text.back(), '.');
}

// Each row is one Range get for exactly its cells and one Value put of a 1-D array of
// variants: whole numbers VT_I4, measures VT_R8, texts VT_BSTR, missing fields VT_EMPTY.
TEST_F(Automation, RowsGoIntoTheSheetOnePutEach) {
    ProgIdScope progId(true);
    SweepRecord record;
    WorkbookWriter writer(record);
    {
        auto session = SpreadsheetAutomation().StartSpreadsheet();
        journal_.lines.clear();
        record.StartRun("C:\\results\\run.csv", "");
        WorkbookWriter::Attachment attached(writer, *session);
        ResultRow measured;
        measured.step = 1;
        measured.exposureLine = 1000;
        measured.exposureLineHex = "03E8";
        measured.file = "20261217091205_RG-R.bmp";
        measured.width = 64;
        measured.height = 48;
        measured.mean = 86.0313;
        measured.meanBlue = measured.meanGreen = measured.meanRed = 86.0313;
        measured.saturatedPercent = 0;
        measured.time = "2026-12-17T09:12:05";
        record.Add(measured);
        ResultRow missing;
        missing.step = 2;
        missing.exposureLine = -1;
        missing.exposureLineHex = "FFFFFFFF";
        missing.shot = 2;
        missing.time = "2026-12-17T09:12:09";
        record.Add(missing);
        record.EndRun();
        EXPECT_FALSE(writer.Attached());
        record.Add(missing);  // after the run: nothing more goes to the sheet
    }
    const std::string header =
        "invoke range.Value flags=4 lcid=2048 args=1 named=1 dispid=-3 vt=8204:[lb=0 8:\"step\" 8:\"exposure_line\" "
        "8:\"exposure_line_hex\" 8:\"shot\" 8:\"file\" 8:\"width\" 8:\"height\" 8:\"mean\" 8:\"mean_blue\" "
        "8:\"mean_green\" 8:\"mean_red\" 8:\"saturated_percent\" 8:\"temporal_variance\" 8:\"time\" "
        "8:\"zero_percent\" 8:\"temporal_variance_blue\" 8:\"temporal_variance_green\" 8:\"temporal_variance_red\" "
        "8:\"spatial_variance\" 8:\"difference_neighbour_correlation\" 8:\"phase\"] noresult";
    const std::vector<std::string> expected = {
        "invoke worksheet.Range flags=2 lcid=2048 args=1 named=0 vt=8:\"A1:U1\" result",
        header,
        "release range",
        "invoke worksheet.Range flags=2 lcid=2048 args=1 named=0 vt=8:\"A2:U2\" result",
        "invoke range.Value flags=4 lcid=2048 args=1 named=1 dispid=-3 vt=8204:[lb=0 3:1 3:1000 8:\"03E8\" 3:1 "
        "8:\"20261217091205_RG-R.bmp\" 3:64 3:48 5:86.031300000000002 5:86.031300000000002 5:86.031300000000002 "
        "5:86.031300000000002 5:0 0: 8:\"2026-12-17T09:12:05\" 0: 0: 0: 0: 0: 0: 8:\"sweep\"] noresult",
        "release range",
        "invoke worksheet.Range flags=2 lcid=2048 args=1 named=0 vt=8:\"A3:U3\" result",
        "invoke range.Value flags=4 lcid=2048 args=1 named=1 dispid=-3 vt=8204:[lb=0 3:2 3:-1 8:\"FFFFFFFF\" 3:2 0: 0: "
        "0: 0: 0: 0: 0: 0: 0: 8:\"2026-12-17T09:12:09\" 0: 0: 0: 0: 0: 0: 8:\"sweep\"] noresult",
        "release range",
        "release worksheet", "release sheets", "release workbook", "release workbooks", "release application",
    };
    EXPECT_EQ(Invokes(), expected);
    EXPECT_EQ(journal_.alive, 0);
}

// A refused put is the automation error out of SweepRecord::Add, which ends the run; the
// range is released on the way out and the writer lets go of the session.
TEST_F(Automation, RefusedPutRaisesTheAutomationError) {
    ProgIdScope progId(true);
    SweepRecord record;
    WorkbookWriter writer(record);
    auto session = SpreadsheetAutomation().StartSpreadsheet();
    record.StartRun("", "no folder");
    WorkbookWriter::Attachment attached(writer, *session);
    journal_.failWith["Value"] = "exception";
    ResultRow row;
    row.time = "2026-12-17T09:12:05";
    try {
        record.Add(row);
        ADD_FAILURE() << "no error";
    } catch (const rtl::EOleSysError& e) {
        EXPECT_EQ(static_cast<std::uint32_t>(e.code()), static_cast<std::uint32_t>(DISP_E_EXCEPTION));
        EXPECT_EQ(std::string(e.what()).find("The sheet says no"), std::string::npos);
    }
    EXPECT_EQ(record.Rows().size(), 1u);  // the results file still has it
    EXPECT_EQ(journal_.lines.back(), "release range");
}
