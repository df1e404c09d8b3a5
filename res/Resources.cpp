// The program's resources: the three page templates, the icon and the version block.

#include "platform/framework/Resource.h"
#include "res/resource.h"

namespace {

using afx::DialogItemTemplate;
using afx::DialogTemplate;

// DS_SETFONT applies the point size and face below, and these also fix the dialog unit. Positions
// and sizes in the templates are in those units, so another font rescales the pages.
constexpr DWORD kPageStyle = WS_CHILD | WS_CAPTION | DS_SETFONT;
constexpr int kFontPoints = 8;
constexpr const wchar_t* kFontName = L"MS Sans Serif";

// Without ES_NUMBER the hour, minute and rating fields accept any text, so whoever reads them must
// parse it. ES_AUTOHSCROLL also reaches the multi-line descriptions, where long lines scroll
// sideways instead of wrapping.
constexpr DWORD kEdit = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
// A read-only field keeps its tab stop, so its text can still be reached by keyboard, selected and
// copied.
constexpr DWORD kViewEdit = kEdit | ES_READONLY;
constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT;
constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

// Report view shows its rows under columns, which a template cannot carry: they have to be
// inserted at run time.
constexpr DialogItemTemplate kOverviewItems[] = {
    {IDC_MOVIE_LIST, L"IDC_MOVIE_LIST", WC_LISTVIEW, L"List1", 7, 7, 147, 137,
     WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL, 0},
};

// Item order is also tab order: title, hour, minute, rating, description, Next Movie, Previous
// Movie; the labels have no tab stop. The right edges line up, as 59+96, 7+148 and 98+57 all give
// 155, which leaves a margin of 7 in the page width of 162.
constexpr DialogItemTemplate kViewItems[] = {
    {IDC_VIEW_TITLE, L"IDC_VIEW_TITLE", WC_EDIT, L"", 59, 7, 96, 12, kViewEdit, 0},
    {IDC_VIEW_HOUR, L"IDC_VIEW_HOUR", WC_EDIT, L"", 59, 23, 22, 12, kViewEdit, 0},
    {IDC_VIEW_MINUTE, L"IDC_VIEW_MINUTE", WC_EDIT, L"", 98, 22, 22, 12, kViewEdit, 0},
    {IDC_STATIC, nullptr, WC_STATIC, L"min.", 121, 25, 12, 8, kLabel, 0},
    {IDC_VIEW_RATING, L"IDC_VIEW_RATING", WC_EDIT, L"", 59, 39, 20, 12, kViewEdit, 0},
    {IDC_VIEW_DESC, L"IDC_VIEW_DESC", WC_EDIT, L"", 7, 66, 148, 62,
     kViewEdit | ES_MULTILINE | ES_AUTOVSCROLL, 0},
    {IDC_NEXT_MOVIE, L"IDC_NEXT_MOVIE", WC_BUTTON, L"Next Movie", 98, 131, 57, 12, kButton, 0},
    {IDC_STATIC, nullptr, WC_STATIC, L"Title:", 7, 7, 23, 8, kLabel, 0},
    {IDC_STATIC, nullptr, WC_STATIC, L"Length", 7, 22, 28, 8, kLabel, 0},
    {IDC_STATIC, nullptr, WC_STATIC, L"User Rating:", 7, 39, 50, 8, kLabel, 0},
    {IDC_STATIC, nullptr, WC_STATIC, L"Description:", 7, 52, 45, 8, kLabel, 0},
    {IDC_STATIC, nullptr, WC_STATIC, L"hr.", 83, 25, 12, 8, kLabel, 0},
    {IDC_PREVIOUS_MOVIE, L"IDC_PREVIOUS_MOVIE", WC_BUTTON, L"Previous Movie", 7, 131, 57, 12,
     kButton, 0},
};

// The rating edit ends at 59+20 = 79, just where the spin starts, so the two look like one
// control. UDS_SETBUDDYINT makes the spin write its position into that edit, and UDS_ARROWKEYS
// lets the up and down keys move it.
constexpr DialogItemTemplate kAddItems[] = {
    {IDC_ADD_TITLE, L"IDC_ADD_TITLE", WC_EDIT, L"", 59, 7, 96, 12, kEdit, 0},
    {IDC_ADD_HOUR, L"IDC_ADD_HOUR", WC_EDIT, L"", 59, 23, 22, 12, kEdit, 0},
    {IDC_ADD_MINUTE, L"IDC_ADD_MINUTE", WC_EDIT, L"", 98, 22, 22, 12, kEdit, 0},
    {IDC_STATIC, nullptr, WC_STATIC, L"min.", 121, 25, 12, 8, kLabel, 0},
    {IDC_ADD_RATING, L"IDC_ADD_RATING", WC_EDIT, L"", 59, 39, 20, 12, kEdit, 0},
    // Auto-buddy pairs the spin with the control just before it, the rating edit.
    {IDC_RATING_SPIN, L"IDC_RATING_SPIN", UPDOWN_CLASS, L"Spin1", 79, 39, 11, 11,
     WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_ARROWKEYS, 0},
    {IDC_ADD_DESC, L"IDC_ADD_DESC", WC_EDIT, L"", 7, 66, 148, 62,
     kEdit | ES_MULTILINE | ES_AUTOVSCROLL, 0},
    {IDC_ADD_MOVIE, L"IDC_ADD_MOVIE", WC_BUTTON, L"Add Movie", 98, 131, 57, 12, kButton, 0},
    {IDC_STATIC, nullptr, WC_STATIC, L"Title:", 7, 7, 23, 8, kLabel, 0},
    {IDC_STATIC, nullptr, WC_STATIC, L"Length", 7, 22, 28, 8, kLabel, 0},
    {IDC_STATIC, nullptr, WC_STATIC, L"User Rating:", 7, 39, 50, 8, kLabel, 0},
    {IDC_STATIC, nullptr, WC_STATIC, L"Description:", 7, 52, 45, 8, kLabel, 0},
    {IDC_STATIC, nullptr, WC_STATIC, L"hr.", 83, 25, 12, 8, kLabel, 0},
    {IDC_CLEAR_FIELDS, L"IDC_CLEAR_FIELDS", WC_BUTTON, L"Clear Fields", 7, 131, 57, 12, kButton, 0},
};

constexpr DialogTemplate kDialogs[] = {
    {IDD_VIEW_PAGE, L"IDD_VIEW_PAGE", L"View Movies", 0, 0, 162, 150, kPageStyle, kFontPoints,
     kFontName, LANG_ENGLISH_US, kViewItems},
    {IDD_OVERVIEW_PAGE, L"IDD_OVERVIEW_PAGE", L"Overview", 0, 0, 161, 151, kPageStyle, kFontPoints,
     kFontName, LANG_ENGLISH_US, kOverviewItems},
    {IDD_ADD_PAGE, L"IDD_ADD_PAGE", L"Add Movie", 0, 0, 162, 150, kPageStyle, kFontPoints,
     kFontName, LANG_ENGLISH_US, kAddItems},
};

// Two sizes of one picture, grouped under a single icon id below.
constexpr afx::IconImage kIconImages[] = {
    {16, 16, 256, "icons/quendrix-16.png"},
    {32, 32, 256, "icons/quendrix-32.png"},
};

constexpr afx::IconGroup kIcons[] = {
    {IDR_MAINFRAME, kIconImages},
};

constexpr afx::VersionInfo kVersion = {
    {1, 0, 0, 1},    {1, 0, 0, 1}, true,        afx::VFT_APP,
    LANG_ENGLISH_US, 0x04B0,       L"Quendrix", L"Quendrix movie catalogue",
};

// Being constexpr, these tables are ready before any dynamic initializer runs, and they last as
// long as the program, so the reference returned below never dangles.
constexpr afx::Resources kResources = {kDialogs, kIcons, &kVersion};

}  // namespace

const afx::Resources& AfxGetResources() {
    return kResources;
}
