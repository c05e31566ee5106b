// Menu choice 3: laying out and printing a report.
#pragma once

void print_records();
