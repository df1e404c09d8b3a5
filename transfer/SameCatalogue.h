#pragma once
// Whether two server values name the same catalogue, however each is spelled: a copy
// onto the catalogue itself would read the rows it adds, or double every movie.

#include <string>

namespace transfer {

// SQLite folders are compared as the files they resolve to ("(local)" is the data
// folder); server addresses by host (case aside), port (5432 when none is given) and
// database, with or without the postgresql:// in front.
bool SameCatalogue(const std::wstring& a, const std::wstring& b);

}  // namespace transfer
