// The one format every journal beside a database is written in, and its one
// writer and reader (see journal.h for what each kind means and when it is
// acted on). The head's numbers are little-endian; a sort's order in its
// body is four bytes a record in the writing machine's own byte order, read
// back only where it was written (see arrangement.h):
//
//   "QJR1"        4 bytes
//   kind          1 byte: 'A' append, 'R' replace, 'C' create, 'S' sort,
//                 'E' an edit, 'K' a version kept, 'U' an undo
//                 (kept_version.h)
//   length        4 bytes: the database's record length
//   count         8 bytes: a count of records (journal.h says whose)
//   body length   8 bytes
//   body          the kind's own bytes
//   checksum      8 bytes: FNV-1a over every byte before it
//
// The head is written in one go and synced before the change it guards
// begins; one whose checksum does not hold was cut short by its writer's
// death, before the change began. A sort's journal goes on after its head
// with the progress of its batches (arrangement.cpp), each of which has a
// checksum of its own.
//
// The journals of the version before this format (magic "QJNL", and "QSRJ"
// for a sort) are still read, so that what such a version left is settled.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "dbfile/file_io.h"

enum class JournalKind : char {
  Append = 'A',
  Replace = 'R',
  Create = 'C',
  Sort = 'S',
  Edit = 'E',
  Kept = 'K',
  Undo = 'U',
};

struct JournalHead {
  // False for a journal cut short, its checksum not holding: its writer
  // died writing it, and the change never began. Nothing else is set then.
  bool whole = false;
  JournalKind kind = JournalKind::Append;
  bool older = false;     // written by the version before, which said less
  int record_length = 0;  // 0 in an older journal but a sort's: not said
  long record_count = 0;  // -1 in an older journal but a sort's: not said
  std::string body;
  long size = 0;  // bytes the head takes; a sort's batches follow it
  // An append journal of the version before: the file's length before the
  // append (-1 for every other journal).
  long old_length = -1;
};

// FNV-1a, carried on from h.
uint64_t journal_checksum(const void* data, size_t size, uint64_t h = 14695981039346656037ULL);
void put_le(std::string& out, uint64_t value, int bytes);
uint64_t get_le(const char* in, int bytes);

// The bytes a head with a body of that length takes.
long journal_head_size(long body_length);

// The journal written new under the name, its head made of the pieces of
// body, followed by reserve zero bytes (room its writer will fill, taken
// now so that settling it never needs more disk), synced, and its name on
// disk. The journal open; where that fails, nothing is left of it.
Result<std::unique_ptr<File>> write_journal(const std::string& name, JournalKind kind, int length,
                                            long count,
                                            std::initializer_list<std::string_view> body,
                                            long reserve = 0);

// The journal removed, and its directory synced: gone for good.
Status remove_journal(const std::string& name);

// Reads the head of an open journal. A body longer than max_body is not
// read but refused (Invalid), so that a journal never makes the reader
// allocate more than the database's size calls for.
Result<JournalHead> read_journal(File& file, long max_body);
