// Blocks written behind, by a helper or by the thread that fills them: the
// file holds exactly the blocks handed over, in their order; a write that
// fails stops the writing there and is told.
#include "sort/write_behind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/test_support.h"

namespace {

// Blocks of sizes 1..9 of one letter each, handed over until put or next
// says a write failed; what was handed over and whether finish said all
// went.
struct Handed {
  std::string bytes;
  bool finished;
};

Handed hand_over(File& out, bool behind, const SortMemory& memory = {}) {
  WriteBehind blocks(out, 16, memory, behind);
  EXPECT_TRUE(blocks.ready());
  Handed handed;
  for (int b = 0; b < 40; b++) {
    char* block = blocks.next();
    if (!block) break;
    const std::string text(static_cast<size_t>(b % 9 + 1), static_cast<char>('a' + b % 26));
    text.copy(block, text.size());
    if (!blocks.put(static_cast<long>(text.size()))) break;
    handed.bytes += text;
  }
  handed.finished = blocks.finish();
  return handed;
}

}  // namespace

class WriteBehindTest : public ScreenTest {};

TEST_F(WriteBehindTest, TheFileHoldsTheBlocksInTheirOrder) {
  for (bool behind : {false, true}) {
    SCOPED_TRACE(behind ? "behind" : "here");
    std::unique_ptr<File> out = opened(fs.open("OUT", OpenMode::Create));
    ASSERT_TRUE(out);
    const Handed handed = hand_over(*out, behind);
    EXPECT_TRUE(handed.finished);
    out.reset();
    EXPECT_EQ(handed.bytes.size(), 40u / 9 * 45 + 10u);
    EXPECT_EQ(fs.get("OUT"), handed.bytes);
  }
}

// The n-th write fails: what came before it is in the file and nothing
// after, and the failure is told, by put or next, and by finish.
TEST_F(WriteBehindTest, AFailedWriteEndsTheWriting) {
  for (bool behind : {false, true})
    for (long n : {1L, 2L, 7L}) {
      SCOPED_TRACE(std::string(behind ? "behind" : "here") + ", write " + std::to_string(n));
      FaultyFileSystem faulty(fs);
      set_file_system(&faulty);
      std::unique_ptr<File> out = opened(file_system().open("OUT", OpenMode::Create));
      ASSERT_TRUE(out);
      faulty.fail_at(n, Fault::ShortWrite);
      const Handed handed = hand_over(*out, behind);
      out.reset();
      set_file_system(&fs);
      EXPECT_TRUE(faulty.injected);
      EXPECT_FALSE(handed.finished);
      std::string before;
      for (int b = 0; b < n - 1; b++)
        before += std::string(static_cast<size_t>(b % 9 + 1), static_cast<char>('a' + b % 26));
      const std::string in_file = fs.get("OUT");
      EXPECT_EQ(in_file.substr(0, before.size()), before);
      // The failing write may have put part of its block; nothing after it.
      EXPECT_LE(in_file.size(), before.size() + static_cast<size_t>((n - 1) % 9 + 1));
      EXPECT_GE(handed.bytes.size(), before.size());
    }
}

// On the real disk, a file let go from memory as it is written out holds
// the same bytes: 160 blocks of a mebibyte, well past the stretch that is
// let go behind.
TEST_F(WriteBehindTest, LettingTheWrittenGoKeepsTheBytes) {
  TempDir dir;
  set_file_system(nullptr);
  constexpr long BLOCK = 1L << 20;
  for (bool behind : {false, true}) {
    std::unique_ptr<File> out = opened(file_system().open("OUT", OpenMode::Create));
    ASSERT_TRUE(out);
    {
      WriteBehind blocks(*out, BLOCK, {}, behind, true);
      for (int b = 0; b < 160; b++) {
        char* block = blocks.next();
        ASSERT_NE(block, nullptr);
        std::fill(block, block + BLOCK, static_cast<char>('A' + b % 26));
        ASSERT_TRUE(blocks.put(BLOCK));
      }
      EXPECT_TRUE(blocks.finish());
    }
    ASSERT_TRUE(out->close().is_ok());
    const std::string bytes = dir.read("OUT");
    ASSERT_EQ(bytes.size(), static_cast<size_t>(160 * BLOCK));
    for (int b = 0; b < 160; b++)
      ASSERT_EQ(bytes.find_first_not_of(static_cast<char>('A' + b % 26), b * BLOCK),
                b == 159 ? std::string::npos : static_cast<size_t>((b + 1) * BLOCK))
          << "block " << b;
  }
  set_file_system(&fs);
}

TEST_F(WriteBehindTest, NoMemoryForTheBlocksIsNotReady) {
  std::unique_ptr<File> out = opened(fs.open("OUT", OpenMode::Create));
  ASSERT_TRUE(out);
  for (bool behind : {false, true}) {
    WriteBehind blocks(*out, 16, {.allocate_plan_memory = [](size_t) -> void* { return nullptr; }},
                       behind);
    EXPECT_FALSE(blocks.ready());
  }
}
