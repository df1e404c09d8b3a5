/*
 * Turns the split fields of a CSV row into a movie, using the header to tell which site's export
 * it is. LayoutFor tries the layouts in turn; each looks up its columns by name once, in its
 * constructor, and Read then picks fields by those positions. A row that cannot be used gets a
 * reason in `refusal` and nothing is thrown, so one bad row need not end the run. When no layout
 * fits, UnknownHeaderMessage explains the header instead.
 */
#include "transfer/SiteLayouts.h"

#include <charconv>
#include <cmath>
#include <initializer_list>

#include "platform/text/AsciiCase.h"
#include "platform/text/Utf8.h"
#include "store/MovieRules.h"

namespace transfer {
namespace {
// Column positions start at 0, so -1 cannot be a real one.
constexpr int kMissing = -1;
// In minutes. The refusal in ImdbLayout::Read spells this limit out as 12 h 59 min, so the text
// has to follow when the limits change.
constexpr int kLongestRuntime = store::kMaxHour * 60 + store::kMaxMinute;

// The column of the first of `names` the header has.
int Column(const std::vector<std::string>& header, std::initializer_list<std::string_view> names) {
    // The names are the outer loop, so an earlier name wins wherever its column stands; of two
    // columns with the same name, the leftmost is taken. Case does not matter.
    for (std::string_view name : names) {
        for (std::size_t i = 0; i < header.size(); ++i) {
            if (text::EqualsNoCase(header[i], name))
                return static_cast<int>(i);
        }
    }
    return kMissing;
}

// A field as it may stand in a message: quoted, control characters visible, cut short.
std::string Shown(std::string_view field) {
    // The cut comes before the conversion, so the 40 counts bytes of the field itself and not the
    // characters shown: a field of 45 bytes shows its first 40 and "...".
    std::string text = text::ToPrintable(field.substr(0, 40));
    if (field.size() > 40)
        text += "...";
    return "'" + text + "'";
}

// A column the header lacks reads as an empty field, so the layouts handle both alike. The view
// points into `fields` and must not outlive it.
std::string_view Field(const std::vector<std::string>& fields, int column) {
    if (column == kMissing || static_cast<std::size_t>(column) >= fields.size())
        return {};
    return fields[static_cast<std::size_t>(column)];
}

CString Text(std::string_view utf8) {
    return CString(text::FromUtf8(utf8));
}

// Rows must have the header's fields: a short or long row means the file is not what
// its header says, and reading it by position would take the wrong fields.
bool Complete(const std::vector<std::string>& fields, std::size_t width, MovieRow& row) {
    if (fields.size() == width)
        return true;
    row.refusal = "the row has " + std::to_string(fields.size()) + " fields where the header has " +
                  std::to_string(width);
    return false;
}

// "2008. Drama, Romance. Directed by Danny Boyle." with the parts that are there.
std::string Describe(std::string_view year, std::string_view genres, std::string_view directors) {
    // The year has to come first and be followed by a full stop, as the merge key recognises a
    // year by just that. Empty parts leave no trace: year 1996, no genres and a director give
    // "1996. Directed by ...". With no year, the whole description becomes part of the key.
    std::string text;
    auto add = [&text](std::string_view part) {
        if (part.empty())
            return;
        if (!text.empty())
            text += ' ';
        text += part;
        text += '.';
    };
    add(year);
    add(genres);
    // Checked here because the prefix would make the part non-empty even without a director.
    if (!directors.empty())
        add("Directed by " + std::string(directors));
    return text;
}

// Reads the program's own CSV. The columns may stand in any order and others may be present, since
// fields are found by header name.
class QuendrixLayout final : public Layout {
  public:
    explicit QuendrixLayout(const std::vector<std::string>& header)
        : m_width(header.size()),
          m_title(Column(header, {"title"})),
          m_desc(Column(header, {"description"})),
          m_hours(Column(header, {"hours"})),
          m_minutes(Column(header, {"minutes"})),
          m_rating(Column(header, {"rating"})) {}
    // All five columns are required, which keeps a site's export with only a title and a rating
    // from being taken for this format.
    bool Valid() const {
        return m_title != kMissing && m_desc != kMissing && m_hours != kMissing &&
               m_minutes != kMissing && m_rating != kMissing;
    }
    const char* Name() const override { return "Quendrix CSV"; }
    void Read(const std::vector<std::string>& fields, MovieRow& row) const override {
        if (!Complete(fields, m_width, row))
            return;
        const std::string_view hours = Field(fields, m_hours);
        const std::string_view minutes = Field(fields, m_minutes);
        const std::string_view rating = Field(fields, m_rating);
        double value = 0;
        // The first bad field gives the refusal and the ones after it are not parsed. Only the
        // syntax is judged here, so "99" passes as hours. An empty field is refused too, unlike in
        // the site exports.
        if (!ParseWhole(hours, row.movie.m_nHour)) {
            row.refusal = "hours " + Shown(hours) + " is not a whole number";
        } else if (!ParseWhole(minutes, row.movie.m_nMinute)) {
            row.refusal = "minutes " + Shown(minutes) + " is not a whole number";
        } else if (!ParseNumber(rating, value)) {
            row.refusal = "rating " + Shown(rating) + " is not a number";
        }
        // The rest is filled in even for a refused row, with a rating of 0 if it was not reached,
        // so `refusal` has to be looked at before the movie is used.
        row.movie.m_fRating = static_cast<float>(value);
        row.movie.m_strTitle = Text(Field(fields, m_title));
        row.movie.m_strDesc = Text(Field(fields, m_desc));
    }

  private:
    std::size_t m_width;
    int m_title, m_desc, m_hours, m_minutes, m_rating;
};

// IMDb's ratings export (2017 on, with or without Original Title), its older export
// (all quoted, "You rated") and its list export (Your Rating at the end, mostly empty).
class ImdbLayout final : public Layout {
  public:
    // The two rating names cover the newer and the older export. Columns other than Const and
    // Title may be missing; their fields then read as empty.
    explicit ImdbLayout(const std::vector<std::string>& header)
        : m_width(header.size()),
          m_const(Column(header, {"Const"})),
          m_title(Column(header, {"Title"})),
          m_rating(Column(header, {"Your Rating", "You rated"})),
          m_runtime(Column(header, {"Runtime (mins)"})),
          m_year(Column(header, {"Year"})),
          m_genres(Column(header, {"Genres"})),
          m_directors(Column(header, {"Directors"})) {}
    bool Valid() const { return m_const != kMissing && m_title != kMissing; }
    const char* Name() const override { return "IMDb export"; }
    void Read(const std::vector<std::string>& fields, MovieRow& row) const override {
        if (!Complete(fields, m_width, row))
            return;
        // Const serves only as a sign that the row is a real entry; its value is not stored.
        if (Field(fields, m_const).empty()) {
            row.refusal = "the row has no Const (IMDb's id of the title)";
            return;
        }
        row.movie.m_strTitle = Text(Field(fields, m_title));
        row.movie.m_strDesc = Text(
            Describe(Field(fields, m_year), Field(fields, m_genres), Field(fields, m_directors)));
        // Set before the checks below, each of which can return early, so a refused row still has
        // defined values.
        row.movie.m_nHour = 0;
        row.movie.m_nMinute = 0;
        row.movie.m_fRating = 0;
        // An unrated title (a list) and an unknown runtime are stored as 0.
        const std::string_view runtime = Field(fields, m_runtime);
        int minutes = 0;
        // An empty runtime skips the parser, which would refuse it, and leaves the minutes at 0.
        if (!runtime.empty() && !ParseWhole(runtime, minutes)) {
            row.refusal = "runtime " + Shown(runtime) + " is not a whole number of minutes";
            return;
        }
        // Checked on the total, before the split, so the refusal can name the number the file has.
        if (minutes < 0 || minutes > kLongestRuntime) {
            row.refusal = "the runtime of " + std::to_string(minutes) +
                          " minutes is outside 0 to 12 h 59 min";
            return;
        }
        // 136 minutes become 2 h 16 min.
        row.movie.m_nHour = minutes / 60;
        row.movie.m_nMinute = minutes % 60;
        const std::string_view rating = Field(fields, m_rating);
        double value = 0;
        if (!rating.empty() && !ParseNumber(rating, value)) {
            row.refusal = "rating " + Shown(rating) + " is not a number";
            return;
        }
        row.movie.m_fRating = static_cast<float>(value);
    }

  private:
    std::size_t m_width;
    int m_const, m_title, m_rating, m_runtime, m_year, m_genres, m_directors;
};

// Letterboxd's ratings, diary and watched exports: stars in half steps, 0.5 to 5, become
// a rating of 1 to 10; no rating (watched, or a diary entry unrated) is stored as 0.
class LetterboxdLayout final : public Layout {
  public:
    // Only the name and the link columns are needed to know the format; a watched export, which
    // has no ratings, simply leaves m_rating missing.
    explicit LetterboxdLayout(const std::vector<std::string>& header)
        : m_width(header.size()),
          m_name(Column(header, {"Name"})),
          m_uri(Column(header, {"Letterboxd URI"})),
          m_year(Column(header, {"Year"})),
          m_rating(Column(header, {"Rating"})) {}
    bool Valid() const { return m_name != kMissing && m_uri != kMissing; }
    const char* Name() const override { return "Letterboxd export"; }
    void Read(const std::vector<std::string>& fields, MovieRow& row) const override {
        if (!Complete(fields, m_width, row))
            return;
        if (Field(fields, m_uri).empty()) {
            row.refusal = "the row has no Letterboxd URI (Letterboxd's link to the film)";
            return;
        }
        row.movie.m_strTitle = Text(Field(fields, m_name));
        // The year is the only part used, so the description is "2008." or, without a year, empty.
        row.movie.m_strDesc = Text(Describe(Field(fields, m_year), {}, {}));
        row.movie.m_nHour = 0;
        row.movie.m_nMinute = 0;
        const std::string_view stars = Field(fields, m_rating);
        double value = 0;
        // With no stars the value stays 0, which passes the range check as unrated.
        if (!stars.empty() && !ParseNumber(stars, value))
            row.refusal = "rating " + Shown(stars) + " is not a number of stars";
        else if (value < 0 || value > 5)
            row.refusal = "rating " + Shown(stars) + " is outside 0.5 to 5 stars";
        // Doubling turns half steps into whole ratings: 3.5 stars become 7.
        row.movie.m_fRating = static_cast<float>(value * 2);
    }

  private:
    std::size_t m_width;
    int m_name, m_uri, m_year, m_rating;
};
}  // namespace

// The whole text must be the number: from_chars takes a minus sign but no plus sign or leading
// space, and `next == end` rejects "12x" or "12 ". Too large a number fails by its error code. On
// "12x" `value` has already become 12, so it means nothing when the answer is false.
bool ParseWhole(std::string_view text, int& value) {
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && next == end;
}

// from_chars ignores the locale, so the decimal sign is a point on every system and "7,5" is
// refused. It also reads "inf" and "nan", which the isfinite test turns away.
bool ParseNumber(std::string_view text, double& value) {
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && next == end && std::isfinite(value);
}

// The first layout whose required columns are all there wins, so the order settles a header that
// would fit more than one. Null means none did.
std::unique_ptr<Layout> LayoutFor(const std::vector<std::string>& header) {
    if (auto quendrix = std::make_unique<QuendrixLayout>(header); quendrix->Valid())
        return quendrix;
    if (auto imdb = std::make_unique<ImdbLayout>(header); imdb->Valid())
        return imdb;
    if (auto letterboxd = std::make_unique<LetterboxdLayout>(header); letterboxd->Valid())
        return letterboxd;
    return nullptr;
}

// The columns named here repeat what the Valid functions ask for, and must change with them.
std::string KnownFormats() {
    return "import reads Quendrix CSV (the header title,description,hours,minutes,rating) and "
           "Quendrix JSON (an array of objects with those keys), IMDb ratings and list exports "
           "(with Const and Title columns) and Letterboxd ratings, diary and watched exports "
           "(with Name and Letterboxd URI columns)";
}

// Guesses from the first field what the file really is, going from the clearest sign to the
// vaguest, and ends with the list of formats in each case.
std::string UnknownHeaderMessage(const std::vector<std::string>& header) {
    const std::string first = header.empty() ? std::string() : header.front();
    const std::size_t start = first.find_first_not_of(" \t\r\n");
    // A header that is empty or starts with a blank field gives '\0', which matches neither XML
    // nor JSON and falls through to the later cases.
    const char lead = start == std::string::npos ? '\0' : first[start];
    std::string saw;
    if (lead == '<') {
        saw = "the file is XML (it starts with " + Shown(first) + "), not CSV";
    } else if (lead == '{' || lead == '[') {
        // With no comma in the line, the whole header arrives as one field, such as "title;hours";
        // a semicolon inside it then points to the wrong separator.
        saw = "the file looks like JSON, read as CSV (give --format=json, or name it .json)";
    } else if (header.size() == 1 && first.find(';') != std::string::npos) {
        saw = "the fields are separated by semicolons (" + Shown(first) +
              "); save the file again with commas between the fields";
    } else {
        std::string names;
        // Six names at most are listed, with ",..." for a seventh and beyond; Shown may then cut
        // the joined text again at 40 bytes.
        for (std::size_t i = 0; i < header.size() && i < 6; ++i)
            names += (i == 0 ? "" : ",") + header[i];
        if (header.size() > 6)
            names += ",...";
        saw = "the header " + Shown(names) + " is not one import knows";
    }
    return saw + ". " + KnownFormats();
}

}  // namespace transfer
