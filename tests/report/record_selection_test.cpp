#include "report/record_selection.h"

#include <gtest/gtest.h>

#include <cstring>

// Records of NAME (5) and CITY (6); the select field is NAME unless a case
// says otherwise.
TEST(RecordSelected, ComparesTheCriteriaAsText) {
  struct Case {
    const char* record;
    int offset;
    int op;  // 1 LT 2 MT 3 EQ 4 NE 5 LE 6 ME
    const char* criteria;
    bool selected;
  } cases[] = {
      // An empty criteria: the field's first byte against NUL.
      {"ADAMSBOSTON", 0, 1, "", false},
      {"ADAMSBOSTON", 0, 2, "", true},
      {"ADAMSBOSTON", 0, 3, "", false},
      {"ADAMSBOSTON", 0, 4, "", true},
      {"ADAMSBOSTON", 0, 5, "", false},
      {"ADAMSBOSTON", 0, 6, "", true},
      // EQ is "begins with"; NE its opposite.
      {"SMITHPARIS ", 0, 3, "SMITH", true},
      {"SMITHSON   ", 0, 3, "SMITH", true},
      {"SMYTHPARIS ", 0, 3, "SMITH", false},
      {"SMITHPARIS ", 0, 4, "SMITH", false},
      {"JONESPARIS ", 0, 4, "SMITH", true},
      // Text, not numbers; no case folding.
      {"10   ", 0, 2, "9", false},
      {"10   ", 0, 1, "9", true},
      {"SMITH", 0, 3, "smith", false},
      {"smith", 0, 2, "SMITH", true},
      // Spaces in the criteria must be there in the record.
      {"SMITH ", 0, 3, "SMITH ", true},
      {"SMITHSON", 0, 3, "SMITH ", false},
      // A criteria longer than its field reaches into the next.
      {"ADAMSBOSTON", 0, 3, "ADAMSBOSTON", true},
      {"ADAMSBOSTIN", 0, 3, "ADAMSBOSTON", false},
      // Past the end of the record counts as lower than any byte.
      {"ADAMSBOSTON", 5, 3, "BOSTONIAN", false},
      {"ADAMSBOSTON", 5, 1, "BOSTONIAN", true},
      {"ADAMSBOSTON", 5, 6, "BOSTONIAN", false},
      {"ADAMSBOSTON", 5, 5, "BOSTON", true},
      // Bytes compare unsigned.
      {"\xe9t\xe9  ", 0, 2, "z", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.record) + " op " + std::to_string(c.op) + " '" + c.criteria + "'");
    select_offset = c.offset;
    select_op = c.op;
    std::memset(select_criteria, 0, sizeof select_criteria);
    std::strcpy(select_criteria, c.criteria);
    EXPECT_EQ(record_selected(c.record, static_cast<int>(std::strlen(c.record))), c.selected);
  }
}
