#pragma once
// The scratch-file maker with its source of numbers passed in, so that tests can make names
// collide.
#include <cstdint>
#include <functional>

#include "kernel/exchange_scratch.hpp"

namespace kelvo::kernel {

inline constexpr int kScratchAttempts = 8;

// As write_exchange_temp_file, each attempt's number drawn from `draw`; a draw that throws ends
// the attempts with an empty file.
ExchangeTempFile write_exchange_temp_file(std::string_view bytes, std::string_view extension,
                                          const std::function<std::uint64_t()>& draw);

}  // namespace kelvo::kernel
