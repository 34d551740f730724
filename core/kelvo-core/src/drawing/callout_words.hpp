#pragma once
// A hole or thread callout's words, made from what the hole and thread features recorded and what
// the drawn bodies hold.
#include <cstdint>
#include <string>

#include "feature/hole_facts.hpp"
#include "feature/hole_records.hpp"

namespace kelvo::drawing {

// `count` holes stated as one callout: the feature's own numbers, but THRU in place of the depth
// when they go through.
std::string callout_hole_words(const feature::HoleRecord& hole, bool through, std::uint64_t count);
// `count` threaded walls of one size stated as one callout.
std::string callout_thread_words(const feature::ThreadSize& size, std::uint64_t count);

}  // namespace kelvo::drawing
