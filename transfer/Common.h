#pragma once
// What import, export and copy share: their messages on standard error, and the
// store's message boxes, which on the command line are caught and told as one line.

#include <string>

#include "platform/framework/Assert.h"
#include "store/Database.h"
#include "transfer/Options.h"

namespace transfer {

int Import(const Options& options);
int Export(const Options& options);
int Copy(const Options& options);

inline constexpr int kExitOk = 0;
inline constexpr int kExitRefused = 1;
inline constexpr int kExitUsage = 2;

// "quendrix import: <text>" on standard error.
void Say(const std::string& command, const std::string& text);

// While it lives, the store's message boxes (a failed statement's code) are kept here
// and written to the diagnostics log instead of being shown.
class StoreMessages {
  public:
    StoreMessages();
    ~StoreMessages();
    StoreMessages(const StoreMessages&) = delete;
    StoreMessages& operator=(const StoreMessages&) = delete;

    int Count() const;
    // The last message with the engine's error text, for a one-line report.
    std::string Last() const;
    // The error text of the last failed call, also of one that showed no message.
    std::string LastFailure() const;

  private:
    afx::AssertHandler m_previous;
};

// False (with the message said) when the catalogue did not open.
bool Opened(const CMovieDatabase& db, const std::string& command, const std::wstring& server);

}  // namespace transfer
