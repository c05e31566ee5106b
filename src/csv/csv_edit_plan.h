// Where the rows of an edit go among the records they were made of, so
// that a row removed or added in the editor is a record removed or added
// there, and every other record keeps its place beside the records the
// edit left out.
#pragma once

#include <cstdint>
#include <vector>

struct RowPlan {
  // For the place of each record the rows were made of, in file order:
  // whether the next row (in order) takes it, or the record goes.
  std::vector<bool> taken;
  // How many rows added follow each place.
  std::vector<long> added_after;
  // Rows added before the first place; with no places, at the file's end.
  long added_first = 0;
  long added = 0, removed = 0;
};

// The plan for rows (each record's checksum, as the rows' records and the
// records read): the shortest edit script between them, as diff finds it,
// each record it removes next to a row it adds being a record changed in
// its place; a row added goes after the last row placed before it (before
// the first place where there is none). Past a script of 1000 steps, the
// rows between the first and the last that differ take the places there
// in order.
RowPlan plan_rows(const std::vector<uint64_t>& records, const std::vector<uint64_t>& rows);
