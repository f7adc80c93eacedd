#pragma once
// The "IIC Control Panel" window: device, register and value fields, a Write button, and a
// list of the writes it took. Each Write is logged and may latch a new exposure line.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "standins/common/ExposureChannel.h"
#include "standins/common/Standin.h"
#include "standins/common/StandinWindow.h"
#include "standins/common/WindowedMain.h"
#include "standins/iic-panel/RegisterTable.h"

namespace veltrane::standins {

struct PanelOptions : WindowedOptions {
    int edits = 3;          // number of "Edit" fields: device, register, value, then spares
    bool nested = false;    // fields inside a child container window
    bool decoys = false;    // windows of classes "TEdit" and "Editor" ahead of the fields
    POINT pos{480, 160};    // window's top-left corner, physical pixels
    std::wstring publishPath;
    // Faults, for tests of a client that must notice a dead or hung panel (0: none).
    std::uint32_t closeAfterWrites = 0;  // the window closes after this many Write clicks
    std::uint32_t hangAfterWrites = 0;   // the UI thread stops after this many Write clicks
    std::uint32_t hangOnSetText = 0;     // ... or on this WM_SETTEXT to one of the fields
    DWORD hangMs = INFINITE;             // how long it stays stopped
    // A window "Cover" over the whole screen after this many Write clicks (0: none), as any
    // program may open one during a sweep; with coverTopmost it stays above every other window.
    std::uint32_t coverAfterWrites = 0;
    bool coverTopmost = false;
    // This WM_SETTEXT to one of the fields is refused (the field keeps its text) or altered
    // (a "0" is added to the text) (0: none).
    std::uint32_t refuseSetText = 0;
    std::uint32_t alterSetText = 0;
};

class IicPanelWindow : public StandinWindow {
public:
    explicit IicPanelWindow(PanelOptions options);
    ~IicPanelWindow();

    // Creates and shows the window; writes the info file when one is named.
    void Create(HINSTANCE instance);

private:
    void OnCreate() override;
    void OnCommand(WORD id, WORD code) override;
    void OnWrite();
    void OnDestroy() override;
    void Hang(const std::string& why);
    void OpenCover();
    static LRESULT CALLBACK CoverProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept;
    static LRESULT CALLBACK FieldProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR self) noexcept;

    HWND MakeChild(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, RECT r, int id);
    std::wstring TextOf(std::size_t editIndex) const;
    void AddListLine(const std::wstring& line);
    void WriteInfo() const;

    PanelOptions options_;
    HWND writeButton_ = nullptr;
    HWND list_ = nullptr;
    HWND exposureLabel_ = nullptr;
    std::vector<HWND> edits_;
    RegisterTable table_;
    std::uint32_t writes_ = 0;
    std::uint32_t setTexts_ = 0;
    HWND cover_ = nullptr;
    ExposureChannel channel_;
    LineLog log_;
};

}  // namespace veltrane::standins
