#pragma once
// What the one who starts the bus sets (its port, its limits, where its log and journal lines go)
// and the counts it reads back at the end: the pipeline reads both, the server only hands them on.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <span>
#include <string>

#include "base/journal.hpp"
#include "base/log.hpp"
#include "bus/command/frame_bound.hpp"

namespace kelvo::bus {

struct ServerOptions {
  std::uint16_t port = 0;
  std::filesystem::path discovery_path;  // empty: core.json in the data folder
  bool write_discovery = true;
  std::string version_text;
  // A longer text frame closes its connection with 1009 as soon as its length is known.
  std::size_t max_message_bytes = kMostFrameBytes;
  // What text frames hold of memory from their first byte until the command thread has begun them
  // (a frame read whole counts twice: its parsed form and the copy its record keeps): a
  // connection's at most max_waiting_bytes, and past the first own_waiting_bytes of each, all
  // connections' together at most max_total_waiting_bytes. A frame past either is read on without
  // being kept, and refused RATE_LIMITED naming the bound.
  std::size_t max_waiting_bytes = std::size_t{96} << 20;
  std::size_t own_waiting_bytes = std::size_t{1} << 20;
  std::size_t max_total_waiting_bytes = std::size_t{256} << 20;
  // Records in their order. The lines of finished commands come in batches, each stamped with its
  // time, when the thread that runs commands has a moment (see Server::Impl::log_after_reply).
  std::function<void(std::span<const log::Record>)> log_sink;
  int min_log_level = log::info;
  // Writes the journal lines of one command, all or none, and says what became of them: a failure
  // worded to follow "the journal could not be written: ", and its cause. A command whose lines did
  // not go in is refused, its change undone: no client is told of a step a recovery could not bring
  // back. A move between tabs keeps its answer, its lines written ahead of the next that go in.
  std::function<journal::Appended(std::span<const journal::Record>)> journal_sink;
  // The fewest lines of one document the journal holds between two checkpoints of it (and never
  // fewer than its recipe holds records); see replay/checkpoint.hpp.
  std::uint64_t checkpoint_lines = journal::default_checkpoint_lines;
  bool rate_limit = true;
  double bucket_capacity = 300;
  double refill_per_second = 100;
  std::function<std::int64_t()> clock_ms;
  // A client that lets this much pile up unread is closed.
  std::size_t max_buffered_bytes = 256u << 20;
  // Past this much unread by all clients together, the client with the most is closed.
  std::size_t max_total_buffered_bytes = 512u << 20;
  // True once the core is asked to end: work a poll does while no command waits (a checkpoint of
  // a quiet document) is not begun.
  std::function<bool()> stopping;
  // The most records of one document's recipe its road replays while the document is idle to keep
  // the states its next edit's rebuild starts from (the kept states' own memory bound holds
  // besides); 0 keeps none ahead, so that only the rebuilds keep states.
  std::size_t keeping_records = std::numeric_limits<std::size_t>::max();
};

struct SummaryCounts {
  std::uint64_t mesh_hits = 0;
  std::uint64_t mesh_misses = 0;
  std::uint64_t held = 0;
  std::uint64_t refused_paused = 0;
  std::uint64_t refused_model_changed = 0;
  std::uint64_t refused_rate_limited = 0;
};

}  // namespace kelvo::bus
