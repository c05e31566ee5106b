#include "sort/in_place_moves.h"

#include "sort/quick_sort.h"

// Each cycle of the arrangement is walked from its first place: the record
// that belongs there is fetched from the next place of the cycle.
SortResult move_in_place(RecordAccess& records, uint32_t* who, char* slot_a, char* slot_b,
                         const StopCheck& stop_check) {
  for (long s = 0; s < records.count(); s++) {
    long j = s;
    while (who[j] != static_cast<uint32_t>(s)) {
      const long k = who[j];
      if (!records.read(j, 1, slot_a) || !records.read(k, 1, slot_b)) return SortResult::ReadError;
      if (!write_crosswise(records, j, k, slot_a, slot_b)) return SortResult::WriteError;
      who[j] = static_cast<uint32_t>(j);
      j = k;
      if (stop_check && stop_check()) return SortResult::Stopped;
    }
    who[j] = static_cast<uint32_t>(j);
  }
  return SortResult::Ok;
}
