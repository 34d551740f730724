#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kelvo
