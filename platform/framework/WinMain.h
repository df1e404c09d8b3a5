#pragma once
// The process's main function and the framework's entry it hands over to. The
// platform's process entry (platform/entry) calls the program's WinMain.

#include "platform/com/WinTypes.h"

#define WINAPI
#define AFXAPI
#define PASCAL
#define CALLBACK

// A module instance is an opaque handle; there is one module, the program.
struct HinstanceTag;
using HINSTANCE = HinstanceTag*;
using LPTSTR = wchar_t*;

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;

// Defined by the program.
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow);

// Runs the application object: InitInstance, then either its message loop or its end.
int AFXAPI AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow);
