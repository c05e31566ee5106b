#include "select/selection.h"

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
      {"ADAMSBOSTON", 0, SelectOperator::LT, "", false},
      {"ADAMSBOSTON", 0, SelectOperator::MT, "", true},
      {"ADAMSBOSTON", 0, SelectOperator::EQ, "", false},
      {"ADAMSBOSTON", 0, SelectOperator::NE, "", true},
      {"ADAMSBOSTON", 0, SelectOperator::LE, "", false},
      {"ADAMSBOSTON", 0, SelectOperator::ME, "", true},
      // EQ is "begins with"; NE its opposite.
      {"SMITHPARIS ", 0, SelectOperator::EQ, "SMITH", true},
      {"SMITHSON   ", 0, SelectOperator::EQ, "SMITH", true},
      {"SMYTHPARIS ", 0, SelectOperator::EQ, "SMITH", false},
      {"SMITHPARIS ", 0, SelectOperator::NE, "SMITH", false},
      {"JONESPARIS ", 0, SelectOperator::NE, "SMITH", true},
      // Text, not numbers; no case folding.
      {"10   ", 0, SelectOperator::MT, "9", false},
      {"10   ", 0, SelectOperator::LT, "9", true},
      {"SMITH", 0, SelectOperator::EQ, "smith", false},
      {"smith", 0, SelectOperator::MT, "SMITH", true},
      // Spaces in the criteria must be there in the record.
      {"SMITH ", 0, SelectOperator::EQ, "SMITH ", true},
      {"SMITHSON", 0, SelectOperator::EQ, "SMITH ", false},
      // A criteria longer than its field reaches into the next.
      {"ADAMSBOSTON", 0, SelectOperator::EQ, "ADAMSBOSTON", true},
      {"ADAMSBOSTIN", 0, SelectOperator::EQ, "ADAMSBOSTON", false},
      // Past the end of the record counts as lower than any byte.
      {"ADAMSBOSTON", 5, SelectOperator::EQ, "BOSTONIAN", false},
      {"ADAMSBOSTON", 5, SelectOperator::LT, "BOSTONIAN", true},
      {"ADAMSBOSTON", 5, SelectOperator::ME, "BOSTONIAN", false},
      {"ADAMSBOSTON", 5, SelectOperator::LE, "BOSTON", true},
      // Bytes compare unsigned.
      {"\xe9t\xe9  ", 0, SelectOperator::MT, "z", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.record) + " op " + std::to_string(static_cast<int>(c.op)) + " '" +
                 c.criteria + "'");
    const RecordSelection selection{"F", c.offset, c.op, c.criteria};
    EXPECT_EQ(selection.selected(c.record, static_cast<int>(std::strlen(c.record))), c.selected);
  }
}
