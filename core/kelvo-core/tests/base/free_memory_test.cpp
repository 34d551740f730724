#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/platform.hpp"

namespace kelvo {
namespace {

// Blocks small enough to come from the heap rather than mappings of their own, written so that
// their pages are resident; one in 64 kept, so the heap's top never frees and trims itself.
TEST(HandBackFreeMemory, ReturnsWhatALargeWorkLetGoButNotALittle) {
  constexpr std::size_t kBlock = 64 << 10, kBlocks = 4096;
  std::vector<std::unique_ptr<char[]>> blocks(kBlocks);
  for (auto& block : blocks) {
    block.reset(new char[kBlock]);
    for (std::size_t i = 0; i < kBlock; i += 4096) block[i] = 1;
  }
  for (std::size_t i = 0; i < kBlocks; ++i) {
    if (i % 64 != 63) blocks[i].reset();
  }
  const std::uint64_t held = platform::resident_bytes();
  EXPECT_FALSE(platform::hand_back_free_memory(std::size_t{1} << 40)) << "less lies free than that";
  ASSERT_TRUE(platform::hand_back_free_memory(std::size_t{128} << 20));
  const std::uint64_t after = platform::resident_bytes();
  EXPECT_LT(after + (std::uint64_t{150} << 20), held) << held << " then " << after;
}

}  // namespace
}  // namespace kelvo
