#include "app/screens.h"
int add_records() { return 0; }
int print_records() { return 0; }
int display_records() { return 0; }
int sort_records() { return 0; }
int edit_records() { return 0; }
