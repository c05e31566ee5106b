/*
 * Repeats a prompt until the typed word resolves to a field index, from which offset and width are
 * taken.
 */
#include "opening/field_prompt.h"

#include "console/console.h"
#include "text/capitals.h"

std::optional<ChosenField> ask_field_name(const Database& db, int col, const char* prompt,
                                          void (*invalid)()) {
  for (;;) {
    put_at(7, col, prompt);
    cursor_on();
    std::string name = capitals(read_line_word(FIELD_NAME_LENGTH));
    if (name.empty()) return std::nullopt;
    cursor_off();
    int k = db.lookup_field(name);
    // The name returned is the typed word, which may differ from the stored one.
    if (k >= 0) return ChosenField{name, db.field_offset(k), db.field_defs()[k].width};
    invalid();
  }
}
