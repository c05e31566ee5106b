#include "csv/csv_progress.h"

#include <gtest/gtest.h>

#include <string>

// The line a long command draws says how far it is, in whole figures and
// a percentage it never rounds up to done.
TEST(CsvProgress, SaysHowFar) {
  struct Case {
    std::string line, said;
  } cases[] = {
      {CsvProgress::of_records(0, 0), "quartole-csv: 0 of 0 records"},
      {CsvProgress::of_records(250000, 1000000), "quartole-csv: 250000 of 1000000 records, 25%"},
      {CsvProgress::of_records(999999, 1000000), "quartole-csv: 999999 of 1000000 records, 99%"},
      {CsvProgress::of_records(3000000000L, 4000000000L),
       "quartole-csv: 3000000000 of 4000000000 records, 75%"},
      {CsvProgress::of_text(12, 1234567, 0), "quartole-csv: 12 lines, 1.2 MB read"},
      {CsvProgress::of_text(12, 1234567, 2469134), "quartole-csv: 12 lines, 1.2 MB read, 50%"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.line, c.said);
}
