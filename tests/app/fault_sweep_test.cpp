// Every screen that touches files, with each kind of failure injected at its
// 1st, 2nd, ... file operation until a run injects nothing: each run must end
// back at the menu on the success path or after a message, with no file left
// open and every data file as it was or as the screen would have left it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "define/define.h"
#include "opening/open_database.h"
#include "records/records.h"
#include "report/report.h"
#include "sortscreen/sort.h"
#include "support/test_support.h"

namespace {

void open_only() { open_database(); }
void sort_screen() { sort_records(); }

struct Sweep {
  const char* screen;
  void (*run)();
  std::string keys;
  std::string only;               // the files that take faults
  bool records_may_move = false;  // Sort: the same records, any order
  std::string tail = "";          // keys a refused name needs to leave
};

std::multiset<std::string> records_of(const std::string& bytes, size_t length) {
  std::multiset<std::string> records;
  for (size_t at = 0; at + length <= bytes.size(); at += length)
    records.insert(bytes.substr(at, length));
  return records;
}

}  // namespace

class FaultSweepTest : public ScreenTest {
 protected:
  void start_state() {
    fs.files.clear();
    make_database("DB", {{"NAME", 5}, {"CITY", 3}},
                  "carolrom"
                  "alicenyc"
                  "bob  oslo"
                  "dave lim"
                  "eve  rio");
    fs.put("prn", "earlier report\f");
    console_screen() = Screen();
    term.keys.clear();
    term.paused_screens.clear();
  }
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> files;
    for (auto& [name, data] : fs.files) files[name] = data->bytes;
    describe_kept(files);
    return files;
  }
};

TEST_F(FaultSweepTest, EveryScreenSurvivesEveryFault) {
  const Sweep sweeps[] = {
      {"open", open_only, "db\r", "", false, "\r"},
      {"add", add_records, "db\rfrank\rsfo\rgina\r", ".DBS"},
      {"display", display_records, "db\rnnps3\re", ".DBS"},
      {"edit", edit_records, "db\r2\rALICE", ".DBS"},
      {"sort", sort_screen, "db\rd\rname\r", ".DBS", true},
      {"print", print_records, "db\rh\rd\rname\r\r\rcity\r\r\r\ra\r", ""},
  };
  long injected = 0;
  std::set<std::string> synced;  // the screens that flush their file before closing it
  for (const Sweep& sweep : sweeps) {
    SCOPED_TRACE(sweep.screen);
    start_state();
    const auto before = snapshot();
    type(sweep.keys);
    if (sweep.run == add_records) press(KEY_F1);
    if (sweep.run == edit_records) press(KEY_F2);
    const std::deque<int> script = term.keys;
    sweep.run();
    ASSERT_TRUE(term.keys.empty());
    const auto after = snapshot();
    ASSERT_NE(sweep.run == display_records || sweep.run == open_only, before != after);

    injected += sweep_faults({
        .kinds = ALL_FAULTS,
        .only = sweep.only,
        .reset =
            [&] {
              start_state();
              term.keys = script;
              for (char c : sweep.tail) term.keys.push_back(c == '\r' ? KEY_ENTER : c);
            },
        .run = [&] { ASSERT_NO_THROW(sweep.run()); },
        .check =
            [&](Fault kind, long) {
              if (kind == Fault::SyncFails) synced.insert(sweep.screen);
              EXPECT_EQ(fs.open_count, 0);
              const auto now = snapshot();
              for (auto& [name, bytes] : now) {
                SCOPED_TRACE(name);
                bool as_before = before.count(name) && before.at(name) == bytes;
                bool as_after = after.count(name) && after.at(name) == bytes;
                if (name == "prn") {
                  // Paper cannot be taken back: what was printed before
                  // stays, and a report cut short says so (below).
                  EXPECT_EQ(bytes.substr(0, before.at(name).size()), before.at(name));
                } else if (sweep.run == add_records && name == "DB.DBS") {
                  // Records written before the failing one stay; never a
                  // part of one. The first completes the stray bytes into a
                  // record.
                  EXPECT_EQ(after.at(name).substr(0, bytes.size()), bytes);
                  EXPECT_TRUE(as_before || bytes.size() % 8 == 0) << bytes.size();
                } else if (sweep.records_may_move && name == "DB.DBS") {
                  EXPECT_EQ(records_of(bytes, 8), records_of(before.at(name), 8));
                  EXPECT_EQ(bytes.size(), before.at(name).size());
                } else {
                  EXPECT_TRUE(as_before || as_after) << bytes;
                }
              }
              // A run that did not end as the clean one did must have said
              // so; but a sort that could not write its new file goes in
              // place, which keeps nothing of the order before.
              auto without_kept = [](std::map<std::string, std::string> files) {
                for (const char* kept : {"DB.UND", "DB.UN0", "DB.UN1"}) files.erase(kept);
                return files;
              };
              if (now != after &&
                  (now.count("DB.UND") || without_kept(now) != without_kept(after))) {
                EXPECT_FALSE(term.paused_screens.empty());
              }
            },
    });
  }
  std::printf("fault sweep: %ld faults injected\n", injected);
  EXPECT_EQ(synced, (std::set<std::string>{"add", "edit", "sort"}));
  EXPECT_GT(injected, 50);
}

TEST_F(FaultSweepTest, CreateLeavesAWholeDatabaseOrNone) {
  fs.files.clear();
  type("\rnew\rname\r10\rcity\r3\r\r");
  const std::deque<int> script = term.keys;
  create_database();
  const std::string definitions = fs.get("NEW.FLD");
  bool dry = false;
  // A lock refused on a record file just created means that another Create
  // holds it, whose files are its own: that is the lock tests' case.
  std::vector<Fault> kinds = ALL_FAULTS;
  kinds.erase(std::find(kinds.begin(), kinds.end(), Fault::LockFails));
  long injected = sweep_faults({
      .kinds = kinds,
      .reset =
          [&] {
            fs.files.clear();
            term.paused_screens.clear();
            term.keys = script;
          },
      .run =
          [&] {
            dry = false;
            try {
              create_database();
            } catch (const ScriptRanDry&) {
              dry = true;  // the name was refused and asked again
            }
          },
      .check =
          [&](Fault, long) {
            EXPECT_EQ(fs.open_count, 0);
            if (dry || fs.get("NEW.FLD") != definitions) {
              EXPECT_FALSE(term.paused_screens.empty());
            }
            bool whole = fs.exists("NEW.FLD") && fs.get("NEW.FLD") == definitions &&
                         fs.exists("NEW.DBS") && fs.get("NEW.DBS").empty();
            bool none = !fs.exists("NEW.FLD") && !fs.exists("NEW.DBS");
            EXPECT_TRUE(whole || none);
          },
  });
  std::printf("create sweep: %ld faults injected\n", injected);
}
