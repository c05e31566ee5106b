// The field-name prompt that Sort, Print and the record selection share.
#pragma once

// Asks for a field name on row 7, the prompt from the column: the first word
// of the answer, at most 15 characters, turned into capitals and looked up.
// Until it names a field, invalid() says so and erases what it must, and the
// prompt comes again. True with the name, the field's offset and width and
// the cursor hidden; false when no word was typed, the cursor still shown.
bool ask_field_name(int col, const char* prompt, char name[16], int* offset, int* width,
                    void (*invalid)());
