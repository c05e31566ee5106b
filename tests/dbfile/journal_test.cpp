#include "dbfile/journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dbfile/arrangement.h"
#include "dbfile/database.h"
#include "dbfile/journal_file.h"
#include "dbfile/record_file.h"
#include "dbfile/record_lock.h"
#include "support/test_support.h"

namespace {

// The bytes a journal of this kind takes.
std::string journal_bytes(JournalKind kind, int length, long count, std::string_view body = {},
                          long reserve = 0) {
  MemFileSystem scratch;
  FileSystem& before = file_system();
  set_file_system(&scratch);
  EXPECT_TRUE(write_journal("J", kind, length, count, {body}, reserve).is_ok());
  set_file_system(&before);
  return scratch.get("J");
}

std::string u64(uint64_t v) {
  std::string out;
  put_le(out, v, 8);
  return out;
}

std::string order(std::initializer_list<uint32_t> who) {
  std::string out;
  for (uint32_t w : who) put_le(out, w, 4);
  return out;
}

// A sort's batch entry, as the slot of a batch of per_batch records of
// length bytes holds it, with a checksum that holds.
std::string entry(uint64_t b, uint64_t steps, uint64_t carrying, int length, long per_batch,
                  const std::string& records) {
  std::string out = "QENT" + u64(b) + u64(steps) + u64(carrying) + std::string(length, 'c');
  out += records;
  out.resize(32 + length + per_batch * length, '\0');
  put_le(out, journal_checksum(out.data(), out.size()), 8);
  return out;
}

// A sort journal of the four records of length 2 (per batch 2): its order,
// then its two slots.
std::string sort_journal(std::initializer_list<uint32_t> who, const std::string& slot0 = "",
                         const std::string& slot1 = "", long count = 4, uint64_t per_batch = 2) {
  const long slot = 32 + 2 + 2 * 2 + 8;
  std::string bytes = journal_bytes(JournalKind::Sort, 2, count, u64(per_batch) + order(who));
  std::string s0 = slot0.empty() ? std::string(slot, '\0') : slot0;
  std::string s1 = slot1.empty() ? std::string(slot, '\0') : slot1;
  return bytes + s0 + s1;
}

// A journal as the version before wrote it.
std::string older_journal(char kind, uint64_t payload) {
  std::string bytes = std::string("QJNL") + kind + u64(payload);
  return bytes + u64(journal_checksum(bytes.data(), bytes.size()));
}

const char* const RECORDS = "aabbccdd";

// A sort journal as the version before wrote it: magic, length, count,
// batch, checksum, then the order.
std::string older_sort(uint64_t length, std::initializer_list<uint32_t> who) {
  std::string head = "QSRJ";
  put_le(head, length, 4);
  put_le(head, who.size(), 8);
  put_le(head, 2, 8);
  const std::string body = order(who);
  put_le(head, journal_checksum(body.data(), body.size(), journal_checksum(head.data(), 24)), 8);
  return head + body;
}

// What the recovery did, where it did not fail: Done where it changed
// anything.
enum class Did { Nothing, Done };
Did settled(const Result<Settled>& recovery) {
  EXPECT_TRUE(recovery.is_ok()) << recovery.status().message();
  return recovery.is_ok() && !recovery->any() ? Did::Nothing : Did::Done;
}

}  // namespace

class JournalTest : public ScreenTest {
 protected:
  Database db() const { return Database("DB", {{"N", 2}}); }
  int begin_append_now() {
    std::unique_ptr<File> records = opened(fs.open("DB.DBS", OpenMode::ReadWrite));
    return begin_append(db(), *records).is_ok() ? 0 : -1;
  }
};

// An append begun and never ended (its writer killed): the next opener cuts
// the record file back to what it was before, stray bytes and all.
TEST_F(JournalTest, AnAppendLeftIsUndoneByTheNextOpener) {
  for (const std::string before : {"aabb", "aabbc", ""}) {
    SCOPED_TRACE(before);
    make_database("DB", {{"N", 2}}, before);
    ASSERT_EQ(begin_append_now(), 0);
    fs.put("DB.DBS", before + " xxy");  // part of the append went in
    ASSERT_TRUE(load_database("db").is_ok());
    EXPECT_EQ(fs.get("DB.DBS"), before);
    EXPECT_FALSE(fs.exists("DB.APJ"));
    EXPECT_EQ(settled(recover_database("DB")), Did::Nothing);
    EXPECT_EQ(fs.open_count, 0);
  }
}

// A replacement begun: the next opener copies NAME.IMP over the record file
// again, whole, and removes the journal, then NAME.IMP.
TEST_F(JournalTest, AReplacementLeftIsFinishedByTheNextOpener) {
  make_database("DB", {{"N", 2}}, RECORDS);
  fs.put("DB.IMP", "xxyy");
  ASSERT_TRUE(begin_replace(db(), 2).is_ok());
  fs.put("DB.DBS", "xxbbccdd");  // part of the copy went in
  EXPECT_EQ(settled(recover_database("DB")), Did::Done);
  EXPECT_EQ(fs.get("DB.DBS"), "xxyy");
  EXPECT_FALSE(fs.exists("DB.RPJ") || fs.exists("DB.IMP"));
}

// A journal cut short at any byte was being written when its writer died:
// the change had not begun, and the journal is taken for none. The same
// for one whose head never reached the disk, its bytes zeros. A file left
// beside that no journal needs goes too, once a writer has the lock. The
// same for a checksum that does not hold.
TEST_F(JournalTest, AJournalCutShortOrGarbledIsNone) {
  make_database("DB", {{"N", 2}}, "aabbcc");
  std::vector<std::pair<std::string, std::string>> journals = {
      {"DB.APJ", journal_bytes(JournalKind::Append, 2, 1)},
      {"DB.RPJ", journal_bytes(JournalKind::Replace, 2, 2)},
      {"DB.SRJ", sort_journal({1, 0, 2}, "", "", 3)},
      {"DB.CRJ", journal_bytes(JournalKind::Create, 2, 3)}};
  for (const auto& [name, whole] : journals) {
    for (size_t cut = 0; cut < whole.size(); cut++) {
      SCOPED_TRACE(name + " cut at " + std::to_string(cut));
      fs.put(name, whole.substr(0, cut));
      fs.put("DB.IMP", "stale");
      // Nothing, or a sort journal whole but for its slots: no batch began.
      EXPECT_TRUE(recover_database("DB").is_ok());
      EXPECT_TRUE(open_to_write(db()).is_ok());
      EXPECT_EQ(fs.get("DB.DBS"), "aabbcc");
      EXPECT_FALSE(fs.exists(name) || fs.exists("DB.IMP"));
    }
    // Its size reached the disk but not its bytes (zeros, as an extending
    // write the power took leaves them), or its head's write was lost while
    // what came after stayed: never synced, so the change never began.
    for (const std::string& lost :
         {std::string(whole.size(), '\0'), std::string(4, '\0') + whole.substr(4),
          std::string(whole.size() / 2, '\0') + whole.substr(whole.size() / 2)}) {
      SCOPED_TRACE(name + " with its head's bytes lost");
      fs.put(name, lost);
      fs.put("DB.IMP", "stale");
      EXPECT_TRUE(recover_database("DB").is_ok());
      EXPECT_TRUE(open_to_write(db()).is_ok());
      EXPECT_EQ(fs.get("DB.DBS"), "aabbcc");
      EXPECT_FALSE(fs.exists(name) || fs.exists("DB.IMP"));
    }
    // One bit wrong anywhere, its checksum then not holding: never acted
    // on, though many such journals would fit (an append's count one less).
    for (size_t at = 0; at < whole.size(); at++) {
      for (int bit = 0; bit < 8; bit++) {
        SCOPED_TRACE(name + " with bit " + std::to_string(bit) + " of byte " + std::to_string(at) +
                     " wrong");
        std::string garbled = whole;
        garbled[at] = static_cast<char>(garbled[at] ^ (1 << bit));
        fs.put(name, garbled);
        fs.put("DB.IMP", "xxyy");
        // Taken for none, or refused: either way nothing changes.
        const Status settled = recover_database("DB").status();
        EXPECT_TRUE(settled.is_ok() || settled.code() == Status::Code::Invalid)
            << settled.message();
        EXPECT_EQ(fs.get("DB.DBS"), "aabbcc");
        fs.files.erase(name);
      }
    }
  }
}

// A journal cut inside its checksum is cut short whatever the bytes that
// were not read would have been: here the missing last byte of an edit's
// journal is the zero a buffer not read into holds.
TEST_F(JournalTest, AJournalCutInsideItsChecksumIsNone) {
  std::string whole;
  for (int b = 0; b < 65536; b++) {
    std::string old = "xxoldold";
    old[0] = static_cast<char>(b & 0xff);
    old[1] = static_cast<char>(b >> 8);
    whole = journal_bytes(JournalKind::Edit, 8, 1, old);
    if (whole.back() == '\0') break;
  }
  ASSERT_EQ(whole.back(), '\0');
  make_database("DB", {{"N", 8}}, "aaaaaaaabbbbbbbb");
  fs.put("DB.EDJ", whole.substr(0, whole.size() - 1));
  EXPECT_EQ(settled(recover_database("DB")), Did::Done);  // removed, as cut short
  EXPECT_EQ(fs.get("DB.DBS"), "aaaaaaaabbbbbbbb");
  EXPECT_FALSE(fs.exists("DB.EDJ"));
}

// Journals that cannot be this database's, or cannot be read as its own:
// each left where it is, the records unchanged, and the database refused
// with a message that names the journal.
TEST_F(JournalTest, AJournalThatDoesNotFitIsNeverActedOn) {
  const std::string pairs = "ddccbbaa";
  struct Case {
    const char* what;
    const char* name;
    std::string bytes;
    bool defined = false;  // a creation's: its definition file in place
  };
  const std::vector<Case> cases = {
      {"append of records of another length", "DB.APJ", journal_bytes(JournalKind::Append, 1, 2)},
      {"append of more records than there are", "DB.APJ", journal_bytes(JournalKind::Append, 2, 5)},
      {"append whose stray bytes pass the end", "DB.APJ",
       journal_bytes(JournalKind::Append, 2, 4, "x")},
      {"append with a whole record of stray bytes", "DB.APJ",
       journal_bytes(JournalKind::Append, 2, 1, "xx")},
      // Stray bytes that are the file's own but as long as a record, or
      // longer: no append leaves them.
      {"append with a whole record of the file's bytes as stray", "DB.APJ",
       journal_bytes(JournalKind::Append, 2, 1, "bb")},
      {"append with more than a record of the file's bytes as stray", "DB.APJ",
       journal_bytes(JournalKind::Append, 2, 1, "bbc")},
      {"append of 2^40 records", "DB.APJ", journal_bytes(JournalKind::Append, 2, 1L << 40)},
      {"append of a count beyond 63 bits", "DB.APJ",
       journal_bytes(JournalKind::Append, 2, static_cast<long>(-1))},
      {"an older append beyond the file", "DB.APJ", older_journal('A', 1000000)},
      {"sort of records of another length", "DB.SRJ",
       journal_bytes(JournalKind::Sort, 1, 8, u64(2) + order({1, 0, 2, 3, 4, 5, 6, 7}))},
      {"sort of fewer records", "DB.SRJ", sort_journal({1, 0, 2}, "", "", 3)},
      // Its count against the file's, its order of the file's count: one
      // check or the other must see it.
      {"sort saying fewer records than there are", "DB.SRJ", sort_journal({1, 0, 3, 2}, "", "", 3)},
      {"sort saying more records than there are", "DB.SRJ", sort_journal({1, 0, 3, 2}, "", "", 5)},
      {"sort of no records", "DB.SRJ", sort_journal({}, "", "", 0)},
      {"sort of more records", "DB.SRJ", sort_journal({1, 0, 2, 3, 4}, "", "", 5)},
      {"an older sort of fewer records", "DB.SRJ", older_sort(2, {1, 0, 2})},
      {"an older sort of more records", "DB.SRJ", older_sort(2, {1, 0, 2, 3, 4})},
      {"sort naming a record twice", "DB.SRJ", sort_journal({1, 1, 2, 3})},
      {"sort naming a record past the end", "DB.SRJ", sort_journal({1, 0, 2, 4000000})},
      {"sort of 2^40 records", "DB.SRJ", sort_journal({1, 0, 2, 3}, "", "", 1L << 40)},
      {"sort in batches of none", "DB.SRJ", sort_journal({1, 0, 2, 3}, "", "", 4, 0)},
      {"sort in batches of 2^60", "DB.SRJ", sort_journal({1, 0, 2, 3}, "", "", 4, 1ULL << 60)},
      {"batch of 40 steps in a batch of 2", "DB.SRJ",
       sort_journal({1, 0, 3, 2}, entry(0, 40, 1, 2, 2, pairs))},
      {"batch of no steps", "DB.SRJ", sort_journal({1, 0, 3, 2}, entry(0, 0, 1, 2, 2, ""))},
      {"batch number 2^60", "DB.SRJ",
       sort_journal({1, 0, 3, 2}, entry(1ULL << 60, 2, 0, 2, 2, pairs.substr(0, 4)))},
      {"batch in the other batch's slot", "DB.SRJ",
       sort_journal({1, 0, 3, 2}, entry(1, 2, 0, 2, 2, pairs.substr(0, 4)))},
      {"batch past the records that move", "DB.SRJ",
       sort_journal({1, 0, 2, 3}, "", entry(1, 2, 0, 2, 2, pairs.substr(0, 4)))},
      {"batch with a carry flag of 7", "DB.SRJ",
       sort_journal({1, 0, 3, 2}, entry(0, 2, 7, 2, 2, pairs.substr(0, 4)))},
      {"sort journal under the append's name", "DB.APJ", sort_journal({1, 0, 3, 2})},
      {"replacement beside junk", "DB.RPJ", journal_bytes(JournalKind::Replace, 2, 2)},
      {"replacement of fewer records than NAME.IMP holds", "DB.RPJ",
       journal_bytes(JournalKind::Replace, 2, 3)},
      {"creation whose record file is not its own", "DB.CRJ",
       journal_bytes(JournalKind::Create, 2, 9)},
      {"finished creation of other records than there are", "DB.CRJ",
       journal_bytes(JournalKind::Create, 2, 99), true},
      {"finished creation of records of another length", "DB.CRJ",
       journal_bytes(JournalKind::Create, 1, 8), true},
      {"two bytes that begin no journal", "DB.APJ", "hi"},
      {"a byte that begins no journal", "DB.CRJ", "x"},
      {"append whose stray bytes are not the file's", "DB.APJ",
       journal_bytes(JournalKind::Append, 2, 3, "x")},
      {"append whose count times the length passes 63 bits", "DB.APJ",
       journal_bytes(JournalKind::Append, 2, 1L << 62)},
      {"an older append of part of a record", "DB.APJ", older_journal('A', 5)},
      {"notes under a journal's name", "DB.SRJ", "notes\n"},
      {"a journal of no kind", "DB.APJ", "QJR1Z" + std::string(40, '\0')},
      {"an older sort of records of no length", "DB.SRJ", older_sort(0, {1, 0, 3, 2})},
      {"an older sort of records of 2^31 bytes", "DB.SRJ", older_sort(1UL << 31, {1, 0, 3, 2})},
      {"a short batch that is not the last", "DB.SRJ",
       sort_journal({1, 0, 3, 2}, entry(0, 1, 1, 2, 2, pairs.substr(0, 2)))},
      {"a carry flag the walk does not have", "DB.SRJ",
       sort_journal({1, 0, 3, 2}, entry(0, 2, 1, 2, 2, pairs.substr(0, 4)))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs.files.clear();
    make_database("DB", {{"N", 2}}, RECORDS);
    fs.put(c.name, c.bytes);
    if (std::string(c.what) == "replacement beside junk") fs.put("DB.IMP", "junk!");  // not whole
    if (std::string(c.what) == "replacement of fewer records than NAME.IMP holds")
      fs.put("DB.IMP", "wwxxyyzz");
    if (std::string(c.name) == "DB.CRJ" && !c.defined) fs.files.erase("DB.FLD");
    const Status refused = recover_database("DB").status();
    EXPECT_EQ(refused.code(), Status::Code::Invalid);
    EXPECT_EQ(refused.file(), c.name);
    EXPECT_EQ(refused.message().rfind(std::string(c.name) + ": ", 0), 0u) << refused.message();
    EXPECT_EQ(fs.get("DB.DBS"), RECORDS);
    EXPECT_EQ(fs.get(c.name), c.bytes);
    EXPECT_EQ(fs.open_count, 0);
  }
}

// Every kind of journal under every journal's name but its own: refused,
// never settled as the kind its name says (a replacement's journal taken
// for an append's would cut the records back).
TEST_F(JournalTest, AJournalUnderAnotherKindsNameIsRefused) {
  const std::vector<std::pair<JournalKind, std::string>> journals = {
      {JournalKind::Append, journal_bytes(JournalKind::Append, 2, 2)},
      {JournalKind::Replace, journal_bytes(JournalKind::Replace, 2, 2)},
      {JournalKind::Sort, sort_journal({1, 0, 3, 2})},
      {JournalKind::Edit, journal_bytes(JournalKind::Edit, 2, 1, "zz")},
      {JournalKind::Create, journal_bytes(JournalKind::Create, 2, 4)},
      {JournalKind::Kept, journal_bytes(JournalKind::Kept, 2, 4)},
      {JournalKind::Undo, journal_bytes(JournalKind::Undo, 2, 4)},
  };
  const std::vector<std::pair<JournalKind, const char*>> names = {
      {JournalKind::Append, "DB.APJ"}, {JournalKind::Replace, "DB.RPJ"},
      {JournalKind::Sort, "DB.SRJ"},   {JournalKind::Edit, "DB.EDJ"},
      {JournalKind::Create, "DB.CRJ"},
  };
  for (const auto& [kind, bytes] : journals)
    for (const auto& [own, name] : names) {
      if (kind == own) continue;
      SCOPED_TRACE(std::string(1, static_cast<char>(kind)) + " journal as " + name);
      fs.files.clear();
      make_database("DB", {{"N", 2}}, RECORDS);
      fs.put("DB.IMP", "wwxx");  // what a replacement would copy
      fs.put(name, bytes);
      const Status refused = recover_database("DB").status();
      EXPECT_EQ(refused.code(), Status::Code::Invalid);
      EXPECT_EQ(refused.file(), name);
      EXPECT_EQ(fs.get("DB.DBS"), RECORDS);
      EXPECT_EQ(fs.get(name), bytes);
    }
}

// Nothing beside the database is read through a link, and a journal that
// is not a plain file, or cannot be read, is refused rather than ignored.
TEST_F(JournalTest, AJournalThatIsNoPlainFileOfItsOwnIsRefused) {
  for (const char* name : {"DB.APJ", "DB.SRJ", "DB.RPJ"}) {
    for (const char* kind : {"link", "fifo", "directory", "unreadable", "imported link"}) {
      SCOPED_TRACE(std::string(name) + " " + kind);
      fs.files.clear();
      fs.kinds.clear();
      fs.links.clear();
      make_database("DB", {{"N", 2}}, RECORDS);
      const std::string wanted = std::string(kind) == "imported link"
                                     ? journal_bytes(JournalKind::Replace, 2, 1)
                                     : journal_bytes(JournalKind::Append, 2, 0);
      if (std::string(kind) == "imported link" && std::string(name) != "DB.RPJ") continue;
      fs.put(name, wanted);
      if (std::string(kind) == "link") fs.links.insert(name);
      if (std::string(kind) == "fifo") fs.kinds[name] = FileInfo::Kind::Other;
      if (std::string(kind) == "directory") fs.kinds[name] = FileInfo::Kind::Directory;
      if (std::string(kind) == "unreadable") fs.files[name]->unreadable = true;
      if (std::string(kind) == "imported link") {
        fs.put("DB.IMP", "xx");
        fs.links.insert("DB.IMP");
      }
      const Status refused = recover_database("DB").status();
      EXPECT_EQ(refused.code(), Status::Code::Invalid);
      EXPECT_EQ(refused.file(), name);
      EXPECT_EQ(fs.get("DB.DBS"), RECORDS);
      EXPECT_TRUE(fs.exists(name));
    }
  }
}

// A creation with a definition file under its name, even a link that
// leads nowhere, reached its end: the records stay. Without one, the
// records it made go, but never a record file it did not make.
TEST_F(JournalTest, ACreationLeftRemovesOnlyWhatItMade) {
  make_database("DB", {{"N", 2}}, RECORDS);
  fs.files.erase("DB.FLD");
  fs.links.insert("DB.FLD");  // dangling
  fs.put("DB.CRJ", journal_bytes(JournalKind::Create, 2, 4));
  EXPECT_EQ(settled(recover_database("DB")), Did::Done);
  EXPECT_EQ(fs.get("DB.DBS"), RECORDS);
  EXPECT_FALSE(fs.exists("DB.CRJ"));

  fs.links.clear();
  fs.put("DB.CRJ", journal_bytes(JournalKind::Create, 2, 4));
  fs.put("DB.CPG", "CP850\n");
  EXPECT_EQ(settled(recover_database("DB")), Did::Done);
  EXPECT_FALSE(fs.exists("DB.DBS") || fs.exists("DB.CPG") || fs.exists("DB.CRJ"));
}

// The version before wrote smaller journals; what it left is still settled.
TEST_F(JournalTest, JournalsOfTheVersionBeforeAreSettled) {
  make_database("DB", {{"N", 2}}, "aabbxxyy");
  fs.put("DB.APJ", older_journal('A', 4));
  EXPECT_EQ(settled(recover_database("DB")), Did::Done);
  EXPECT_EQ(fs.get("DB.DBS"), "aabb");
  // One that says stray bytes were there kept none to check them against:
  // not acted on.
  fs.put("DB.DBS", "aabbc xxyy");
  fs.put("DB.APJ", older_journal('A', 5));
  EXPECT_EQ(recover_database("DB").status().code(), Status::Code::Invalid);
  EXPECT_EQ(fs.get("DB.DBS"), "aabbc xxyy");
  fs.files.erase("DB.APJ");

  fs.put("DB.RPJ", older_journal('R', 0));
  fs.put("DB.IMP", "zz");
  EXPECT_EQ(settled(recover_database("DB")), Did::Done);
  EXPECT_EQ(fs.get("DB.DBS"), "zz");

  // A sort's: magic, length, count, batch, checksum, order, its two slots.
  make_database("DB", {{"N", 2}}, RECORDS);
  std::string head = "QSRJ";
  put_le(head, 2, 4);
  put_le(head, 4, 8);
  put_le(head, 2, 8);
  const std::string who = order({1, 0, 3, 2});
  put_le(head, journal_checksum(who.data(), who.size(), journal_checksum(head.data(), 24)), 8);
  // Batch 0 written into its slot and its records set down; batch 1 not yet.
  fs.put("DB.SRJ", head + who + entry(0, 2, 0, 2, 2, "bbaa"));
  fs.put("DB.DBS", "bbaaccdd");
  EXPECT_EQ(settled(recover_database("DB")), Did::Done);
  EXPECT_EQ(fs.get("DB.DBS"), "bbaaddcc");
  EXPECT_FALSE(fs.exists("DB.SRJ"));
}

// A sort journal whose first batch never went in: no record moved, so it
// only goes, needing no room at all.
TEST_F(JournalTest, ASortJournalWithNoBatchOnlyGoes) {
  make_database("DB", {{"N", 2}}, RECORDS);
  fs.put("DB.SRJ", sort_journal({1, 0, 3, 2}));
  EXPECT_EQ(settled(recover_database("DB")), Did::Done);
  EXPECT_EQ(fs.get("DB.DBS"), RECORDS);
  EXPECT_FALSE(fs.exists("DB.SRJ"));
}

// Stopped (a termination signal) between batches, the opener leaves the
// journal as it stands; the next one finishes it.
TEST_F(JournalTest, SettlingStopsWhenAskedAndIsTakenUpAgain) {
  make_database("DB", {{"N", 2}}, RECORDS);
  fs.put("DB.SRJ", sort_journal({1, 0, 3, 2}, entry(0, 2, 0, 2, 2, "bbaa")));
  const Status stopped = load_database("db", [] { return true; }).status();
  EXPECT_EQ(stopped.code(), Status::Code::Stopped);
  EXPECT_EQ(stopped.file(), "DB.SRJ");
  EXPECT_TRUE(fs.exists("DB.SRJ"));
  EXPECT_EQ(settled(recover_database("DB")), Did::Done);
  EXPECT_EQ(fs.get("DB.DBS"), "bbaaddcc");
}

// A journal whose record file another program holds is that program's, and
// so is every file beside it.
TEST_F(JournalTest, AJournalOfAWriterAtWorkIsLeftAlone) {
  TempDir dir;
  set_file_system(nullptr);
  dir.write("DB.FLD", definition_bytes({{"N", 2}}));
  dir.write("DB.DBS", "aabbcc");
  std::unique_ptr<File> writer = opened(open_locked("DB.DBS", OpenMode::ReadWrite));
  ASSERT_TRUE(writer);
  ASSERT_TRUE(begin_append(db(), *writer).is_ok());
  ASSERT_TRUE(writer->seek_end().is_ok());
  ASSERT_TRUE(writer->write("dd", 2).is_ok());
  dir.write("DB.IMP", "dd");  // closed, unlocked, yet the writer's
  EXPECT_EQ(settled(recover_database("DB")), Did::Nothing);
  EXPECT_EQ(dir.read("DB.DBS"), "aabbccdd");
  ASSERT_EQ(unlink("DB.APJ"), 0);
  EXPECT_EQ(settled(recover_database("DB")), Did::Nothing);
  EXPECT_EQ(dir.read("DB.DBS"), "aabbccdd");
  EXPECT_EQ(dir.read("DB.IMP"), "dd");
  ASSERT_TRUE(begin_append(db(), *writer).is_ok());
  writer.reset();
  EXPECT_EQ(settled(recover_database("DB")), Did::Done);
  EXPECT_EQ(dir.read("DB.DBS"), "aabbccdd");
  EXPECT_NE(access("DB.APJ", F_OK), 0);
  EXPECT_NE(access("DB.IMP", F_OK), 0);
}

// On the real disk: planted links and FIFOs are never read through, and a
// journal of mode 000 is not taken for none.
TEST_F(JournalTest, OnTheDiskLinksFifosAndUnreadableJournalsAreRefused) {
  TempDir dir;
  set_file_system(nullptr);
  dir.write_outside();
  for (const char* how : {"link", "fifo", "mode 000"}) {
    SCOPED_TRACE(how);
    dir.write("DB.FLD", definition_bytes({{"N", 2}}));
    dir.write("DB.DBS", RECORDS);
    unlink("DB.APJ");
    if (std::string(how) == "link") {
      ASSERT_EQ(symlink("outside", "DB.APJ"), 0);
    }
    if (std::string(how) == "fifo") {
      ASSERT_EQ(mkfifo("DB.APJ", 0600), 0);
    }
    if (std::string(how) == "mode 000") {
      if (geteuid() == 0) continue;  // root reads a file of mode 000
      dir.write("DB.APJ", journal_bytes(JournalKind::Append, 2, 0));
      chmod("DB.APJ", 0);
    }
    EXPECT_EQ(recover_database("DB").status().code(), Status::Code::Invalid);
    EXPECT_EQ(dir.read("DB.DBS"), RECORDS);
    dir.expect_outside_untouched();
  }
}
