/*
 * Builds the two fixed texts the program can print about itself, a usage guide and a one-line
 * version, and returns each as a new string. Neither function takes input, reads a setting or
 * keeps state, so they can be called in any order and before any configuration is loaded. Writing
 * the text out is left to the caller. The guide is plain text with no link to the code that
 * carries out what it describes, so a changed option, default, path or key has to be edited here
 * as well.
 */
#include "platform/entry/HelpText.h"

namespace entry {

// The whole guide is one literal, so nothing in it is computed at run time: defaults such as 16
// sessions, 60 seconds and 1800 seconds (1800 / 60 = 30 minutes, hence "half an hour") are typed
// in by hand, and so are the paths. A number that is also explained in words needs both changed
// together.
std::string HelpText() {
    // In a raw string every character up to the closing parenthesis and quote is output. The text
    // therefore starts right after the opening parenthesis, as a line break there would print an
    // empty first line, and its lines begin at column zero, as indenting them with the code would
    // shift the output. Quotes and backslashes need no escape, but a closing parenthesis directly
    // followed by a double quote inside the text would end the literal early; such a pair would
    // need a named delimiter. The last line break is part of the text, so the output ends with a
    // complete line.
    return R"(Usage: quendrix [--help | --version]
  or:  quendrix import|export|copy [OPTION]... [FILE]
  or:  quendrix --web[=ADDR:PORT] [--tls-cert=FILE --tls-key=FILE] [--max-sessions=N]
                      [--behind-proxy [--base-path=PATH]]
                      [--reattach-time=SECONDS] [--idle-time=SECONDS]
  or:  quendrix --web-devices | --web-revoke=ID

Quendrix is a movie catalogue for the terminal. One sheet with three tabs lists
every movie with its rating (Overview), shows the movies one at a time (View
Movies) and adds new ones (Add Movie).

Commands, on the same settings (each has its own --help):
  import FILE...     add the movies of Quendrix CSV or JSON files, or of IMDb
                     and Letterboxd exports, all or nothing
  export [FILE]      write the whole catalogue as CSV or JSON (default: stdout)
  copy --to=SERVER   copy the whole catalogue onto another server

On a phone: --web serves the same sheet to a touch browser (default address
127.0.0.1:8080; --web=0.0.0.0:8080 for phones on the same network). It prints
the address to open, with a new random access token in it, and on a terminal
the same address as a QR code, and a pairing code to type on a phone that
cannot scan it (single-use, 10 minutes). That first visit pairs the browser:
its cookie then lasts, across restarts of the server and of the browser, until
it is revoked or unused for 90 days. Each browser session runs the program on its
own; a session whose page has lost its connection waits for it to come back,
one without input ends (both through the program's normal teardown). Ctrl+C,
SIGTERM or SIGHUP ends every session and then the server. Without TLS on a
network address, everything crosses the network in clear (the server warns).
  --tls-cert=FILE, --tls-key=FILE   serve over HTTPS with this PEM certificate
                                    chain and key
  --behind-proxy                    behind a reverse proxy with TLS on this
                                    machine (nginx, Caddy): served under
                                    /quendrix/, the scheme and host taken from
                                    its X-Forwarded-Proto and X-Forwarded-Host
                                    (or Forwarded) headers, which are believed
                                    only from a loopback peer
  --base-path=PATH                  that path instead of /quendrix/
  --max-sessions=N                  sessions at once (default 16); the next
                                    visitor is told the server is busy
  --reattach-time=SECONDS           how long a session waits for its page to
                                    reconnect (default 60)
  --idle-time=SECONDS               a session without input ends after this
                                    long (default 1800, half an hour)
  --web-devices                     list the paired browsers with their IDs
  --web-revoke=ID                   unpair one at once; its sessions end

Settings, in ~/.config/quendrix/connection.conf as lines of "key = value":
  server     (local) for the embedded database (the default), sqlite:DIR for the
             database in the folder DIR, or postgresql://host[:port] (also plain
             host[:port]) for the database "test" on a PostgreSQL server; several
             hosts joined by commas (h1:p1,h2:p2) are tried in order for the
             first that takes writes; libpq's keyword form host=h1,h2 port=p1,p2
             works too
  user       the user name for PostgreSQL
  password   its password; read only when the file is readable by its owner
             alone (chmod 600)

Environment:
  QUENDRIX_SERVER, QUENDRIX_USER, QUENDRIX_PASSWORD
                     override the settings of the file
  XDG_CONFIG_HOME    where quendrix/connection.conf is (default ~/.config)
  XDG_DATA_HOME      where the embedded database is (default ~/.local/share)
  XDG_STATE_HOME     where the diagnostics log is (default ~/.local/state)
  PGPASSFILE, PGSSLMODE, PGCONNECT_TIMEOUT, ...
                     libpq's own settings, for a PostgreSQL server
  NO_COLOR           when set to a value, the screen uses no colours
  TERM               the type of the terminal (unknown or unset: vt100)
  LC_ALL, LC_CTYPE, LANG
                     the locale, whose character set is the terminal's

Files:
  ~/.config/quendrix/connection.conf       the connection settings
  ~/.local/share/quendrix/test.db          the embedded database
  ~/.local/state/quendrix/diagnostics.log  where problems are written
  ~/.local/state/quendrix/web-devices      the paired browsers (hashes only)

Keys:
  Tab, Shift+Tab            next and previous control
  Enter, Space              press the focused button
  Up, Down, PgUp, PgDn, Home, End
                            move through the list (the row becomes the current
                            movie); in the rating, Up and Down step it
  Shift+F10, Menu, Delete   the list's menu for the current row (Delete)
  Alt+1, Alt+2, Alt+3       Overview, View Movies, Add Movie
  Ctrl+PgUp, Ctrl+PgDn      previous and next tab
  Esc                       close a menu or a message
  Ctrl+Q, F10               quit
  Ctrl+Z                    suspend (fg brings it back)
Mouse: a click selects and presses; holding a row for half a second or
right-clicking it opens its menu; the wheel scrolls the list.
)";
}

// Returns a single line that already carries its line break, so a caller that adds another would
// print an empty line after it.
std::string VersionText() {
    // The compiler joins the three neighbouring literals into one, which works only while the
    // macro expands to a quoted string: "1.2" would give "Quendrix 1.2" and a line break, while a
    // bare 1.2 would not compile. The space between the first closing quote and the macro name
    // matters too, since without it C++ reads the name as a literal suffix and does not expand it.
    return "Quendrix " QUENDRIX_VERSION "\n";
}

}  // namespace entry
