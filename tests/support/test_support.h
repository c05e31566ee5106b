// Test doubles for the two seams: a scripted terminal and in-memory files,
// plus a fixture that puts both in place around one screen test.
#pragma once

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"
#include "csv/csv_commands.h"
#include "dbfile/file_io.h"

struct ScriptRanDry : std::runtime_error {
  explicit ScriptRanDry(const std::string& what = "the key script ran dry")
      : std::runtime_error(what) {}
};

// Keys come from a script; a blocking read on an empty script throws instead
// of hanging. NO_KEY in the script makes one poll find nothing. A screen
// that only polls an empty script (a report waiting for a printer that
// takes nothing, say) is given up after many polls or a few seconds,
// saying what it showed while it waited.
class ScriptTerminal : public Terminal {
 public:
  static constexpr int NO_KEY = -1;
  static constexpr long MAX_EMPTY_POLLS = 100000;
  static constexpr int MAX_DRY_SECONDS = 10;

  void present(const Screen& screen) override;
  int wait_key() override;
  int poll_key() override;
  void pause() override;
  // Ctrl-C is a key of the script (CTRL_C_KEY) at its front.
  bool interrupt_typed() override;
  static constexpr int CTRL_C_KEY = 3;

  std::deque<int> keys;
  // Called as the screen waits for or polls a key, before it is taken.
  std::function<void()> on_key_wait;
  int presents = 0;
  long empty_polls = 0;
  std::chrono::steady_clock::time_point dry_since;  // of the first empty poll in a row
  // Set when a presented screen showed this text anywhere.
  std::string watch;
  bool watched_seen = false;
  Screen last_presented;               // as the last key wait, poll or pause showed it
  std::vector<Screen> paused_screens;  // the screen as each pause began
};

// One file's contents, shared by every handle open on it.
struct MemFileData {
  std::string bytes;
  long long version = 0;  // counts the changes to its bytes: its modified time
  bool read_only = false;
  bool unreadable = false;  // mode 000: opens in no mode
  // Its advisory lock, as flock keeps it: handles holding it shared, or
  // one holding it alone.
  int shared = 0;
  bool exclusive = false;
  const void* gate_closed_by = nullptr;  // the handle of a writer that waits
};

class MemFileSystem : public FileSystem {
 public:
  Result<std::unique_ptr<File>> open(const std::string& name, OpenMode mode) override;
  Result<std::unique_ptr<PrinterOutput>> open_printer(const std::string& name) override;
  Result<std::unique_ptr<File>> standard_input() override;
  Result<std::unique_ptr<File>> standard_output() override;
  Result<std::unique_ptr<File>> create_side_file(const std::string& name, SideFile kind) override;
  Result<std::unique_ptr<File>> create_nameless(const std::string& name) override;
  Result<std::unique_ptr<File>> open_beside(const std::string& name, OpenMode mode) override;
  Result<std::string> make_private_directory(const std::string& pattern) override;
  Status remove_directory(const std::string& name) override;
  FileInfo info(const std::string& name) override;
  FileInfo entry(const std::string& name) override;
  std::string resolve(const std::string& name) override { return name; }
  Status sync_directory(const std::string&) override { return {}; }
  Status remove(const std::string& name) override;
  bool replaceable(const std::string&) override { return links_allowed; }
  Status rename_over(const std::string& temp, const std::string& name) override;

  bool links_allowed = true;   // false: every file taken for a link
  bool names_nameless = true;  // false: a nameless file cannot be named, as on NFS
  std::map<std::string, std::shared_ptr<MemFileData>> files;
  std::string standard_input_bytes;  // what standard input gives
  std::shared_ptr<MemFileData> standard_output_data = std::make_shared<MemFileData>();
  std::string standard_output_bytes() const { return standard_output_data->bytes; }
  bool standard_output_terminal = false;  // standard output is a terminal
  std::set<std::string> terminals;        // names of terminals (/dev/tty), each in kinds too
  // Names of files that are neither plain files nor directories (devices,
  // FIFOs), and of directories: open only as OpenMode::Output says.
  std::map<std::string, FileInfo::Kind> kinds;
  // Names that are links to the file of the same name in files: opened
  // through by open, never by open_beside.
  std::set<std::string> links;
  // Directories made by make_private_directory, and how many were.
  std::set<std::string> directories;
  int directories_made = 0;
  int open_count = 0;  // files open now
  long reads = 0, writes = 0, bytes_written = 0;

  void put(const std::string& name, const std::string& bytes);
  bool exists(const std::string& name) const { return files.count(name) > 0; }
  std::string get(const std::string& name) const;
};

// Fails the n-th file operation of the chosen kind (counting from 1) and
// passes every other call through to the wrapped file system. Every method of
// the seam can fail.
enum class Fault {
  None,
  OpenFails,
  ShortRead,
  ShortWrite,  // write and write_available
  WaitFails,
  SeekFails,
  TruncateFails,
  SyncFails,
  CloseFails,
  LockFails,
  MapFails,
  RemoveFails,
  ReplaceFails,        // nothing renamed, or a nameless file not named
  DirectorySyncFails,  // renamed, the directory not synced
};
const char* fault_name(Fault fault);
// The kinds a file's life meets on every path, and every kind there is.
extern const std::vector<Fault> FILE_FAULTS;
extern const std::vector<Fault> ALL_FAULTS;

class FaultyFileSystem : public ForwardingFileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& inner) : ForwardingFileSystem(inner) {}
  Result<std::unique_ptr<File>> open(const std::string& name, OpenMode mode) override;
  Result<std::unique_ptr<PrinterOutput>> open_printer(const std::string& name) override;
  Result<std::unique_ptr<File>> standard_input() override;
  Result<std::unique_ptr<File>> create_side_file(const std::string& name, SideFile kind) override;
  Result<std::unique_ptr<File>> create_nameless(const std::string& name) override;
  Result<std::unique_ptr<File>> open_beside(const std::string& name, OpenMode mode) override;
  Status remove(const std::string& name) override;
  Status rename_over(const std::string& temp, const std::string& name) override;
  Status sync_directory(const std::string& name) override;

  // Only files whose names contain this take faults (all when empty).
  std::string only;

  void fail_at(long n, Fault fault) {
    fail_at_ = n;
    fault_ = fault;
    calls = 0;
    injected = false;
  }
  // Counts one call of the given kind; true when this one is to fail.
  bool should_fail(Fault kind);

  long calls = 0;  // calls of the chosen kind so far
  bool injected = false;

 private:
  long fail_at_ = 0;
  Fault fault_ = Fault::None;
};

// The file system it is put over, on a clock that a pause moves on at once:
// a wait for a lock held throughout runs its whole length, trying the lock
// every 10 ms as it does, in no time at all.
class QuickClock : public ForwardingFileSystem {
 public:
  explicit QuickClock(FileSystem& inner) : ForwardingFileSystem(inner) {}
  std::chrono::steady_clock::time_point now() override { return now_; }
  void pause(std::chrono::milliseconds how_long) override { now_ += how_long; }

 private:
  std::chrono::steady_clock::time_point now_{};
};

// Another program on the real disk that takes a name the moment the file
// under it is closed, as any opener may once that file's lock is gone:
// where the name still leads to a plain file nobody holds, it is removed
// as a leftover; then a file of its own, holding "theirs", is made under
// the name. Watches the side files and nameless files made under the names
// given, whose writer must never take that file away.
class TakesTheNameAtClose : public ForwardingFileSystem {
 public:
  TakesTheNameAtClose(FileSystem& inner, std::set<std::string> names)
      : ForwardingFileSystem(inner), names_(std::move(names)) {}
  Result<std::unique_ptr<File>> create_side_file(const std::string& name, SideFile kind) override;
  Result<std::unique_ptr<File>> create_nameless(const std::string& name) override;
  // Its turn, once the file of that name is closed.
  void take(const std::string& name);
  int taken = 0;  // names it made a file under

 private:
  Result<std::unique_ptr<File>> watched(Result<std::unique_ptr<File>> file);
  std::set<std::string> names_;
};

// One fault sweep: with each kind of fault in turn, the 1st, 2nd, ... call
// of that kind fails, until a run injects nothing. reset() puts the starting
// state in place, run() runs what is swept with the faulty file system in
// place (over the one in place before), and check() looks at what a run
// with a fault left. Returns the number of faults injected.
struct FaultSweep {
  std::vector<Fault> kinds = FILE_FAULTS;
  std::string only = {};  // the files that take faults (all when empty)
  std::function<void()> reset = {};
  std::function<void()> run = {};
  std::function<void(Fault kind, long n)> check = {};
};
long sweep_faults(const FaultSweep& sweep);

// The real disk, but the process ends outright (as by kill -9, _exit(9))
// just before the kill_at-th operation that changes a file: a write, a
// truncate, a sync, a creation, a removal, a rename, a directory sync. With
// mapped false, no file can be mapped. And the kill is a power cut, as
// leveldb's fault-injection test makes it: every byte written to a file
// since its last sync is lost, and a file made since its directory's last
// sync is gone. Torn, a kill that falls on a write tears it: the file's
// bytes so far reach the disk, and half of the write's.
class KillingFileSystem : public ForwardingFileSystem {
 public:
  // power_cut: what was not synced is lost at the kill, as when the power
  // goes; else every byte written stays, as when only the process is killed.
  // How a power cut finds the names: as the last directory sync left them;
  // with every creation, removal and rename on disk (the file system
  // committed its directory on its own) but no byte not synced, a file that
  // grew keeping its size, the bytes it grew by zeros, as ext4 leaves an
  // extending write it had no time for; or as the last directory sync left
  // them but for the files synced since they were made, whose sync put
  // their own name on disk too (as a file system that logs a file's own
  // entry with it does), the other names made meanwhile not.
  enum class Names { AsSynced, AllKept, OwnKept };
  // mixed (not 0): a power cut that keeps any part of the writes not
  // synced, the seed choosing which: each write since a file's last sync
  // lost, kept, or torn at a 512- or 4096-byte boundary of the file, a lost
  // one that grew the file perhaps leaving its size with zeros; each
  // truncation kept or not; the names as OwnKept has them (an odd seed), or
  // the name changes since the last directory sync kept up to one the seed
  // picks, in the order they were made, and none after it.
  KillingFileSystem(long kill_at, bool mapped, bool torn = false, bool power_cut = true,
                    Names names = Names::AsSynced, unsigned mixed = 0)
      : ForwardingFileSystem(file_system()),
        left_(kill_at),
        mapped_(mapped),
        torn_(torn),
        power_cut_(power_cut),
        names_(names),
        mixed_(mixed) {
    if (mixed_ && mixed_ % 2) names_ = Names::OwnKept;
    prefix_ = mixed_ && mixed_ % 2 == 0;
  }
  Result<std::unique_ptr<File>> open(const std::string& name, OpenMode mode) override;
  Result<std::unique_ptr<PrinterOutput>> open_printer(const std::string& name) override;
  Result<std::unique_ptr<File>> create_side_file(const std::string& name, SideFile kind) override;
  Result<std::unique_ptr<File>> create_nameless(const std::string& name) override;
  Result<std::unique_ptr<File>> open_beside(const std::string& name, OpenMode mode) override;
  Status remove(const std::string& name) override;
  Status rename_over(const std::string& temp, const std::string& name) override;
  Status sync_directory(const std::string& name) override;
  // A nameless file given its name: from now on a file made since its
  // directory was last synced, its bytes on disk as far as it was synced.
  void linked(const std::string& name, bool synced);
  // A file given one more name (File::link_as).
  void linked_as(const std::string& name, const std::string& other_name);
  // Counts one operation; at the chosen one, what was not synced is lost
  // (a power cut) and the process ends.
  void step();
  // The power goes now: every byte not synced, and every creation, removal
  // and rename whose directory was not synced since, are lost.
  void power_cut();
  bool cuts_power() const { return power_cut_; }
  bool mapped() const { return mapped_; }
  // Whether the next operation is a write to be torn.
  bool tears_next() const { return torn_ && left_ == 1; }
  // A file's bytes as they are on disk now (after a sync), and a change to
  // it since (a write, a truncate, a mapping).
  void synced(const std::string& name);
  // A file synced, its own name with it where the names are OwnKept.
  void file_synced(const std::string& name);
  // A write of bytes at offset, and a truncation to size, since the file's
  // last sync: what a mixed power cut picks from.
  void wrote(const std::string& name, long offset, const void* bytes, long count);
  void truncated(const std::string& name, long size);
  void changed(const std::string& name);

 private:
  struct Change {
    long offset;        // where the bytes went; a truncation's size
    std::string bytes;  // the bytes written; none for a truncation
    bool truncation;
  };
  struct Durable {
    std::string bytes;  // as the last sync left them
    bool changed = false;
    std::vector<Change> since;  // the writes and truncations since
    bool mapped = false;        // changed through a mapping: no writes to pick from
  };
  // The file's bytes after a mixed power cut.
  std::string mixed_bytes(const Durable& durable, std::mt19937& pick) const;
  long left_;
  bool mapped_;
  bool torn_;
  bool power_cut_;
  Names names_;
  unsigned mixed_;
  bool prefix_ = false;                  // a mixed cut keeps the name changes up to one it picks
  long changes_ = 0;                     // name changes since the process began, in order
  std::map<std::string, long> made_at_;  // the change that made each name of made_
  // By the name each file of this process has now; renamed files carry
  // theirs with them.
  std::map<std::string, Durable> files_;
  std::set<std::string> made_;  // created since their directory was last synced
  // A name as it was before a removal or a rename the directory has not
  // taken yet, in the order they came: bytes, or none where it was not.
  struct Before {
    std::string name;
    bool existed;
    std::string bytes;
    // A rename's: where the file the name had is kept meanwhile (so that
    // the cut puts that very file back, its other names with it), and
    // where the file renamed went.
    std::string kept_at = {};
    std::string moved_to = {};
    long change = 0;  // which name change it was (made_at_)
  };
  // A name made since the directory's last sync, and which change that was.
  void made(const std::string& name);
  // The names after a cut that keeps the name changes up to the last-th (0:
  // none, as the last directory sync left them).
  void keep_changes_up_to(long last);
  long backups_ = 0;
  std::vector<Before> unsynced_;
  // A name's bytes as the disk holds them for good.
  std::string durable_bytes(const std::string& name);
};

// Runs what is killed in a child process, killed before its 1st file
// operation, then its 2nd, and so on until a run ends of itself. reset()
// puts the starting state in place first; run() works on the killing file
// system and returns the child's exit status; check(killed) looks at what a
// run left. It sweeps six times: five as a power cut leaves the disk (the
// bytes not synced lost and the names each way KillingFileSystem::Names
// has them, then twice a mixed cut of writes kept, lost and torn, sampled
// anew at each operation; a run that ends of itself has the power go after
// it, so that what it said it did must be on disk), once as kill -9 does
// (every byte written kept). Returns the number of runs killed, of all.
// Runs the work in a child process on the real disk and has the power go
// as it ends: what it leaves is what it synced. For the next opener that a
// kill sweep's check runs, whose own syncs are held as the killed writer's
// are. False where the work said it failed.
bool run_then_power_cut(const std::function<bool()>& work);
// Every file of the folder (the working directory) and its bytes, once the
// next writer of the database has settled what is beside it, and a power
// cut then leaves it: what a kill sweep's check compares.
std::map<std::string, std::string> folder_after_recovery(const std::string& db_name);
// quartole-csv's options for the database name and the CSV file given.
CsvOptions csv_options(const std::string& name, const std::string& file = "");

// NAME.UND holds inode numbers and times, which differ from run to run: in
// a folder's files (by name) it is put as what it keeps, read through the
// file system in place, so that two runs' folders compare.
void describe_kept(std::map<std::string, std::string>& files);

struct KillSweep {
  bool mapped = true;
  bool torn = false;  // a kill on a write tears it (see KillingFileSystem)
  std::function<void()> reset = {};
  std::function<int()> run = {};
  std::function<void(bool killed)> check = {};
};
// One way a sweep's work ends at each of its operations: a kill, or a
// power cut that keeps the names as its name says, mixed (sample not 0) or
// not.
struct Crash {
  const char* name;  // as a test's name ends
  bool power_cut;
  KillingFileSystem::Names names;
  unsigned sample;
};
extern const std::vector<Crash> EVERY_CRASH;
// A sweep's work ended in one way at each of its operations, then in every
// way: the times it was cut short.
long sweep_kills(const KillSweep& sweep, const Crash& crash);
long sweep_kills(const KillSweep& sweep);
// The parameterised kill sweeps, a test for each way, so that they run side
// by side.
class CrashTest : public ::testing::WithParamInterface<Crash> {};
std::string crash_name(const ::testing::TestParamInfo<Crash>& info);
#define INSTANTIATE_EVERY_CRASH(suite) \
  INSTANTIATE_TEST_SUITE_P(EveryCrash, suite, ::testing::ValuesIn(EVERY_CRASH), crash_name)

// The test's thread kept to one core for the object's life, as taskset -c
// would keep the program: work that splits by the cores stays whole. The
// cores it may use are given back afterwards.
class OnOneCore {
 public:
  OnOneCore();
  ~OnOneCore();
  OnOneCore(const OnOneCore&) = delete;
  OnOneCore& operator=(const OnOneCore&) = delete;

 private:
  cpu_set_t before_;
};

// The locale's character set (LC_CTYPE) set for a test's life: "C.UTF-8"
// for a UTF-8 terminal; the C locale is put back afterwards.
class InLocale {
 public:
  explicit InLocale(const char* name);
  ~InLocale();
  InLocale(const InLocale&) = delete;
  InLocale& operator=(const InLocale&) = delete;
};

// An environment variable set for as long as this lives, then as it was.
class InEnvironment {
 public:
  InEnvironment(const char* name, const char* value);
  ~InEnvironment();
  InEnvironment(const InEnvironment&) = delete;
  InEnvironment& operator=(const InEnvironment&) = delete;

 private:
  std::string name_, before_;
  bool was_set_;
};

// The file a Result holds, or nullptr where it failed: for tests that only
// need the file.
std::unique_ptr<File> opened(Result<std::unique_ptr<File>> file);

// The bytes of a definition file of these fields, {name, width} each.
std::string definition_bytes(const std::vector<std::pair<std::string, int>>& fields);

// A fresh directory on the real disk, made the working directory for the
// test's life and removed with everything in it afterwards.
struct TempDir {
  TempDir();
  ~TempDir();
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  // A file of the working directory, written whole.
  static void put(const std::string& name, const std::string& bytes);
  // "outside", mode 600: what a planted link points at.
  void write_outside() const;
  // "outside" has its bytes and mode still.
  void expect_outside_untouched() const;
  std::string path, previous;
};

// Puts a scripted terminal and in-memory files in place, with a zero pause.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void type(const std::string& text);  // '\r' is Enter, '\b' Backspace
  void press(int key, int times = 1);
  std::string row(int r) const;
  // The whole screen as text: a line a row, trailing blanks and blank rows
  // at the bottom left out, so that a test can set a picture beside it.
  std::string picture(const Screen& shown = console_screen()) const;
  // Compares the whole screen with a picture written as a raw string (a
  // leading newline is ignored).
  void expect_picture(const char* expected, const Screen& shown = console_screen()) const;
  std::string text_at(int r, int c, int length) const;
  const Screen& screen() const { return console_screen(); }
  long bells() const { return console_screen().bells; }

  // A database on the in-memory disk: fields as {name, width}.
  void make_database(const std::string& name,
                     const std::vector<std::pair<std::string, int>>& fields,
                     const std::string& records = "");

  ScriptTerminal term;
  MemFileSystem fs;
};
