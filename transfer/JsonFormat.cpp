/*
 * Reads a JSON array of movies event by event and writes the same shape. ReadJson puts a
 * LineBuffer over the input, and nlohmann's parser pulls characters from it and calls Events,
 * which fills one MovieRow from an object's start to its end and passes it to the sink. A fault in
 * one element travels in the row's refusal and reading goes on; bad syntax or a wrong overall
 * shape throws Refusal, possibly after earlier rows were delivered. JsonWriter needs Begin, a
 * Write for each movie, then End.
 */
#include "transfer/JsonFormat.h"

#include <cstdint>

#include <cmath>
#include <istream>
#include <streambuf>

#include <nlohmann/json.hpp>

#include "platform/text/Utf8.h"
#include "transfer/Refusal.h"
#include "transfer/SiteLayouts.h"

namespace transfer {
namespace {
using nlohmann::json;

// The text of a TextInput as a stream buffer that knows the line of the character the
// parser reads: newlines are counted as the parser moves past them.
class LineBuffer final : public std::streambuf {
  public:
    explicit LineBuffer(TextInput& input) : m_input(input) {}

    long Line() {
        Count();
        return m_line;
    }

  protected:
    int_type underflow() override {
        // Must come before the text is replaced: newlines not yet counted would be lost, and
        // m_counted would point into old contents.
        Count();
        const std::string_view text = m_input.Read();
        // Copied because setg takes pointers to writable characters.
        m_text.assign(text);
        char* start = m_text.data();
        setg(start, start, start + m_text.size());
        m_counted = start;
        // to_int_type keeps a byte of 0xFF distinct from eof, which a plain conversion of a signed
        // char would not.
        return m_text.empty() ? traits_type::eof() : traits_type::to_int_type(*start);
    }

  private:
    void Count() {
        // Goes no further than gptr, the parser's position, and does not go back, so a newline
        // counts once however often Line is asked. With a newline between "[" and "{" and the
        // parser just past "{", the line is 2.
        for (; m_counted != nullptr && m_counted < gptr(); ++m_counted) {
            if (*m_counted == '\n')
                ++m_line;
        }
    }

    TextInput& m_input;
    std::string m_text;
    const char* m_counted = nullptr;
    long m_line = 1;
};

// The order gives each key its bit in m_seen: Title is 1, Description 2, Hours 4, Minutes 8,
// Rating 16. Other is skipped before a bit is set.
enum class Key { Title, Description, Hours, Minutes, Rating, Other };

Key KeyFor(const std::string& name) {
    if (name == "title")
        return Key::Title;
    if (name == "description")
        return Key::Description;
    if (name == "hours")
        return Key::Hours;
    if (name == "minutes")
        return Key::Minutes;
    if (name == "rating")
        return Key::Rating;
    return Key::Other;
}

const char* KeyName(Key key) {
    switch (key) {
        case Key::Title:
            return "title";
        case Key::Description:
            return "description";
        case Key::Hours:
            return "hours";
        case Key::Minutes:
            return "minutes";
        case Key::Rating:
            return "rating";
        case Key::Other:
            break;
    }
    return "?";
}

// Events of the parser: depth 1 is the array, depth 2 an object in it (a movie).
class Events final : public nlohmann::json_sax<json> {
  public:
    Events(TextInput& input, LineBuffer& buffer, const RowSink& sink)
        : m_input(input), m_buffer(buffer), m_sink(sink) {}

    bool null() override { return Value(nullptr, "null"); }
    bool boolean(bool) override { return Value(nullptr, "true or false"); }
    bool number_integer(number_integer_t value) override {
        // A double holds every 32-bit integer exactly, so the range check in Number loses nothing
        // by the conversion.
        return Number(static_cast<double>(value), true);
    }
    bool number_unsigned(number_unsigned_t value) override {
        return Number(static_cast<double>(value), true);
    }
    bool number_float(number_float_t value, const string_t&) override {
        return Number(value, false);
    }
    bool string(string_t& value) override { return Value(&value, "a string"); }
    bool binary(binary_t&) override { return Value(nullptr, "binary"); }

    bool start_object(std::size_t) override {
        ++m_depth;
        if (m_depth == 1)
            Refuse("the text is an object; a Quendrix JSON file is an array of movies");
        // A movie begins: the row and the seen bits start afresh, and the row takes the line of
        // its opening brace.
        if (m_depth == 2) {
            m_row = MovieRow();
            m_row.line = m_buffer.Line();
            m_seen = 0;
        } else {
            Nested("an object");
        }
        return true;
    }
    bool key(string_t& name) override {
        // Keys of deeper objects are passed over, so m_key still names the movie's own key while
        // its nested value is read.
        if (m_depth == 2)
            m_key = KeyFor(name);
        return true;
    }
    bool end_object() override {
        // Tests the depth before the decrement: 2 means that a movie has just closed, not an
        // object nested in it.
        if (m_depth-- == 2)
            Finish();
        return true;
    }
    bool start_array(std::size_t) override {
        ++m_depth;
        // Only noted here and reported when it closes, so an inner array gives a single refused
        // row whatever it contains.
        if (m_depth == 2)
            m_notObject = true;
        else if (m_depth > 2)
            Nested("an array");
        return true;
    }
    bool end_array() override {
        --m_depth;
        if (m_depth == 1 && m_notObject) {
            m_notObject = false;
            NotAMovie(m_buffer.Line(), "an array");
        }
        if (m_depth == 0)
            m_done = true;
        return true;
    }
    // Throws where the interface would allow returning false, so that the parser's own reason
    // reaches the user with the file name and line.
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& error) override {
        std::string what = error.what();
        // "[json.exception.parse_error.101] parse error at line 3, column 4: ..." keeps
        // only what comes after the place, which the line number already tells.
        if (const std::size_t colon = what.find(": "); colon != std::string::npos)
            what = what.substr(colon + 2);
        throw Refusal(m_input.Name() + ":" + std::to_string(m_buffer.Line()) +
                      ": not valid JSON: " + what);
    }

    bool Done() const { return m_done; }

  private:
    // For faults that condemn the whole file; Wrong is for those that cost a single movie.
    [[noreturn]] void Refuse(const std::string& what) {
        throw Refusal(m_input.Name() + ":" + std::to_string(m_buffer.Line()) + ": " + what);
    }

    void NotAMovie(long line, const char* what) {
        // A row of its own, since no movie object is open at this point.
        MovieRow row;
        row.line = line;
        row.refusal = std::string("the array holds ") + what + " where a movie (an object) belongs";
        m_sink(row);
    }

    void Nested(const char* what) {
        // The depth has already been raised, so 3 is a value directly under a movie's key. For a
        // title holding an object with an array in it, only the outer object is named.
        if (m_depth == 3 && m_key != Key::Other && m_row.refusal.empty())
            m_row.refusal = std::string("'") + KeyName(m_key) + "' is " + what;
    }

    // A value: at depth 1 it stands in the array where a movie belongs.
    bool Value(std::string* text, const char* what) {
        if (m_depth == 0)
            Refuse("the text is not an array; a Quendrix JSON file is an array of movies");
        if (m_depth == 1) {
            NotAMovie(m_buffer.Line(), what);
            return true;
        }
        // Skips values inside nested objects or arrays and those under unknown keys, so extra keys
        // do no harm.
        if (m_depth != 2 || m_key == Key::Other)
            return true;
        const Key key = m_key;
        // Set even when the type is wrong: the key is present, so Finish must not take it for
        // missing.
        m_seen |= 1u << static_cast<unsigned>(key);
        if (key == Key::Title || key == Key::Description) {
            if (text == nullptr) {
                Wrong(std::string("'") + KeyName(key) + "' is " + what + ", not a string");
            } else if (key == Key::Title) {
                m_row.movie.m_strTitle = CString(text::FromUtf8(*text));
            } else {
                m_row.movie.m_strDesc = CString(text::FromUtf8(*text));
            }
        } else {
            Wrong(std::string("'") + KeyName(key) + "' is " + what + ", not a number");
        }
        return true;
    }

    bool Number(double value, bool whole) {
        // Outside a movie a number is handled like other misplaced values, so Value supplies the
        // message.
        if (m_depth <= 1)
            return Value(nullptr, "a number");
        if (m_depth != 2 || m_key == Key::Other)
            return true;
        const Key key = m_key;
        m_seen |= 1u << static_cast<unsigned>(key);
        switch (key) {
            case Key::Title:
            case Key::Description:
                Wrong(std::string("'") + KeyName(key) + "' is a number, not a string");
                break;
            case Key::Hours:
            case Key::Minutes: {
                // A number written with a fraction part still passes when it is whole: 90.0 gives
                // 90, while 1.5 is refused.
                const bool integral = whole || std::floor(value) == value;
                // The limits are those of a 32-bit int. They are tested before the cast, because
                // converting a double outside the range of int is undefined.
                if (!integral || value < -2147483648.0 || value > 2147483647.0) {
                    char text[64];
                    std::snprintf(text, sizeof text, "%g", value);
                    Wrong(std::string(KeyName(key)) + " " + text + " is not a whole number");
                    break;
                }
                (key == Key::Hours ? m_row.movie.m_nHour : m_row.movie.m_nMinute) =
                    static_cast<int>(value);
                break;
            }
            case Key::Rating:
                m_row.movie.m_fRating = static_cast<float>(value);
                break;
            case Key::Other:
                break;
        }
        return true;
    }

    void Wrong(const std::string& why) {
        // The first reason stays, so a later fault in the same movie does not hide it.
        if (m_row.refusal.empty())
            m_row.refusal = why;
    }

    void Finish() {
        // The first movie decides whether the file is Quendrix JSON at all: an array of
        // another program's objects is one refusal, not a refusal per object.
        if (m_objects++ == 0 && m_seen == 0) {
            Refuse(
                "the objects have none of the keys title, description, hours, minutes and "
                "rating: this is JSON of another shape. " +
                KnownFormats());
        }
        // Names only the first missing key. With title and rating alone, m_seen is 1 + 16 = 17,
        // bit 2 is clear, and the reason is the missing description.
        for (const Key key :
             {Key::Title, Key::Description, Key::Hours, Key::Minutes, Key::Rating}) {
            if ((m_seen & (1u << static_cast<unsigned>(key))) == 0) {
                Wrong(std::string("the movie has no '") + KeyName(key) + "'");
                break;
            }
        }
        // Refused rows are delivered too: the sink decides whether to skip the row or stop.
        m_sink(m_row);
    }

    TextInput& m_input;
    LineBuffer& m_buffer;
    const RowSink& m_sink;
    int m_depth = 0;
    bool m_notObject = false;
    bool m_done = false;
    Key m_key = Key::Other;
    unsigned m_seen = 0;
    std::uint64_t m_objects = 0;
    MovieRow m_row;
};
}  // namespace

void ReadJson(TextInput& input, const RowSink& sink) {
    LineBuffer buffer(input);
    std::istream stream(&buffer);
    Events events(input, buffer, sink);
    json::sax_parse(stream, &events);
    if (!events.Done())
        throw Refusal(input.Name() + ": the JSON text ends before its array does");
}

void JsonWriter::Begin() {
    std::fputs("[\n", m_out);
}

void JsonWriter::Write(const CMovieRecord& movie) {
    // The separator goes before each movie but the first, so the last one needs no trailing comma,
    // which JSON forbids.
    m_line.assign(m_first ? "" : ",\n");
    m_first = false;
    m_line += "{\"title\":";
    // dump adds the quotes and escapes. By default it throws on invalid UTF-8, so the text is
    // converted first.
    m_line += json(text::ToUtf8(movie.m_strTitle.View())).dump();
    m_line += ",\"description\":";
    m_line += json(text::ToUtf8(movie.m_strDesc.View())).dump();
    char numbers[96];
    const int length =
        std::snprintf(numbers, sizeof numbers, ",\"hours\":%d,\"minutes\":%d,\"rating\":%g}",
                      movie.m_nHour, movie.m_nMinute, static_cast<double>(movie.m_fRating));
    m_line.append(numbers, static_cast<std::size_t>(length));
    std::fwrite(m_line.data(), 1, m_line.size(), m_out);
}

void JsonWriter::End() {
    // The last movie is written without a line end, so the bracket brings its own; with no movies,
    // Begin's newline is enough and the result is an empty array.
    std::fputs(m_first ? "]\n" : "\n]\n", m_out);
}

}  // namespace transfer
