/*
 * Holds an integer position within a range and computes steps from it or from a number read out of
 * a buddy's text. Every change of position goes through Clamp, which accepts the range ends in
 * either order. Parsing and formatting are static and touch no state, so the parsed number has to
 * be handed to Step.
 */
#include "platform/framework/controls/UpDownModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cwctype>

namespace afx::controls {

void UpDownModel::SetRange(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
    m_position = Clamp(m_position);
}

int UpDownModel::SetPosition(int position) {
    const int previous = m_position;
    m_position = Clamp(position);
    return previous;
}

int UpDownModel::Step(int direction, std::optional<double> shown) {
    const int towardUpper = m_upper >= m_lower ? 1 : -1;
    // In the default range of 100 down to 0, stepping up gives a delta of -1, so 5 becomes 4.
    const int delta = (direction >= 0 ? 1 : -1) * towardUpper;
    long long target = 0;
    if (shown) {
        // Far beyond any range of a short; keeps the conversion below defined.
        const double value = std::clamp(*shown, -1e12, 1e12);
        // Rounding comes before the step: going up, -2.5 gives -2, where truncation would give -1.
        target = delta > 0 ? static_cast<long long>(std::floor(value)) + 1
                           : static_cast<long long>(std::ceil(value)) - 1;
    } else {
        // Widened first, so a step from the largest int is clamped instead of overflowing.
        target = static_cast<long long>(m_position) + delta;
    }
    m_position = Clamp(target);
    return m_position;
}

std::optional<double> UpDownModel::ParseBuddyText(std::wstring_view text) {
    while (!text.empty() && std::iswspace(static_cast<wint_t>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::iswspace(static_cast<wint_t>(text.back())))
        text.remove_suffix(1);
    // from_chars does not accept a leading plus sign.
    if (!text.empty() && text.front() == L'+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::string ascii;
    for (wchar_t c : text) {
        if (c > 0x7F)
            return std::nullopt;
        ascii += static_cast<char>(c);
    }
    double value = 0;
    const char* end = ascii.data() + ascii.size();
    const auto [stop, error] = std::from_chars(ascii.data(), end, value);
    // Refuses trailing characters such as "12kg", and the infinities and NaNs that from_chars can
    // parse.
    if (error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::wstring UpDownModel::FormatPosition(int position) {
    return std::to_wstring(position);
}

int UpDownModel::Clamp(long long value) const {
    const long long low = std::min(m_lower, m_upper), high = std::max(m_lower, m_upper);
    return static_cast<int>(std::clamp(value, low, high));
}

}  // namespace afx::controls
