#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/platform.hpp"

namespace kelvo {
namespace {

// Blocks small enough to come from the heap rather than mappings of their own, written so that
// their pages are resident; one in 64 kept, so the heap's top never frees and trims itself.
class LetGo {
public:
  explicit LetGo(std::size_t bytes) : blocks_(bytes / kBlock) {
    for (auto& block : blocks_) {
      block.reset(new char[kBlock]);
      for (std::size_t i = 0; i < kBlock; i += 4096) block[i] = 1;
    }
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
      if (i % 64 != 63) blocks_[i].reset();
    }
  }

private:
  static constexpr std::size_t kBlock = 64 << 10;
  std::vector<std::unique_ptr<char[]>> blocks_;
};

constexpr std::uint64_t kMiB = 1 << 20;

TEST(HandBackFreeMemory, ReturnsWhatALargeWorkLetGoButNotALittle) {
  const LetGo work(256 * kMiB);
  const std::uint64_t held = platform::resident_bytes();
  EXPECT_FALSE(platform::hand_back_free_memory(std::size_t{1} << 40)) << "less lies free than that";
  ASSERT_TRUE(platform::hand_back_free_memory(std::size_t{128} << 20));
  const std::uint64_t after = platform::resident_bytes();
  EXPECT_LT(after + 150 * kMiB, held) << held << " then " << after;
}

// The heap is asked once the process has grown by the growth since it was last asked, and on the
// first quiet spell after work; never after work that grew it less, nor twice for the same growth.
TEST(FreeMemoryReturn, HandsBackWhenWorkGrewTheProcessOrOnTheQuietSpellAfterIt) {
  platform::FreeMemoryReturn memory(128 * kMiB);
  EXPECT_FALSE(memory.on_quiet_spell()) << "no work came yet";
  {
    const LetGo little(32 * kMiB);
    EXPECT_FALSE(memory.after_work()) << "the process grew by less than the growth";
  }
  EXPECT_TRUE(memory.on_quiet_spell()) << "work came since the last hand-back";
  EXPECT_FALSE(memory.on_quiet_spell()) << "none came since";

  const LetGo work(256 * kMiB);
  const std::uint64_t held = platform::resident_bytes();
  ASSERT_TRUE(memory.after_work());
  const std::uint64_t after = platform::resident_bytes();
  EXPECT_LT(after + 150 * kMiB, held) << held << " then " << after;
  EXPECT_FALSE(memory.after_work()) << "the process has not grown since";

  memory.note_work();
  EXPECT_TRUE(memory.on_quiet_spell()) << "quick work came since";
}

// The bus reads the process's size after every piece of work: with no descriptor left to open it
// still reads it, and a forked copy reads its own, not the size of the process it came from.
TEST(ResidentBytes, IsReadWithNoFileOpenedEachTimeAndByACopyOfItsOwn) {
  ASSERT_GT(platform::resident_bytes(), 0u);
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  const int lowest_free = ::dup(0);
  ASSERT_GE(lowest_free, 0);
  ::close(lowest_free);
  rlimit none_left = before;
  none_left.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none_left), 0);
  const int refused = ::dup(0);
  std::uint64_t read_without_a_descriptor = 0;
  for (int i = 0; i < 3; ++i) read_without_a_descriptor = platform::resident_bytes();
  ::setrlimit(RLIMIT_NOFILE, &before);
  ASSERT_LT(refused, 0) << "a descriptor was still free";
  EXPECT_GT(read_without_a_descriptor, 0u);

  const pid_t copy = ::fork();
  ASSERT_GE(copy, 0);
  if (copy == 0) {
    const std::uint64_t started = platform::resident_bytes();
    std::vector<char> touched(96 * kMiB);
    std::memset(touched.data(), 1, touched.size());
    const std::uint64_t grown = platform::resident_bytes();
    ::_exit(started > 0 && grown >= started + 64 * kMiB ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(copy, &status, 0), copy);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the copy read another process's size";
}

}  // namespace
}  // namespace kelvo
