// The program's resources against the page tables: every control in order, and none
// covering another once laid out on the terminal's cells.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/framework/Layout.h"
#include "platform/framework/Resource.h"

namespace {

// Styles spelled out by their values, independent of the names the resources use.
constexpr DWORD kChildVisible = 0x40000000 | 0x10000000;
constexpr DWORD kBorderTab = 0x00800000 | 0x00010000;
constexpr DWORD kEdit = kChildVisible | kBorderTab | 0x0080;           // ES_AUTOHSCROLL
constexpr DWORD kReadOnlyEdit = kEdit | 0x0800;                        // ES_READONLY
// Holds only the extra bits, so it has to be combined with one of the edit styles above.
constexpr DWORD kMultiLine = 0x0004 | 0x0040;                          // ES_MULTILINE|AUTOVSCROLL
// SS_LEFT is zero, as is BS_PUSHBUTTON in the next line, so neither shows up as a bit of its own.
constexpr DWORD kLabel = kChildVisible | 0x00020000;                   // WS_GROUP, SS_LEFT
constexpr DWORD kButton = kChildVisible | 0x00010000;                  // BS_PUSHBUTTON
// The low bits depend on the window class: 0x0004 is LVS_SINGLESEL here but ES_MULTILINE in
// kMultiLine, so these constants cannot be mixed between classes.
constexpr DWORD kList = kChildVisible | kBorderTab | 0x0001 | 0x0004;  // LVS_REPORT|SINGLESEL
constexpr DWORD kSpin =
    kChildVisible | 0x0002 | 0x0010 | 0x0020;  // SETBUDDYINT|AUTOBUDDY|ARROWKEYS

// One expected control. The tables fill the fields by position, so a new or moved field means
// changing every row.
struct Item {
    // Labels carry -1, so an id does not identify a control; the test goes by position in the
    // list.
    int id;
    const wchar_t* symbol;  // nullptr: none
    const wchar_t* windowClass;
    const wchar_t* text;
    // In dialog units, which the overlap check converts to terminal cells.
    int x, y, cx, cy;
    DWORD style;
};

struct Page {
    UINT id;
    const wchar_t* symbol;
    const wchar_t* caption;
    int cx, cy;
    // In template order, which is part of what is checked: on IDD_ADD_PAGE the spin has to come
    // right after the rating edit that it takes as its buddy.
    std::vector<Item> items;
};

// Built on the first call and kept until the program ends, so the reference stays valid. Ids are
// unique only within a page: 1010 is the title edit on page 101 and the Clear Fields button on
// page 104.
const std::vector<Page>& ExpectedPages() {
    static const std::vector<Page> pages = {
        {103,
         L"IDD_OVERVIEW_PAGE",
         L"Overview",
         161,
         151,
         {
             {1000, L"IDC_MOVIE_LIST", L"SysListView32", L"List1", 7, 7, 147, 137, kList},
         }},
        {101,
         L"IDD_VIEW_PAGE",
         L"View Movies",
         162,
         150,
         {
             {1010, L"IDC_VIEW_TITLE", L"Edit", L"", 59, 7, 96, 12, kReadOnlyEdit},
             {1011, L"IDC_VIEW_HOUR", L"Edit", L"", 59, 23, 22, 12, kReadOnlyEdit},
             {1012, L"IDC_VIEW_MINUTE", L"Edit", L"", 98, 22, 22, 12, kReadOnlyEdit},
             {-1, nullptr, L"Static", L"min.", 121, 25, 12, 8, kLabel},
             {1006, L"IDC_VIEW_RATING", L"Edit", L"", 59, 39, 20, 12, kReadOnlyEdit},
             {1013, L"IDC_VIEW_DESC", L"Edit", L"", 7, 66, 148, 62, kReadOnlyEdit | kMultiLine},
             {1008, L"IDC_NEXT_MOVIE", L"Button", L"Next Movie", 98, 131, 57, 12, kButton},
             {-1, nullptr, L"Static", L"Title:", 7, 7, 23, 8, kLabel},
             {-1, nullptr, L"Static", L"Length", 7, 22, 28, 8, kLabel},
             {-1, nullptr, L"Static", L"User Rating:", 7, 39, 50, 8, kLabel},
             {-1, nullptr, L"Static", L"Description:", 7, 52, 45, 8, kLabel},
             {-1, nullptr, L"Static", L"hr.", 83, 25, 12, 8, kLabel},
             {1009, L"IDC_PREVIOUS_MOVIE", L"Button", L"Previous Movie", 7, 131, 57, 12, kButton},
         }},
        {104,
         L"IDD_ADD_PAGE",
         L"Add Movie",
         162,
         150,
         {
             {1003, L"IDC_ADD_TITLE", L"Edit", L"", 59, 7, 96, 12, kEdit},
             {1004, L"IDC_ADD_HOUR", L"Edit", L"", 59, 23, 22, 12, kEdit},
             {1007, L"IDC_ADD_MINUTE", L"Edit", L"", 98, 22, 22, 12, kEdit},
             {-1, nullptr, L"Static", L"min.", 121, 25, 12, 8, kLabel},
             {1009, L"IDC_ADD_RATING", L"Edit", L"", 59, 39, 20, 12, kEdit},
             {1014, L"IDC_RATING_SPIN", L"msctls_updown32", L"Spin1", 79, 39, 11, 11, kSpin},
             {1002, L"IDC_ADD_DESC", L"Edit", L"", 7, 66, 148, 62, kEdit | kMultiLine},
             {1001, L"IDC_ADD_MOVIE", L"Button", L"Add Movie", 98, 131, 57, 12, kButton},
             {-1, nullptr, L"Static", L"Title:", 7, 7, 23, 8, kLabel},
             {-1, nullptr, L"Static", L"Length", 7, 22, 28, 8, kLabel},
             {-1, nullptr, L"Static", L"User Rating:", 7, 39, 50, 8, kLabel},
             {-1, nullptr, L"Static", L"Description:", 7, 52, 45, 8, kLabel},
             {-1, nullptr, L"Static", L"hr.", 83, 25, 12, 8, kLabel},
             {1010, L"IDC_CLEAR_FIELDS", L"Button", L"Clear Fields", 7, 131, 57, 12, kButton},
         }},
    };
    return pages;
}

// Building a std::wstring from a null pointer is undefined, so null becomes a visible word. It
// also keeps a missing symbol distinct from an empty one.
std::wstring Text(const wchar_t* text) {
    return text ? text : L"(none)";
}

TEST(Resources, PageTemplatesMatchTheTables) {
    // Pages are looked up by id below, so a template missing from the tables would go unnoticed
    // without this count.
    ASSERT_EQ(AfxGetResources().dialogs.size(), 3u);
    for (const Page& page : ExpectedPages()) {
        const afx::DialogTemplate* dialog = afx::FindDialogTemplate(page.id);
        // An ASSERT ends the test here, since the following lines use the pointer; the EXPECT
        // checks go on and report all differences of a page at once.
        ASSERT_NE(dialog, nullptr) << "template " << page.id;
        SCOPED_TRACE(testing::Message() << "template " << page.id);
        EXPECT_EQ(Text(dialog->symbol), page.symbol);
        EXPECT_EQ(Text(dialog->caption), page.caption);
        EXPECT_EQ(dialog->x, 0);
        EXPECT_EQ(dialog->y, 0);
        EXPECT_EQ(dialog->cx, page.cx);
        EXPECT_EQ(dialog->cy, page.cy);
        // The whole value is compared, so an extra bit fails too. Unlike kChildVisible, it does
        // not contain 0x10000000.
        EXPECT_EQ(dialog->style, 0x40000000u | 0x00C00000u | 0x40u);
        EXPECT_EQ(dialog->fontPoints, 8);
        EXPECT_EQ(Text(dialog->fontName), L"MS Sans Serif");
        EXPECT_EQ(dialog->language, 0x0409);

        // The loop uses one index for both lists, so different lengths have to stop the test
        // before it.
        ASSERT_EQ(dialog->items.size(), page.items.size());
        for (std::size_t i = 0; i < page.items.size(); ++i) {
            const Item& want = page.items[i];
            const afx::DialogItemTemplate& got = dialog->items[i];
            SCOPED_TRACE(testing::Message() << "control #" << i + 1 << " (id " << want.id << ")");
            EXPECT_EQ(got.id, want.id);
            // Both sides go through Text because the labels have no symbol: null against null
            // compares equal, while null against a name fails with a readable message.
            EXPECT_EQ(Text(got.symbol), Text(want.symbol));
            EXPECT_EQ(Text(got.windowClass), want.windowClass);
            EXPECT_EQ(Text(got.text), want.text);
            EXPECT_EQ(got.x, want.x);
            EXPECT_EQ(got.y, want.y);
            EXPECT_EQ(got.cx, want.cx);
            EXPECT_EQ(got.cy, want.cy);
            EXPECT_EQ(got.style, want.style);
            EXPECT_EQ(got.exStyle, 0u);
        }

        // On the terminal each control needs cells of its own.
        for (std::size_t i = 0; i < dialog->items.size(); ++i) {
            const afx::DialogItemTemplate& a = dialog->items[i];
            const afx::Rect cellsA = afx::DialogUnitsToCells(a.x, a.y, a.cx, a.cy);
            // Starting at i + 1 checks each pair once and never a control against itself; the 13
            // controls of page 101 make 78 pairs.
            for (std::size_t j = i + 1; j < dialog->items.size(); ++j) {
                const afx::DialogItemTemplate& b = dialog->items[j];
                const afx::Rect cellsB = afx::DialogUnitsToCells(b.x, b.y, b.cx, b.cy);
                // Controls that only touch in dialog units could share a cell after the
                // conversion. On page 104 the rating edit ends at 59 + 20 = 79, just where the
                // spin begins.
                EXPECT_FALSE(cellsA.Overlaps(cellsB))
                    << "control #" << i + 1 << " \"" << testing::PrintToString(Text(a.text))
                    << "\" overlaps control #" << j + 1 << " \""
                    << testing::PrintToString(Text(b.text)) << "\"";
            }
        }
    }
}

TEST(Resources, IconAndVersion) {
    const afx::Resources& resources = AfxGetResources();
    ASSERT_EQ(resources.icons.size(), 1u);
    const afx::IconGroup& icon = resources.icons[0];
    EXPECT_EQ(icon.id, 128u);
    // The images are read by index below, the smaller one first, so the count has to be right
    // before going on.
    ASSERT_EQ(icon.images.size(), 2u);
    EXPECT_EQ(icon.images[0].width, 16);
    EXPECT_EQ(icon.images[0].height, 16);
    EXPECT_EQ(icon.images[1].width, 32);
    EXPECT_EQ(icon.images[1].height, 32);
    for (const afx::IconImage& image : icon.images)
        EXPECT_EQ(image.colours, 256);
    // Compares the characters of the two names; EXPECT_EQ would compare the pointers.
    EXPECT_STREQ(icon.images[0].file, "icons/quendrix-16.png");
    EXPECT_STREQ(icon.images[1].file, "icons/quendrix-32.png");

    // The version is held by pointer and may be null, as in resources that have none, so this
    // comes before the dereference.
    ASSERT_NE(resources.version, nullptr);
    const afx::VersionInfo& version = *resources.version;
    const WORD expected[4] = {1, 0, 0, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(version.fileVersion[i], expected[i]) << i;
        EXPECT_EQ(version.productVersion[i], expected[i]) << i;
    }
    EXPECT_TRUE(version.debugBuild);
    EXPECT_EQ(version.fileType, 1u);
    EXPECT_EQ(version.language, 0x0409);
    EXPECT_EQ(version.codePage, 0x04B0);
    EXPECT_EQ(Text(version.productName), L"Quendrix");
    EXPECT_FALSE(Text(version.fileDescription).empty());
}

}  // namespace
