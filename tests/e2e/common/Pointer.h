#pragma once
// A left click where an operator's would land: the real pointer moved to a screen point, then
// the button pressed and released there through the system's input queue.
#include <windows.h>

namespace e2e {

void ClickAt(POINT screen);
inline void ClickAt(int x, int y) { ClickAt(POINT{x, y}); }

}  // namespace e2e
