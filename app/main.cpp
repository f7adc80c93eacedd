// Process entry: the application, its windows and the message loop.
#include <windows.h>

#include "app/VeltraneApplication.h"
#include "desktop/UserLanguage.h"
#include "winui/Application.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    veltrane::texts::UseLanguage(veltrane::UserLanguage());
    try {
        veltrane::VeltraneApplication app;
        return app.Run();
    } catch (...) {
        // A start-up failure: report it, then end as a normal run does.
        veltrane::winui::ShowCurrentException();
    }
    return 0;
}
