#pragma once
// What the window program keeps of the programs it starts (the core, the MCP server): their last
// output lines for the sentence a person reads when one fails, and how that text is trimmed.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::shell::child_output {

// The last lines a child wrote, shared between the reader of its pipe and the code that waits for
// the child; the reader marks the end of the pipe.
class RecentLines {
public:
  explicit RecentLines(std::size_t kept) : kept_(kept) {}
  void push(std::string line);
  std::vector<std::string> lines() const;  // oldest first
  void mark_ended();
  // True once the pipe has been read to its end, or false when the limit passed first.
  bool wait_ended(std::chrono::milliseconds limit);

private:
  const std::size_t kept_;
  mutable std::mutex mutex_;
  std::condition_variable ended_changed_;
  std::deque<std::string> lines_;
  bool ended_ = false;
};

// ASCII white space: what a child's output and the files of other programs are trimmed of.
bool is_blank_character(char c);
std::string_view trimmed_output(std::string_view text);

// "30", or "0.5" for a wait that is not a whole number of seconds.
std::string seconds_text(std::chrono::milliseconds duration);

}  // namespace kelvo::shell::child_output
