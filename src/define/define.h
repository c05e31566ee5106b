// Menu choices 1 and 7: defining a database and listing its fields.
#pragma once

void create_database();
void field_info();
