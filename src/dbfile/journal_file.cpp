#include "dbfile/journal_file.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char MAGIC[4] = {'Q', 'J', 'R', '1'};
// 25 bytes, with the kind at offset 4, the length at 5, the count at 9 and the body length at 17;
// read_journal picks them out at these offsets, so both sides must change together.
constexpr long FIXED = 4 + 1 + 4 + 8 + 8;  // magic to body length

// The version before: magic, kind, an 8-byte payload, checksum.
constexpr char OLD_MAGIC[4] = {'Q', 'J', 'N', 'L'};
constexpr long OLD_SIZE = 4 + 1 + 8 + 8;
// Its sort journal: magic, length, count, batch, checksum, then the order.
constexpr char OLD_SORT_MAGIC[4] = {'Q', 'S', 'R', 'J'};
constexpr long OLD_SORT_FIXED = 32;

bool known_kind(char kind) { return kind != 0 && std::strchr("ARCSEKU", kind) != nullptr; }

// Whether all size bytes at offset were there: a journal cut short is no
// failure of the file, but one to be told apart from a whole one.
Result<bool> read_whole_at(File& file, long offset, char* into, long size) {
  Result<long> got = read_at(file, offset, into, size);
  if (!got.is_ok()) return got.status();
  return *got == size;
}

Result<JournalHead> read_old(File& file) {
  char bytes[OLD_SIZE];
  JournalHead head;
  Result<bool> whole = read_whole_at(file, 0, bytes, OLD_SIZE);
  if (!whole.is_ok()) return whole.status();
  if (!*whole) return head;
  // The version before wrote appends, replacements and creations alone.
  if (get_le(bytes + 13, 8) != journal_checksum(bytes, 13) || bytes[4] == 0 ||
      std::strchr("ARC", bytes[4]) == nullptr)
    return head;
  head.whole = true;
  head.kind = static_cast<JournalKind>(bytes[4]);
  head.older = true;
  head.record_count = -1;
  head.size = OLD_SIZE;
  const uint64_t payload = get_le(bytes + 5, 8);
  if (head.kind == JournalKind::Append)
    head.old_length = payload > 0x7fffffffffffffffULL ? -1 : static_cast<long>(payload);
  return head;
}

Result<JournalHead> read_old_sort(File& file, long max_body) {
  char fixed[OLD_SORT_FIXED];
  JournalHead head;
  Result<bool> whole = read_whole_at(file, 0, fixed, OLD_SORT_FIXED);
  if (!whole.is_ok()) return whole.status();
  if (!*whole) return head;
  const uint64_t length = get_le(fixed + 4, 4), count = get_le(fixed + 8, 8);
  // Checked before anything is reckoned with them.
  if (length == 0 || length > 0x7fffffff)
    return Status::invalid("its record length of " + std::to_string(length) + " is out of range");
  // Dividing the bound, rather than multiplying the count, keeps a huge count from overflowing
  // before it is refused; past this test the count times 4 fits a long.
  if (count > static_cast<uint64_t>(max_body) / 4)
    return Status::invalid("larger than the records call for");
  const long order = static_cast<long>(count) * 4;
  head.body.assign(fixed + 16, 8);  // the batch, then the order, as now
  head.body.resize(8 + order);
  whole = read_whole_at(file, OLD_SORT_FIXED, head.body.data() + 8, order);
  if (!whole.is_ok()) return whole.status();
  if (!*whole) return JournalHead();
  // The sum skips its own field: the first 24 bytes, batch included, then the order from byte 32
  // on. For 3 records the order is 12 bytes, the body 20 and the head 44.
  const uint64_t h = journal_checksum(head.body.data() + 8, order, journal_checksum(fixed, 24));
  if (get_le(fixed + 24, 8) != h) return JournalHead();
  head.whole = true;
  head.kind = JournalKind::Sort;
  head.older = true;
  head.record_length = static_cast<int>(length);
  head.record_count = static_cast<long>(count);
  head.size = OLD_SORT_FIXED + order;
  return head;
}

}  // namespace

uint64_t journal_checksum(const void* data, size_t size, uint64_t h) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; i++) h = (h ^ p[i]) * 1099511628211ULL;
  return h;
}

void put_le(std::string& out, uint64_t value, int bytes) {
  // Lowest byte first: 0x0102 in 4 bytes goes out as 02 01 00 00. A width above 8 would shift by
  // more than the value has.
  for (int i = 0; i < bytes; i++) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

uint64_t get_le(const char* in, int bytes) {
  uint64_t v = 0;
  // The cast to unsigned char matters: a plain char of 0x80 or more may be negative, and its sign
  // bits would spoil the bytes already gathered.
  for (int i = bytes - 1; i >= 0; i--) v = v << 8 | static_cast<unsigned char>(in[i]);
  return v;
}

long journal_head_size(long body_length) { return FIXED + body_length + 8; }

Status remove_journal(const std::string& name) {
  Status removed = file_system().remove(name);
  if (removed.is_ok()) removed = file_system().sync_directory(name);
  return removed.with_file(name);
}

Result<std::unique_ptr<File>> write_journal(const std::string& name, JournalKind kind, int length,
                                            long count,
                                            std::initializer_list<std::string_view> body,
                                            long reserve) {
  std::string fixed(MAGIC, sizeof MAGIC);
  fixed.push_back(static_cast<char>(kind));
  put_le(fixed, static_cast<uint64_t>(length), 4);
  put_le(fixed, static_cast<uint64_t>(count), 8);
  uint64_t body_length = 0;
  for (std::string_view piece : body) body_length += piece.size();
  put_le(fixed, body_length, 8);
  uint64_t h = journal_checksum(fixed.data(), fixed.size());
  // Carrying h from piece to piece gives the same sum as one run over the joined bytes, so the
  // reader need not know how the body was divided.
  for (std::string_view piece : body) h = journal_checksum(piece.data(), piece.size(), h);
  std::string tail;
  put_le(tail, h, 8);

  Result<std::unique_ptr<File>> made = file_system().create_side_file(name, SideFile::Kept);
  // Nothing is removed on this path, since a file already under the name may be another writer's.
  if (!made.is_ok()) return made.status().with_file(name);
  File& file = **made;
  auto put = [&](std::string_view bytes) {
    return bytes.empty() ? Status() : file.write(bytes.data(), static_cast<long>(bytes.size()));
  };
  Status written = put(fixed);
  for (std::string_view piece : body)
    if (written.is_ok()) written = put(piece);
  if (written.is_ok()) written = put(tail);
  const std::string zeros(1 << 16, '\0');
  // The zeros lie outside the body length and the checksum. A reserve of 100000 is written as
  // 65536 and then 34464 bytes; left then falls below zero and ends the loop.
  for (long left = reserve; written.is_ok() && left > 0; left -= static_cast<long>(zeros.size()))
    written = put(std::string_view(zeros).substr(0, std::min<size_t>(left, zeros.size())));
  if (written.is_ok()) written = file.sync();
  if (written.is_ok()) written = file_system().sync_directory(name);
  if (written.is_ok()) return made;
  // Lets the file go before its name is removed; the reference file must not be used after this.
  made->reset();
  // The write's failure is what is said; a journal left is one cut short.
  file_system().remove(name).ignore();
  return written.with_file(name);
}

Result<JournalHead> read_journal(File& file, long max_body) {
  char fixed[FIXED];
  Result<long> got = read_at(file, 0, fixed, FIXED);
  if (!got.is_ok()) return got.status();
  if (*got >= 4 && std::memcmp(fixed, OLD_MAGIC, 4) == 0) return read_old(file);
  if (*got >= 4 && std::memcmp(fixed, OLD_SORT_MAGIC, 4) == 0) return read_old_sort(file, max_body);
  JournalHead head;
  // A magic of zeros: the journal's size reached the disk but not its
  // head's bytes (an extending write the power cut took, as ext4 leaves
  // one), or its head's write was lost while later ones stayed. Its head
  // was never synced, so the change it would guard never began.
  if (*got > 0 && std::all_of(fixed, fixed + std::min(*got, 4L), [](char c) { return c == 0; }))
    return head;
  // Fewer bytes than a magic, all of them the start of one: a journal
  // whose writer died at its first write. A file that begins otherwise is
  // nobody's journal, and not ours to remove.
  if (*got < 4) {
    for (const char* magic : {MAGIC, OLD_MAGIC, OLD_SORT_MAGIC})
      if (std::memcmp(fixed, magic, static_cast<size_t>(*got)) == 0) return head;
    return Status::invalid("it does not begin as a journal");
  }
  if (std::memcmp(fixed, MAGIC, 4) != 0) return Status::invalid("it does not begin as a journal");
  if (*got < FIXED) return head;
  if (!known_kind(fixed[4])) return Status::invalid("a journal of no kind there is");
  const uint64_t body_length = get_le(fixed + 17, 8);
  if (body_length > static_cast<uint64_t>(max_body))
    return Status::invalid("larger than the records call for");
  head.body.resize(body_length);
  char sum[8] = {};
  Result<long> body = file.read(head.body.data(), static_cast<long>(body_length));
  if (!body.is_ok()) return body.status();
  Result<long> summed = file.read(sum, 8);
  if (!summed.is_ok()) return summed.status();
  if (*body != static_cast<long>(body_length) || *summed != 8) return JournalHead();
  const uint64_t h =
      journal_checksum(head.body.data(), body_length, journal_checksum(fixed, FIXED));
  if (get_le(sum, 8) != h) return JournalHead();
  head.whole = true;
  head.kind = static_cast<JournalKind>(fixed[4]);
  const uint64_t length = get_le(fixed + 5, 4), count = get_le(fixed + 9, 8);
  // Out of range is -1, which fits no database.
  head.record_length = length > 0x7fffffff ? -1 : static_cast<int>(length);
  head.record_count = count > 0x7fffffffffffffffULL ? -1 : static_cast<long>(count);
  head.size = FIXED + static_cast<long>(body_length) + 8;
  return head;
}
