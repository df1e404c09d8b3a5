/*
 * Defines the numeric vocabulary that windows, controls and menus share when they send messages,
 * report notifications and ask for popup menus. The values follow the Win32 ones, so code written
 * against that interface compiles unchanged against these names.
 */
#pragma once
// Window messages, notification codes and the constants that go with them.

#include "platform/framework/Types.h"
#include "platform/shell/Shell.h"

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
// Message numbers from here up are free for a program's own messages; the ones below belong to the
// system.
inline constexpr UINT WM_USER = 0x0400;

// WM_ACTIVATE states (low word of wParam).
inline constexpr UINT WA_INACTIVE = 0;
inline constexpr UINT WA_ACTIVE = 1;
inline constexpr UINT WA_CLICKACTIVE = 2;

// Button notifications (high word of a WM_COMMAND's wParam).
inline constexpr UINT BN_CLICKED = 0;
// Edit notifications.
inline constexpr UINT EN_SETFOCUS = 0x0100;
inline constexpr UINT EN_KILLFOCUS = 0x0200;
inline constexpr UINT EN_CHANGE = 0x0300;

// Common notification codes (WM_NOTIFY).
inline constexpr UINT NM_FIRST = 0U - 0U;
// Unsigned arithmetic wraps, so this is 0xFFFFFFFE; compare it as a UINT, since it is not a small
// negative number.
inline constexpr UINT NM_CLICK = NM_FIRST - 2;
inline constexpr UINT NM_RCLICK = NM_FIRST - 5;

// Dialog results.
inline constexpr int IDCANCEL = 2;

// Menu item flags.
inline constexpr UINT MF_STRING = 0x0000;
// Zero flags such as this one and MF_STRING are the absence of the other bits, so a test with &
// can't detect them; test for MF_GRAYED or MF_DISABLED instead.
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_SEPARATOR = 0x0800;

// TrackPopupMenu flags.
inline constexpr UINT TPM_LEFTBUTTON = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
// The left and top alignments are zero as well, and hold when no other alignment bit of their
// direction is set.
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_CENTERALIGN = 0x0004;
inline constexpr UINT TPM_RIGHTALIGN = 0x0008;
inline constexpr UINT TPM_TOPALIGN = 0x0000;
inline constexpr UINT TPM_VCENTERALIGN = 0x0010;
inline constexpr UINT TPM_BOTTOMALIGN = 0x0020;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

#define afx_msg
