/*
 * Tests the up-down control's number logic without a window. A step goes the way the control does
 * it: ParseBuddyText reads the shown text, Step moves from that value or, if there is none, from
 * the stored position, and FormatPosition makes the new text.
 */
#include "platform/framework/controls/UpDownModel.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/text/Utf8.h"

namespace {

using afx::controls::UpDownModel;

// A fraction goes to the next whole number in the step's direction, so 7.5 gives 8 or 7. The limit
// applies after the step: 15 down is 14 and then 10, where limiting first would give 9. Text that
// is no number falls back to the position, so "abc" at 3 steps down to 2.
TEST(UpDownModel, StepsFromWhatTheBuddyShows) {
    struct Case {
        int lower, upper, position;
        const wchar_t* shown;
        int direction;
        int expected;
    } cases[] = {
        {0, 10, 0, L"5", +1, 6},
        {0, 10, 0, L"5", -1, 4},
        {0, 10, 0, L"10", +1, 10},
        {0, 10, 0, L"0", -1, 0},
        {0, 10, 0, L"9", +1, 10},
        {0, 10, 0, L"7.5", +1, 8},
        {0, 10, 0, L"7.5", -1, 7},
        {0, 10, 0, L"9.99", +1, 10},
        {0, 10, 0, L"0.5", -1, 0},
        {0, 10, 0, L" 4 ", +1, 5},
        {0, 10, 0, L"+4", +1, 5},
        {0, 10, 0, L"1e1", -1, 9},
        {0, 10, 0, L"15", -1, 10},
        {0, 10, 0, L"-3", +1, 0},
        {0, 10, 0, L"1e300", +1, 10},
        {0, 10, 3, L"", +1, 4},
        {0, 10, 3, L"abc", -1, 2},
        {0, 10, 3, L"nan", +1, 4},
        {0, 10, 3, L"inf", +1, 4},
        {0, 10, 3, L"4x", +1, 4},
        {0, 10, 10, L"", +1, 10},
        // Up moves toward the upper bound even when it is the smaller one.
        {10, 0, 0, L"5", +1, 4},
        {10, 0, 0, L"0", +1, 0},
        {10, 0, 0, L"10", -1, 10},
        {5, 5, 5, L"5", +1, 5},
    };
    for (const Case& c : cases) {
        UpDownModel model;
        model.SetRange(c.lower, c.upper);
        model.SetPosition(c.position);
        const int got = model.Step(c.direction, UpDownModel::ParseBuddyText(c.shown));
        EXPECT_EQ(got, c.expected)
            << c.lower << ".." << c.upper << " \"" << text::ToUtf8(c.shown) << "\" " << c.direction;
        EXPECT_EQ(model.Position(), c.expected);
    }
}

TEST(UpDownModel, WalksTheWholeRangeAndStopsAtTheEnds) {
    UpDownModel model;
    model.SetRange(0, 10);
    std::wstring shown = L"0";
    for (int expected = 1; expected <= 10; ++expected) {
        // Each new text is parsed again for the next step, so this covers the round trip as well
        // as the step.
        shown = UpDownModel::FormatPosition(model.Step(+1, UpDownModel::ParseBuddyText(shown)));
        EXPECT_EQ(shown, std::to_wstring(expected));
    }
    shown = UpDownModel::FormatPosition(model.Step(+1, UpDownModel::ParseBuddyText(shown)));
    EXPECT_EQ(shown, L"10") << "no wrap at the top";
    // Twelve steps down from 10 are two more than needed, so the last two must stay at 0.
    for (int i = 0; i < 12; ++i) {
        shown = UpDownModel::FormatPosition(model.Step(-1, UpDownModel::ParseBuddyText(shown)));
    }
    EXPECT_EQ(shown, L"0") << "no wrap at the bottom";
}

TEST(UpDownModel, RangeAndPosition) {
    UpDownModel model;
    EXPECT_EQ(model.Lower(), 100) << "the platform's default range runs downward";
    EXPECT_EQ(model.Upper(), 0);
    model.SetPosition(50);
    model.SetRange(0, 10);
    EXPECT_EQ(model.Position(), 10) << "a new range pulls the position in";
    // SetPosition returns the position before the call, here 10, and pulls -4 up to the lower
    // bound 0.
    EXPECT_EQ(model.SetPosition(-4), 10);
    EXPECT_EQ(model.Position(), 0);
    EXPECT_EQ(UpDownModel::FormatPosition(-7), L"-7");
}

// The whole text has to be one decimal number in ASCII digits, with spaces around it and one sign
// allowed. An empty optional differs from 0, so Step can tell "no number" from a shown zero.
TEST(UpDownModel, BuddyTextParsing) {
    struct {
        const wchar_t* text;
        std::optional<double> value;
    } cases[] = {
        {L"7", 7.0},  {L"  7.5\t", 7.5}, {L"-2", -2.0}, {L"+3", 3.0},   {L"0.25", 0.25},
        {L"", {}},    {L"   ", {}},      {L"abc", {}},  {L"12abc", {}}, {L"nan", {}},
        {L"inf", {}}, {L"-inf", {}},     {L"0x10", {}}, {L"7,5", {}},   {L"\u0667", {}},
        {L"+", {}},   {L"++1", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpDownModel::ParseBuddyText(c.text), c.value) << text::ToUtf8(c.text);
    }
}

}  // namespace
