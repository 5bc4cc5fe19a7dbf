// windows.h for the Windows backend, minus the macros that collide with the
// engine's own names (gfx::RGB, Windows::MessageBox, ...). Every file of this
// folder includes this instead of windows.h; use the explicit ...W forms of
// the functions whose macros are removed here.
#pragma once

#include <windows.h>

#undef RGB
#undef MessageBox
#undef CreateWindow
#undef DrawText
#undef GetObject
