// The order quartole-csv's sort and export --sort put records in.
#pragma once

#include <string>
#include <vector>

#include "base/status.h"
#include "dbfile/database.h"
#include "sort/sort_keys.h"

// Whether a key is typed as one must be, FIELD, FIELD:a or FIELD:d, the
// field not yet looked for: Invalid, saying so, where not (a wrong command
// line).
Status sort_key_typed_right(const std::string& typed, const char* what);

// The sort keys typed (FIELD, FIELD:d for descending), each field as a
// typed name is taken, folded as the Sort screen folds; what: the command
// or option, for the message.
Result<SortKeys> sort_keys_of(const Database& db, const std::vector<std::string>& typed,
                              const char* what);
