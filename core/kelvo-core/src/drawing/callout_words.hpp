#pragma once
// A hole or thread feature's callout words, read from the arguments the timeline recorded for it.
#include <cstdint>
#include <string>

#include "kelvo/json.hpp"

namespace kelvo::drawing {

// `count` holes or threaded walls stated as one callout.
std::string callout_hole_words(const json& arguments, std::uint64_t count);
std::string callout_thread_words(const json& arguments, double diameter, std::uint64_t count);

}  // namespace kelvo::drawing
