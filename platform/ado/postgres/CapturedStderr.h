#pragma once
// libpq writes some warnings straight to standard error (a ~/.pgpass that others can
// read, for one), which is the terminal under the sheet. While an object of this class
// lives, standard error goes to a private temporary file; its destructor puts standard
// error back and writes what was caught to the diagnostics log, line by line.

namespace ado::postgres {

class CapturedStderr {
  public:
    CapturedStderr();
    ~CapturedStderr();
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

  private:
    int m_saved = -1;
    int m_file = -1;
};

}  // namespace ado::postgres
