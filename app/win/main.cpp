// Process entry: the application object, the three windows, the message loop.
#include <windows.h>

#include <optional>

#include "app/win/Unit1.h"
#include "app/win/Unit3.h"
#include "planning/win/Unit2.h"
#include "winui/Application.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace veltrane;
    try {
        winui::Application app;
        TForm1 form1;  // shows the start-up message before any window of ours is visible
        Form1 = &form1;
        TForm2 form2(form1.Edit1, form1.Edit2);
        Form2 = &form2;
        TForm3 form3;
        Form3 = &form3;
        form1.Attach(form2, form3);
        app.Run();
        Form1 = nullptr;
        Form2 = nullptr;
        Form3 = nullptr;
    } catch (...) {
        // A start-up failure: report it, then end as a normal run does.
        winui::ShowCurrentException();
    }
    return 0;
}
