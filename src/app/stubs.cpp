/*
 * A print screen that returns at once, so the menu comes straight back.
 */
#include "app/screens.h"
int print_records() { return 0; }
