#include "report/record_selection.h"

#include <gtest/gtest.h>

#include <cstring>

// Records of NAME (5) and CITY (6); the select field is NAME unless a case
// says otherwise.
TEST(RecordSelected, ComparesTheCriteriaAsText) {
  struct Case {
    const char* record;
    int offset;
    SelectOperator op;
    const char* criteria;
    bool selected;
  } cases[] = {
      // An empty criteria: the field's first byte against NUL.
      {"ADAMSBOSTON", 0, OP_LT, "", false},
      {"ADAMSBOSTON", 0, OP_MT, "", true},
      {"ADAMSBOSTON", 0, OP_EQ, "", false},
      {"ADAMSBOSTON", 0, OP_NE, "", true},
      {"ADAMSBOSTON", 0, OP_LE, "", false},
      {"ADAMSBOSTON", 0, OP_ME, "", true},
      // EQ is "begins with"; NE its opposite.
      {"SMITHPARIS ", 0, OP_EQ, "SMITH", true},
      {"SMITHSON   ", 0, OP_EQ, "SMITH", true},
      {"SMYTHPARIS ", 0, OP_EQ, "SMITH", false},
      {"SMITHPARIS ", 0, OP_NE, "SMITH", false},
      {"JONESPARIS ", 0, OP_NE, "SMITH", true},
      // Text, not numbers; no case folding.
      {"10   ", 0, OP_MT, "9", false},
      {"10   ", 0, OP_LT, "9", true},
      {"SMITH", 0, OP_EQ, "smith", false},
      {"smith", 0, OP_MT, "SMITH", true},
      // Spaces in the criteria must be there in the record.
      {"SMITH ", 0, OP_EQ, "SMITH ", true},
      {"SMITHSON", 0, OP_EQ, "SMITH ", false},
      // A criteria longer than its field reaches into the next.
      {"ADAMSBOSTON", 0, OP_EQ, "ADAMSBOSTON", true},
      {"ADAMSBOSTIN", 0, OP_EQ, "ADAMSBOSTON", false},
      // Past the end of the record counts as lower than any byte.
      {"ADAMSBOSTON", 5, OP_EQ, "BOSTONIAN", false},
      {"ADAMSBOSTON", 5, OP_LT, "BOSTONIAN", true},
      {"ADAMSBOSTON", 5, OP_ME, "BOSTONIAN", false},
      {"ADAMSBOSTON", 5, OP_LE, "BOSTON", true},
      // Bytes compare unsigned.
      {"\xe9t\xe9  ", 0, OP_MT, "z", true},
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
