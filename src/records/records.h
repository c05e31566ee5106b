// Menu choices 2, 4 and 6: adding, browsing and editing records.
#pragma once

int add_records();
int display_records();
int edit_records();
