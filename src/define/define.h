// Menu choices 1 and 7: defining a database and listing its fields.
#pragma once

int create_database();
int field_info();
