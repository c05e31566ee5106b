// Which records a report takes: all, or those of a selection typed on the
// screen.
#pragma once

#include <optional>
#include <string>

#include "dbfile/database.h"
#include "select/selection.h"

enum class RecordScope { All, Selective };

// Asks "<A>ll Records or <S>elective Records": S (either case) is selective,
// any other key all.
RecordScope choose_record_scope();

// Asks for the select field, the operator and the criteria; none when the
// user left the field or the operator empty.
std::optional<RecordSelection> read_selection(const Database& db);
