// The entry points the main menu calls. Each clears the screen itself, runs
// to completion and returns; the menu ignores the result.
#pragma once

int create_database();
int add_records();
int print_records();
int display_records();
int sort_records();
int edit_records();
int field_info();
