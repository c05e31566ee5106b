// Menu choices 2, 4 and 6: adding, browsing and editing records.
#pragma once

void add_records();
void display_records();
void edit_records();
