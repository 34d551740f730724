#pragma once
// The page reaches the window program only through named commands. A command declares its
// arguments; the dispatch takes them from the call by name and type before the command runs, runs
// a synchronous command at once on the calling (main) thread and an asynchronous one as a task.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "json.hpp"

namespace kelvo::shell::ipc {

enum class Runs { sync, async };
enum class ArgKind {
  text,       // a JSON string
  whole_u32,  // a JSON integer from 0 to 4,294,967,295
  value,      // any JSON value
  channel,    // a byte channel the page made: {"channel": whole number from 0 to 4,294,967,295}
};

struct ArgSpec {
  std::string name;
  ArgKind kind;
};

// The answer to one call: a success value (null for nothing) or a rejection value (the command's
// error record).
struct Answer {
  bool ok = true;
  json value;
  static Answer success(json value = nullptr) { return {true, std::move(value)}; }
  static Answer rejection(json value) { return {false, std::move(value)}; }
};

// Sends the answer back to the page; called exactly once per call, from any thread.
using Reply = std::function<void(Answer)>;
// The declared arguments, in the order of their declaration.
using Arguments = std::vector<json>;
using Handler = std::function<Answer(Arguments arguments)>;

struct Command {
  std::string name;
  Runs runs = Runs::sync;
  std::vector<ArgSpec> arguments;
  Handler handler;
};

class CommandTable {
public:
  void add(Command command);
  // Exact, case-sensitive, whole-name lookup.
  const Command* find(std::string_view name) const;
  std::vector<std::string> names() const;

private:
  std::map<std::string, Command, std::less<>> commands_;
};

// Where asynchronous commands run.
class AsyncRuntime {
public:
  virtual ~AsyncRuntime() = default;
  virtual void spawn(std::function<void()> task) = 0;
};

// Where the program's events go: every window of the page receives each one. Callable from any
// thread; what one thread sends arrives in the order it was sent.
class EventSink {
public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, const json& payload) = 0;
  // One raw message on a byte channel the page handed to a command.
  virtual void send_bytes(std::uint32_t channel, std::string bytes) = 0;
};

// The number that names a byte channel in a command's arguments.
std::uint32_t channel_id(const json& argument);

// An event sink whose target is set once the window exists and cleared before it goes; events
// sent without a target are dropped, as events no page listens to are.
class ForwardingSink final : public EventSink {
public:
  void set_target(EventSink* target);
  void emit(std::string_view event, const json& payload) override;
  void send_bytes(std::uint32_t channel, std::string bytes) override;

private:
  std::mutex mutex_;
  EventSink* target_ = nullptr;
};

// Dispatches one call. Answers false, and does nothing else, when no command has that name;
// otherwise the reply is (or will be) called: with the argument error when an argument cannot be
// had, else with the command's answer.
bool dispatch_invoke(const CommandTable& table, std::string_view name, const json& arguments, Reply reply,
                     AsyncRuntime& runtime);

// What the page sees for a name no command has.
std::string unknown_command_text(std::string_view name);

// The shell's handling of a call: dispatch, and the unknown-command rejection for a declined one.
void handle_call(const CommandTable& table, std::string_view name, const json& arguments, Reply reply,
                 AsyncRuntime& runtime);

// Runs tasks on a few threads of its own; tasks not yet started when it is destroyed are dropped.
class ThreadRuntime final : public AsyncRuntime {
public:
  explicit ThreadRuntime(unsigned threads);
  ~ThreadRuntime() override;
  void spawn(std::function<void()> task) override;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelvo::shell::ipc
