// edit on the in-memory disk, its editor a function: the rows as edited
// take the places of the records they were made of, beside the records
// the edit left out; nothing changes where the editor fails, leaves the
// file as it was or writes a wrong row; and a change another program made
// while the person edited is kept, the edit refused with its file kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>

#include "console/keys.h"
#include "csv/csv_commands.h"
#include "csv/csv_edit_plan.h"
#include "records/records.h"
#include "support/test_support.h"

// The plan applied to every record (none left out) gives the rows exactly,
// and keeps as many records as the longest common subsequence: no record
// a row matches is ever replaced by another.
TEST(EditPlanTest, GivesTheRowsAndKeepsTheLongestCommonSubsequence) {
  std::mt19937 random(7);
  for (int round = 0; round < 3000; round++) {
    SCOPED_TRACE(round);
    std::vector<uint64_t> records(random() % 12), rows(random() % 12);
    for (uint64_t& r : records) r = random() % 3;
    for (uint64_t& r : rows) r = random() % 3;
    const RowPlan plan = plan_rows(records, rows);
    std::vector<uint64_t> out(rows.begin(), rows.begin() + plan.added_first);
    size_t next = out.size();
    long kept = 0, taken = 0;
    for (size_t j = 0; j < records.size(); j++) {
      if (plan.taken[j]) {
        kept += rows[next] == records[j];
        taken++;
        out.push_back(rows[next++]);
      }
      for (long k = 0; k < plan.added_after[j]; k++) out.push_back(rows[next++]);
    }
    ASSERT_EQ(out, rows);
    // The longest common subsequence, by the textbook table.
    std::vector<std::vector<long>> lcs(records.size() + 1, std::vector<long>(rows.size() + 1));
    for (size_t i = 1; i <= records.size(); i++)
      for (size_t j = 1; j <= rows.size(); j++)
        lcs[i][j] = records[i - 1] == rows[j - 1] ? lcs[i - 1][j - 1] + 1
                                                  : std::max(lcs[i - 1][j], lcs[i][j - 1]);
    EXPECT_EQ(kept, lcs[records.size()][rows.size()]);
    EXPECT_EQ(plan.removed, static_cast<long>(records.size()) - taken);
    EXPECT_EQ(plan.added, static_cast<long>(rows.size()) - taken);
  }
}

class CsvEditTest : public ScreenTest {
 protected:
  void start() {
    fs.files.clear();
    fs.directories.clear();
    make_database("DB", {{"NAME", 5}, {"CITY", 3}},
                  "ann  rom"
                  "bob  osl"
                  "cy   rom"
                  "di   lim"
                  "eve  rom");
  }
  // The database's files and what else the disk holds but the edit's own.
  std::map<std::string, std::string> database() const {
    std::map<std::string, std::string> files;
    for (const auto& [name, data] : fs.files)
      if (name.rfind(edit_dir, 0) != 0) files[name] = data->bytes;
    return files;
  }
  // The files the edit left in its own directory.
  std::map<std::string, std::string> left() const {
    std::map<std::string, std::string> files;
    for (const auto& [name, data] : fs.files)
      if (name.rfind(edit_dir, 0) == 0) files[name] = data->bytes;
    return files;
  }
  // An editor that puts text in place of the rows, as a person's would,
  // having seen what they were, and (meanwhile) runs what another program
  // does.
  Editor writing(const std::string& text, std::function<void()> meanwhile = {}) {
    return [this, text, meanwhile](const std::string& file) {
      edited = file;
      shown = fs.get(file);
      fs.put(file, text);
      if (meanwhile) meanwhile();
      return Status();
    };
  }
  int run(const CsvOptions& o, const Editor& editor) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = edit_csv_with(o, editor);
    said_out = ::testing::internal::GetCapturedStdout();
    said_err = ::testing::internal::GetCapturedStderr();
    return status;
  }
  const std::string edit_dir =
      std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/quartole-edit-";
  std::string said_out, said_err, edited, shown;
};

TEST_F(CsvEditTest, EditedRowsTakeThePlacesOfTheirRecords) {
  struct Case {
    const char* what;
    std::vector<std::string> where;
    std::string fields;
    const char* shown;  // the file as the editor finds it
    const char* text;   // as the person leaves it
    const char* records;
    const char* said;
  } cases[] = {
      {"a value changed",
       {},
       "",
       "NAME,CITY\nann,rom\nbob,osl\ncy,rom\ndi,lim\neve,rom\n",
       "NAME,CITY\nann,rom\nrob,osl\ncy,rom\ndi,lim\neve,rom\n",
       "ann  romrob  oslcy   romdi   limeve  rom",
       "DB.DBS: 1 record changed, 0 added, 0 removed\n"},
      // The records left out stay where they are among those edited.
      {"of some records, one removed and one added at the end",
       {"CITY EQ rom"},
       "",
       "NAME,CITY\nann,rom\ncy,rom\neve,rom\n",
       "NAME,CITY\nann,rom\neve,rom\nfay,rom\n",
       "ann  rombob  osldi   limeve  romfay  rom",
       "DB.DBS: 0 records changed, 1 added, 1 removed\n"},
      {"of some records, one added at the top and one changed",
       {"CITY EQ rom"},
       "",
       "NAME,CITY\nann,rom\ncy,rom\neve,rom\n",
       "NAME,CITY\nbea,rom\nann,rom\ncy,nyc\neve,rom\n",
       "bea  romann  rombob  oslcy   nycdi   limeve  rom",
       "DB.DBS: 1 record changed, 1 added, 0 removed\n"},
      // As diff says it: every row but one moved is one removed and added.
      {"the rows reordered",
       {},
       "",
       "NAME,CITY\nann,rom\nbob,osl\ncy,rom\ndi,lim\neve,rom\n",
       "NAME,CITY\neve,rom\ndi,lim\ncy,rom\nbob,osl\nann,rom\n",
       "eve  romdi   limcy   rombob  oslann  rom",
       "DB.DBS: 0 records changed, 4 added, 4 removed\n"},
      {"every row removed",
       {},
       "",
       "NAME,CITY\nann,rom\nbob,osl\ncy,rom\ndi,lim\neve,rom\n",
       "NAME,CITY\n",
       "",
       "DB.DBS: 0 records changed, 0 added, 5 removed\n"},
      // A field not edited keeps each record's bytes, whatever the others.
      {"some fields",
       {"CITY NE lim"},
       "CITY",
       "CITY\nrom\nosl\nrom\nrom\n",
       "CITY\nrom\nber\nrom\nnyc\n",
       "ann  rombob  bercy   romdi   limeve  nyc",
       "DB.DBS: 2 records changed, 0 added, 0 removed\n"},
      {"some fields, their columns swapped",
       {},
       "CITY,NAME",
       "CITY,NAME\nrom,ann\nosl,bob\nrom,cy\nlim,di\nrom,eve\n",
       "NAME,CITY\nann,rom\nbob,osl\ncy,rom\ndi,lim\neva,rom\n",
       "ann  rombob  oslcy   romdi   limeva  rom",
       "DB.DBS: 1 record changed, 0 added, 0 removed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    CsvOptions o = csv_options("db");
    o.where = c.where;
    o.fields = c.fields;
    ASSERT_EQ(run(o, writing(c.text)), 0) << said_err;
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(fs.get("DB.DBS"), c.records);
    EXPECT_EQ(said_out, c.said);
    EXPECT_EQ(said_err, "");
    // Done with, the edit's file and directory are gone.
    EXPECT_EQ(left(), (std::map<std::string, std::string>{}));
    EXPECT_TRUE(fs.directories.empty());
    EXPECT_EQ(fs.open_count, 0);
  }
}

// Where the editor fails, leaves the file as it was, or leaves rows that
// cannot be records, nothing is written; the file is kept, and named,
// wherever it holds the person's work.
TEST_F(CsvEditTest, NothingChangesWhereTheEditDoesNot) {
  const std::string rows = "NAME,CITY\nann,rom\nbob,osl\ncy,rom\ndi,lim\neve,rom\n";
  auto failing = [&](bool after_writing) -> Editor {
    return [&, after_writing](const std::string& file) {
      edited = file;
      if (after_writing) fs.put(file, "NAME,CITY\nann,rom\n");
      return Status::invalid("the editor 'vi' exited with status 1");
    };
  };
  struct Case {
    const char* what;
    std::string fields;
    Editor editor;
    int status;
    std::string said_out, said_err;  // PATH: the edit's file
    const char* kept;                // the file kept, if any
  } cases[] = {
      {"the editor fails", "", failing(false), 1, "",
       "quartole-csv: the editor 'vi' exited with status 1; nothing changed\n", nullptr},
      {"the editor fails after writing", "", failing(true), 1, "",
       "quartole-csv: the editor 'vi' exited with status 1; nothing changed; the edited rows "
       "are kept in PATH\n",
       "NAME,CITY\nann,rom\n"},
      {"the file left as it was", "", writing(rows), 0,
       "DB: the rows were left as they were; nothing changed\n", "", nullptr},
      {"rows the same in other words", "",
       writing("NAME,CITY\r\n\"ann\",rom\r\nbob,osl\r\ncy,rom\r\ndi,lim\r\neve,\"rom\"\r\n"), 0,
       "DB.DBS: 0 records changed, 0 added, 0 removed\n", "", nullptr},
      {"a row too long", "", writing("NAME,CITY\nann,rome\n"), 1, "",
       "quartole-csv: PATH:2: field CITY: 4 characters, width is 3\n"
       "quartole-csv: nothing changed; the edited rows are kept in PATH\n",
       "NAME,CITY\nann,rome\n"},
      {"no header", "", writing(""), 1, "",
       "quartole-csv: PATH: no header row\n"
       "quartole-csv: nothing changed; the edited rows are kept in PATH\n",
       ""},
      {"a row removed from some fields", "CITY", writing("CITY\nrom\n"), 1, "",
       "quartole-csv: PATH: 1 row for 5 records; with --fields rows are changed, never added or "
       "removed; nothing changed; the edited rows are kept in PATH\n",
       "CITY\nrom\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    const auto before = database();
    CsvOptions o = csv_options("db");
    o.fields = c.fields;
    EXPECT_EQ(run(o, c.editor), c.status);
    auto named = [&](std::string text) {
      for (size_t at; (at = text.find("PATH")) != std::string::npos;) text.replace(at, 4, edited);
      return text;
    };
    EXPECT_EQ(said_out, c.said_out);
    EXPECT_EQ(said_err, named(c.said_err));
    // Nothing written, nor kept for undo.
    EXPECT_EQ(database(), before);
    if (c.kept) {
      EXPECT_EQ(left(), (std::map<std::string, std::string>{{edited, c.kept}}));
    } else {
      EXPECT_EQ(left(), (std::map<std::string, std::string>{}));
      EXPECT_TRUE(fs.directories.empty());
    }
    EXPECT_EQ(fs.open_count, 0);
  }
}

// Whatever another program does to the database while the person edits,
// its change stands: the edit writes nothing, says what changed, and keeps
// the edited rows.
TEST_F(CsvEditTest, AChangeMadeMeanwhileStandsAndTheEditIsRefused) {
  CsvOptions append = csv_options("db", "more.csv");
  CsvOptions replace = append;
  replace.replace = true;
  CsvOptions sort = csv_options("db");
  sort.keys = {"city"};
  CsvOptions remove = csv_options("db");
  remove.where = {"NAME EQ di"};
  // What it says goes to the edit's standard output, captured already.
  auto quietly = [](int (*command)(const CsvOptions&), const CsvOptions& o) {
    EXPECT_EQ(command(o), 0);
  };
  struct Case {
    const char* what;
    std::function<void()> meanwhile;
    const char* changed;  // what the refusal says changed; after '!', all it says
  } cases[] = {
      {"an import", [&] { quietly(import_csv, append); }, "5 records then, 6 now"},
      {"an import --replace", [&] { quietly(import_csv, replace); },
       "another program put a new record file in its place"},
      {"a sort", [&] { quietly(sort_records_of, sort); },
       "another program put a new record file in its place"},
      {"a delete", [&] { quietly(delete_records, remove); },
       "another program put a new record file in its place"},
      {"the Edit screen",
       [&] {
         type("db\r2\rBOB");
         press(KEY_F2);
         edit_records();
       },
       "record 2 was changed"},
      {"two records by hand, in place",
       [&] {
         std::string bytes = fs.get("DB.DBS");
         bytes[8] = 'B';
         bytes[32] = 'E';
         fs.files["DB.DBS"]->bytes = bytes;
       },
       "2 records were changed, the first record 2"},
      {"the definitions by hand",
       [&] {
         fs.put("DB.FLD", definition_bytes({{"N", 5}, {"C", 3}}));
       },
       "!DB.FLD: made anew by another program since it was opened; open it again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    fs.put("more.csv", "name,city\nfay,nyc\n");
    std::map<std::string, std::string> theirs;
    const std::string text = "NAME,CITY\nann,rom\n";
    EXPECT_EQ(run(csv_options("db"), writing(text,
                                             [&] {
                                               c.meanwhile();
                                               theirs = database();
                                             })),
              1);
    EXPECT_EQ(said_out.find(" added, "), std::string::npos) << said_out;
    const std::string why = c.changed[0] == '!'
                                ? std::string(c.changed + 1)
                                : "DB.DBS changed while it was edited (" + std::string(c.changed) +
                                      "); nothing was written";
    EXPECT_EQ(said_err, "quartole-csv: " + why + "; the edited rows are kept in " + edited + "\n");
    EXPECT_EQ(database(), theirs);
    EXPECT_EQ(left(), (std::map<std::string, std::string>{{edited, text}}));
    EXPECT_EQ(fs.open_count, 0);
  }
}
