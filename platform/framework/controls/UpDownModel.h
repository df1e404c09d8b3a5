#pragma once
// The state of an up-down control without any window: a range whose ends may come in
// either order, a position inside it, and steps that stop at the ends.
//
// With a buddy that shows the value, a step starts from the number the buddy shows, so
// a value typed by hand is stepped from, not overwritten: Up goes to the next whole
// number above it and Down to the next below (7.5 steps to 8 or 7). A number outside
// the range lands on the nearest end. A text that is no number (empty, "abc", "nan")
// steps from the control's own position.

#include <optional>
#include <string>
#include <string_view>

namespace afx::controls {

class UpDownModel {
  public:
    // Up moves toward `upper`, whichever is larger.
    void SetRange(int lower, int upper);
    int Lower() const { return m_lower; }
    int Upper() const { return m_upper; }

    int Position() const { return m_position; }
    // Clamped into the range; answers the previous position.
    int SetPosition(int position);

    // One step up (+1) or down (-1) from `shown` when it holds a number, else from the
    // position. Answers the new position.
    int Step(int direction, std::optional<double> shown = std::nullopt);

    // The number a buddy's text holds: decimal, C locale, spaces around it allowed.
    static std::optional<double> ParseBuddyText(std::wstring_view text);
    static std::wstring FormatPosition(int position);

  private:
    int Clamp(long long value) const;

    // The platform's default range runs from 100 down to 0.
    int m_lower = 100;
    int m_upper = 0;
    int m_position = 0;
};

}  // namespace afx::controls
