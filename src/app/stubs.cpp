#include "app/screens.h"
int print_records() { return 0; }
int sort_records() { return 0; }
