#pragma once
// A hole or thread callout's words, made from what the hole and thread features recorded and what
// the drawn bodies hold.
#include <cstdint>
#include <optional>
#include <string>

#include "drawing/callouts.hpp"
#include "feature/hole_facts.hpp"
#include "feature/hole_records.hpp"

namespace kelvo::drawing {

// `count` holes stated as one callout: the feature's own numbers, but THRU in place of the depth
// when they go through.
std::string callout_hole_words(const feature::HoleRecord& hole, bool through, std::uint64_t count);
// `count` threaded walls of one size stated as one callout.
std::string callout_thread_words(const feature::ThreadSize& size, std::uint64_t count);

// A tapped hole as a shop reads it, one line for each thing done to it: the thread with how far it
// runs, then the drill with its depth where the style writes it, then the head.
struct TappedHole {
  feature::ThreadSize size;
  double drill = 0.0;  // mm
  double depth = 0.0;  // of the drill and of its thread, from the surface the hole enters
  bool through = false;
  std::optional<feature::HoleForm> head;  // the feature's counterbore or countersink, if any
};
std::string callout_tapped_words(const TappedHole& hole, std::uint64_t count, CalloutStyle style);

}  // namespace kelvo::drawing
