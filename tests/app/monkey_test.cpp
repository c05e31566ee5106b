// Random keys into every screen: printable and control bytes, cursor and
// function keys, UTF-8 characters and escape sequences no terminal defines,
// all through the real key decoder. Nothing may crash or hang, Display never
// changes a file, and every file left behind keeps its format.
#include <gtest/gtest.h>

#include <random>

#include "app/main_menu.h"
#include "console/curses_terminal.h"
#include "console/key_decoder.h"
#include "dbfile/definition_file.h"
#include "define/define.h"
#include "records/records.h"
#include "report/report.h"
#include "sortscreen/sort.h"
#include "support/test_support.h"

namespace {

class Bytes : public ByteSource {
 public:
  explicit Bytes(const std::string& s) : bytes_(s), at_(0) {}
  int next_byte(int) override {
    return at_ < bytes_.size() ? static_cast<unsigned char>(bytes_[at_++]) : KeyDecoder::NO_KEY;
  }

 private:
  std::string bytes_;
  size_t at_;
};

// What a user and a terminal might send, a piece at a time.
std::string random_input(std::mt19937& rng, int pieces) {
  static const char* const sequences[] = {
      "\x1bOP",
      "\x1bOQ",
      "\x1b[A",
      "\x1b[B",
      "\x1b[C",
      "\x1b[D",
      "\x1b[H",
      "\x1b[F",
      "\x1b[2~",
      "\x1b[3~",
      "\x1b[5~",
      "\x1b[6~",
      "\x1b[11~",
      "\x1b[1;5C",
      "\x1b[15~",
      "\x1b[99~",
      "\x1b[[E",
      "\x1b[200~",
      "\x1b]0;title\x07",
      "\x1b",
      "\xd2\x92",
      "\xe2\x82\xac",
      "\xf0\x9f\x98\x80",
      "\xc3\xa9",
      "\xc3\xbc",
      "\xe2\x94\x80",
      "\x7f",
      "\r",
      "\n",
      "\b",
  };
  std::string out;
  for (int i = 0; i < pieces; i++) {
    switch (rng() % 4) {
      case 0:
      case 1:
        out += static_cast<char>(32 + rng() % 95);
        break;
      case 2:
        out += sequences[rng() % (sizeof sequences / sizeof *sequences)];
        break;
      case 3:
        out += static_cast<char>(rng() % 32);
        break;
    }
  }
  return out;
}

bool valid_code(int key) {
  return (key >= 0 && key <= 126) || (key >= KEY_HOME && key <= KEY_F12) || key == KEY_UNKNOWN ||
         (is_character_key(key) && key_character(key) >= 0x80);
}

}  // namespace

class MonkeyTest : public ScreenTest {
 protected:
  void fresh_files() {
    fs.files.clear();
    make_database("DB", {{"NAME", 5}, {"CITY", 3}},
                  "carolrom"
                  "alicenyc"
                  "bob  osl"
                  "dave lim"
                  "xyz");
  }
  // Decodes the input and puts the keys into the script.
  void send(const std::string& input) {
    Bytes bytes(input);
    for (int key; (key = decoder.decode(bytes, 0)) != KeyDecoder::NO_KEY;) {
      ASSERT_TRUE(valid_code(key)) << key;
      term.keys.push_back(key);
      keys_sent++;
    }
  }
  void check_files() {
    EXPECT_EQ(fs.open_count, 0);
    for (auto& [name, data] : fs.files) {
      if (name.size() < 4 || name.substr(name.size() - 4) != ".FLD") continue;
      SCOPED_TRACE(name);
      Result<std::vector<FieldDef>> defs = decode_definition_file(data->bytes);
      ASSERT_TRUE(defs.is_ok());
      const int length = Database("DB", *defs).record_length();
      std::string records = name.substr(0, name.size() - 4) + ".DBS";
      ASSERT_TRUE(fs.exists(records));
      size_t size = fs.get(records).size();
      if (name == "DB.FLD" && length == 8) {
        // The stray bytes as they were, or completed into a record before
        // whole records were added.
        EXPECT_TRUE(size % 8 == 3 || size % 8 == 0) << size;
        EXPECT_EQ(fs.get(records).substr(32, 3), "xyz");
      } else if (name != "DB.FLD" && length > 0) {
        EXPECT_EQ(size % length, 0u);
      }
    }
  }
  void SetUp() override {
    ScreenTest::SetUp();
    load_key_decoder(decoder, "xterm");
  }
  KeyDecoder decoder;
  long keys_sent = 0;
};

TEST_F(MonkeyTest, RandomKeysIntoEveryScreen) {
  // A UTF-8 terminal: its characters reach the fields as character keys.
  InLocale utf8("C.UTF-8");
  // Each screen, and what it shows once the database is open, so that a run
  // is known to have reached the screen itself.
  struct Target {
    const char* name;
    void (*run)();
    const char* title;
    const char* reached;
  } targets[] = {
      {"create", create_database, "FILE CREATION", "FIELD NAME #1"},
      {"add", add_records, "ADD RECORDS", "RECORD NUMBER"},
      {"print", print_records, "PRINT RECORDS", "REPORT HEADING:"},
      {"display", display_records, "DISPLAY RECORDS", "TOTAL RECORDS"},
      {"sort", sort_records, "SORT RECORDS", "<A>cending"},
      {"edit", edit_records, "EDIT RECORDS", "Enter Record number:"},
      {"field info", field_info, "FIELD INFORMATION", "Field Width"},
  };
  std::mt19937 rng(1983);
  long runs = 0;
  for (const Target& t : targets) {
    for (int run = 0; run < 60; run++) {
      SCOPED_TRACE(std::string(t.name) + " run " + std::to_string(run));
      fresh_files();
      const std::string before = fs.get("DB.DBS");
      console_screen() = Screen();
      term.keys.clear();
      // Most runs open the database first, so the screen itself is reached.
      const bool opens = run % 4 != 0;
      if (opens) send(t.run == create_database ? "\rmonkey\r" : "db\r");
      send(random_input(rng, 400));
      term.watch = opens ? t.reached : t.title;
      term.watched_seen = false;
      try {
        t.run();
      } catch (const ScriptRanDry&) {
      }
      EXPECT_TRUE(term.watched_seen) << term.watch;
      runs++;
      check_files();
      if (t.run == display_records || t.run == field_info) {
        EXPECT_EQ(fs.get("DB.DBS"), before);
      }
    }
  }
  // And the whole program from its menu.
  for (int run = 0; run < 40; run++) {
    SCOPED_TRACE("menu run " + std::to_string(run));
    fresh_files();
    console_screen() = Screen();
    term.keys.clear();
    std::string input;
    for (int i = 0; i < 30; i++)
      input += std::string(1, static_cast<char>('1' + rng() % 7)) + "db\r" + random_input(rng, 20);
    send(input);
    // The first choice always opens a screen and its database prompt.
    term.watch = "FILE NAME:";
    term.watched_seen = false;
    try {
      run_program();
    } catch (const ScriptRanDry&) {
    }
    EXPECT_TRUE(term.watched_seen);
    runs++;
    check_files();
  }
  std::printf("monkey: %ld runs, %ld random keys\n", runs, keys_sent);
}
