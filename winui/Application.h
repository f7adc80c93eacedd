#pragma once
// The application object: COM for the user-interface thread, the message loop with the forms'
// dialog keys (TAB, SHIFT+TAB, ENTER), the plain message box and the error box.
#include <windows.h>

#include <exception>
#include <string>
#include <vector>

#include "winui/Com.h"

namespace veltrane::winui {

class Form;

class Application {
public:
    // Initialises COM apartment-threaded for this thread; throws rtl::EOleSysError on failure.
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The one instance while it lives; null before and after.
    static Application* Current();

    void AddForm(Form& form);
    void RemoveForm(Form& form);
    // The first form created is the main form; closing it ends Run.
    Form* MainForm() const { return forms_.empty() ? nullptr : forms_.front(); }

    // Shows the main form, then takes and dispatches messages until the loop is ended:
    // the main form's closing ends it with 0, PostQuitMessage with its status. Returns that status.
    int Run();

private:
    bool PreTranslate(MSG& msg);

    com::Apartment apartment_;
    std::vector<Form*> forms_;
};

// The title the system never sets: the exe's file name rule ("veltrane.exe" -> "veltrane").
std::wstring ApplicationTitleW();

// A modal box with the text, no icon and one OK button, captioned with the application title.
void ShowPlainMessage(const std::string& text);

// The error box: the text with the full-stop rule, an error icon, one OK button.
void ShowErrorBox(const std::string& message);

// The text the error box shows for a failure: rtl::Exception and other std::exception give
// what(), std::bad_alloc "Out of memory", anything else the empty text.
std::string ExceptionMessage(std::exception_ptr failure) noexcept;

// Shows the failure being handled (call inside a catch block). Never throws.
void ShowCurrentException() noexcept;

}  // namespace veltrane::winui
