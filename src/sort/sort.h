// Menu choice 5: sorting the record file on one field.
#pragma once

int sort_records();
