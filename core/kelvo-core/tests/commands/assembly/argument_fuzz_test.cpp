// Joint limits and sweep ends as arbitrary JSON from a fixed seed, read as the commands read them:
// each value is refused cleanly or read, never a crash or a throw.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "assembly/interference_checks.hpp"
#include "assembly/joint_checks.hpp"
#include "assembly_shared.hpp"

namespace kelvo::assembly {
namespace {

// Depth bounds the recursion: at 0 the pick stops at 4, which leaves scalars, and above 0 it
// reaches 5 for an array and 6 or 7 for an object. Starting from 3, containers nest at most three
// deep.
json random_value(std::mt19937_64& rng, int depth) {
  std::uniform_int_distribution<int> pick(0, depth > 0 ? 7 : 4);
  const double numbers[] = {0.0, -90.0, 5.0, 1e308, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity()};
  switch (pick(rng)) {
    case 0: return nullptr;
    case 1: return rng() % 2 == 0;
    case 2: return numbers[rng() % 6];
    // The cast comes before the subtraction so that 0 to 6 becomes -3 to 3 instead of wrapping
    // round as unsigned.
    case 3: return static_cast<std::int64_t>(rng() % 7) - 3;
    case 4: return "minimum";
    case 5: {
      json list = json::array();
      for (std::uint64_t i = rng() % 4; i > 0; --i) list.push_back(random_value(rng, depth - 1));
      return list;
    }
    default: {
      const char* keys[] = {"minimum", "maximum", "min", ""};
      json object = json::object();
      // Up to two draws, and a repeated key overwrites the earlier value.
      for (std::uint64_t i = rng() % 3; i > 0; --i) object[keys[rng() % 4]] = random_value(rng, depth - 1);
      return object;
    }
  }
}

TEST(AssemblyArgumentFuzz, LimitsAndSweepEndsRefuseOrReadAnyValue) {
  std::mt19937_64 rng(20261228);
  std::uint64_t read = 0;
  for (int round = 0; round < 3000; ++round) {
    const json value = random_value(rng, 3);
    // Cycles through kinds 0 to 7, 375 rounds for each.
    const auto kind = static_cast<doc::JointKind>(round % 8);
    std::array<doc::JointLimit, 3> limits{};
    std::optional<AssemblyRefusal> refused;
    EXPECT_NO_THROW(refused = read_joint_limits(bus::sent_limits(value), kind, limits)) << value;
    doc::Joint joint;
    joint.type = kind;
    std::array<double, 3> values{};
    EXPECT_NO_THROW(refused = read_sweep_end(bus::sent_sweep_end(value), "from", joint, values)) << value;
    // By now refused holds the sweep end's result, so that is what the count reflects.
    if (!refused) ++read;
  }
  // Without this, a reader that refused everything would pass.
  EXPECT_GT(read, 0u);
}

}  // namespace
}  // namespace kelvo::assembly
