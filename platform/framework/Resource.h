#pragma once
// Window styles and the dialog-template data the program's resources are written in.
// The program defines its resources (res/) as one table; the framework finds a template
// by id through `AfxGetResources()`, which the program links in, as a module's resource
// section would be.

#include <span>

#include "platform/com/WinTypes.h"

// Window styles.
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
// Dialog styles.
inline constexpr DWORD DS_SETFONT = 0x40;
// Edit styles.
inline constexpr DWORD ES_LEFT = 0x0000;
inline constexpr DWORD ES_MULTILINE = 0x0004;
inline constexpr DWORD ES_AUTOVSCROLL = 0x0040;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD ES_WANTRETURN = 0x1000;
// Button styles.
inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
// Static styles.
inline constexpr DWORD SS_LEFT = 0x0000;
// List-view styles.
inline constexpr DWORD LVS_REPORT = 0x0001;
inline constexpr DWORD LVS_SINGLESEL = 0x0004;
inline constexpr DWORD LVS_SORTASCENDING = 0x0010;
inline constexpr DWORD LVS_SORTDESCENDING = 0x0020;
// Up-down styles.
inline constexpr DWORD UDS_WRAP = 0x0001;
inline constexpr DWORD UDS_SETBUDDYINT = 0x0002;
inline constexpr DWORD UDS_ALIGNRIGHT = 0x0004;
inline constexpr DWORD UDS_ALIGNLEFT = 0x0008;
inline constexpr DWORD UDS_AUTOBUDDY = 0x0010;
inline constexpr DWORD UDS_ARROWKEYS = 0x0020;

using LANGID = WORD;
inline constexpr LANGID LANG_ENGLISH_US = 0x0409;

// The window classes a template names.
inline constexpr const wchar_t* WC_BUTTON = L"Button";
inline constexpr const wchar_t* WC_EDIT = L"Edit";
inline constexpr const wchar_t* WC_STATIC = L"Static";
inline constexpr const wchar_t* WC_LISTVIEW = L"SysListView32";
inline constexpr const wchar_t* UPDOWN_CLASS = L"msctls_updown32";

namespace afx {

// One control of a dialog template; position and size in dialog units.
struct DialogItemTemplate {
    int id;                      // -1 for a control the program never addresses
    const wchar_t* symbol;       // the id's name, or nullptr
    const wchar_t* windowClass;  // WC_EDIT, WC_BUTTON, ...
    const wchar_t* text;
    int x, y, cx, cy;
    DWORD style;
    DWORD exStyle;
};

struct DialogTemplate {
    UINT id;
    const wchar_t* symbol;
    const wchar_t* caption;
    int x, y, cx, cy;
    DWORD style;
    int fontPoints;
    const wchar_t* fontName;
    LANGID language;
    std::span<const DialogItemTemplate> items;  // in creation and tab order
};

struct IconImage {
    int width, height, colours;
    const char* file;  // the image file, relative to the source tree's res/ folder
};

struct IconGroup {
    UINT id;
    std::span<const IconImage> images;
};

struct VersionInfo {
    WORD fileVersion[4];
    WORD productVersion[4];
    bool debugBuild;
    DWORD fileType;  // VFT_APP
    LANGID language;
    WORD codePage;  // 1200 (0x04B0): Unicode
    const wchar_t* productName;
    const wchar_t* fileDescription;
};
inline constexpr DWORD VFT_APP = 0x1;

struct Resources {
    std::span<const DialogTemplate> dialogs;
    std::span<const IconGroup> icons;
    const VersionInfo* version;
};

// Finds a template among the linked resources; nullptr when there is none.
const DialogTemplate* FindDialogTemplate(UINT id);

}  // namespace afx

// Defined by the program (res/): its resources.
const afx::Resources& AfxGetResources();
