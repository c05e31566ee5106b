#include "select/selection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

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

// Against a model: the record's bytes from the offset, as many as the
// criteria has (an empty criteria being one NUL), compared as a string;
// a record that ends first is the lower, whatever bytes follow it (in a
// block, the next record's). Short records over a small alphabet, so that
// ties, prefixes and ends are met often.
TEST(RecordSelected, AgreesWithAModelOfTheComparison) {
  std::mt19937 random(7);
  const std::string alphabet = std::string("aAb \xe9") + '\0';
  auto text = [&](int most) {
    std::string s(random() % (most + 1), ' ');
    for (char& c : s) c = alphabet[random() % alphabet.size()];
    return s;
  };
  for (int run = 0; run < 20000; run++) {
    const std::string record = text(1) + text(5) + alphabet[random() % alphabet.size()];
    const int offset = static_cast<int>(random() % record.size());
    const auto op = static_cast<SelectOperator>(random() % 6);
    const std::string criteria = text(4);
    const std::string against = criteria.empty() ? std::string(1, '\0') : criteria;
    const int c = record.substr(offset, against.size()).compare(against);
    const bool model[] = {c<0, c> 0, c == 0, c != 0, c <= 0, c >= 0};
    const RecordSelection selection{"F", offset, op, criteria};
    // The next record, which often goes on where the record left off.
    const size_t left = record.size() - offset;
    const std::string block =
        record + (random() % 2 ? against.substr(std::min(left, against.size())) : "") + text(3);
    ASSERT_EQ(selection.selected(block.data(), static_cast<int>(record.size())),
              model[static_cast<int>(op)])
        << run;
  }
}

TEST(RecordSelected, OperatorsByTheirTwoLetters) {
  EXPECT_EQ(select_operator_named("LT"), SelectOperator::LT);
  EXPECT_EQ(select_operator_named("ME"), SelectOperator::ME);
  EXPECT_EQ(select_operator_named("me"), std::nullopt);  // capitals are the caller's
  EXPECT_EQ(select_operator_named("E"), std::nullopt);
  EXPECT_EQ(select_operator_named(""), std::nullopt);
}
