#include "opening/field_prompt.h"

#include "console/console.h"
#include "console/input.h"
#include "dbfile/schema.h"

bool ask_field_name(int col, const char* prompt, char name[16], int* offset, int* width,
                    void (*invalid)()) {
  for (;;) {
    put_at(7, col, prompt);
    cursor_on();
    name[0] = '\0';
    read_line("%15s", name);
    if (name[0] == '\0') return false;
    cursor_off();
    for (char* p = name; *p; p++) *p = to_capital(*p);
    if (lookup_field(name, offset, width)) return true;
    invalid();
  }
}
