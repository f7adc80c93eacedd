// Process entry. (A bare window until the application shell lands.)
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    MessageBoxW(nullptr, L"Veltrane", L"Veltrane", MB_OK);
    return 0;
}
