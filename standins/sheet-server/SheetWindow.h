#pragma once
// The spreadsheet's window, shown while the application is visible: its title names the
// newest workbook ("Sheet stand-in - Book1"), a list shows every workbook with its sheets, and
// a grid below it the cells of the newest workbook's first sheet.
#include <windows.h>

#include <string>
#include <vector>

#include "standins/common/StandinWindow.h"

namespace veltrane::standins {

class Application;

// Posted to the server thread when the user closes a window; handled outside any window
// procedure, since it may end the application object that owns the window.
inline constexpr UINT kMsgWindowClosed = WM_APP + 1;

class SheetWindow : public StandinWindow {
public:
    static constexpr wchar_t kClassName[] = L"VeltraneSheetStandin";
    static constexpr wchar_t kTitlePrefix[] = L"Sheet stand-in";

    explicit SheetWindow(Application& owner);
    ~SheetWindow();

    void Show(bool visible);
    // grid: the cells of the newest workbook's first sheet, tab-separated lines (header first).
    void Update(const std::wstring& newestBook, const std::vector<std::wstring>& lines,
                const std::vector<std::wstring>& grid);
    static int VisibleCount();
    // Windows made visible from now on open maximised.
    static void OpenMaximised(bool maximised);

private:
    LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp) override;
    void OnCreate() override;
    void OnSize(int width, int height);
    void OnClose();

    Application& owner_;
    HWND list_ = nullptr;
    HWND grid_ = nullptr;
    bool visible_ = false;
};

}  // namespace veltrane::standins
