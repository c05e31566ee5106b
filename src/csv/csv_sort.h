// The order quartole-csv's sort and export --sort put records in.
#pragma once

#include <string>
#include <vector>

#include "base/status.h"
#include "dbfile/database.h"
#include "sort/sort_keys.h"

// The sort keys typed (FIELD, FIELD:d for descending), each field as a
// typed name is taken, folded as the Sort screen folds; what: the command
// or option, for the message.
Result<SortKeys> sort_keys_of(const Database& db, const std::vector<std::string>& typed,
                              const char* what);
