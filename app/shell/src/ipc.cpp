/*
 * Finds a command by name, checks the call's arguments against its declaration, runs the handler
 * and passes the answer to the reply. Synchronous handlers finish before the dispatch returns;
 * asynchronous ones go to a runtime, here a fixed set of threads sharing one queue. A separate
 * sink passes events to a target that can be changed while other threads are sending.
 */
#include "ipc.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace kelvo::shell::ipc {

namespace {

std::string_view argument_kind_phrase(ArgKind kind) {
  switch (kind) {
    case ArgKind::text: return "a text";
    case ArgKind::whole_u32: return "a whole number from 0 to 4294967295";
    case ArgKind::channel: return "a byte channel";
    case ArgKind::value: break;
  }
  return "a JSON value";
}

// A number stored as floating point is refused even when it is 1.0; 4294967295 passes and
// 4294967296 does not.
bool is_whole_u32(const json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= 0xFFFF'FFFFull;
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    return number >= 0 && number <= 0xFFFF'FFFFll;
  }
  return false;
}

bool argument_fits(const json& value, ArgKind kind) {
  switch (kind) {
    case ArgKind::text: return value.is_string();
    case ArgKind::whole_u32: return is_whole_u32(value);
    case ArgKind::channel: return value.is_object() && value.contains("channel") && is_whole_u32(value["channel"]);
    case ArgKind::value: return true;
  }
  return false;
}

// The declared arguments of a call, or the rejection text that names the first one missing or of
// the wrong kind.
std::optional<std::string> take_arguments(const Command& command, const json& given, Arguments& taken) {
  for (const ArgSpec& spec : command.arguments) {
    const json* value = nullptr;
    if (given.is_object()) {
      auto found = given.find(spec.name);
      if (found != given.end()) value = &*found;
    }
    // One misfit refuses the whole call: a command "open" without its text "path" answers: open
    // needs "path": a text. Undeclared arguments are ignored, and a non-object counts as having
    // none.
    if (!value || !argument_fits(*value, spec.kind)) {
      return command.name + " needs \"" + spec.name + "\": " + std::string(argument_kind_phrase(spec.kind));
    }
    taken.push_back(*value);
  }
  return std::nullopt;
}

}  // namespace

// Relies on the dispatch having checked the argument: at() throws when the member is missing, and
// get would silently narrow a larger number.
std::uint32_t channel_id(const json& argument) { return argument.at("channel").get<std::uint32_t>(); }

// Sending holds the same lock through the target's call, so once this returns no event is still
// inside the old target. For the same reason a target must not call back into this sink on the
// same thread: the mutex is not recursive.
void ForwardingSink::set_target(EventSink* target) {
  std::lock_guard lock(mutex_);
  target_ = target;
}

void ForwardingSink::emit(std::string_view event, const json& payload) {
  std::lock_guard lock(mutex_);
  if (target_) target_->emit(event, payload);
}

void ForwardingSink::send_bytes(std::uint32_t channel, std::string bytes) {
  std::lock_guard lock(mutex_);
  if (target_) target_->send_bytes(channel, std::move(bytes));
}

void CommandTable::add(Command command) {
  std::string name = command.name;
  commands_.insert_or_assign(std::move(name), std::move(command));
}

const Command* CommandTable::find(std::string_view name) const {
  auto found = commands_.find(name);
  return found == commands_.end() ? nullptr : &found->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> names;
  for (const auto& [name, command] : commands_) names.push_back(name);
  return names;
}

bool dispatch_invoke(const CommandTable& table, std::string_view name, const json& arguments, Reply reply,
                     AsyncRuntime& runtime) {
  const Command* command = table.find(name);
  if (!command) return false;
  Arguments taken;
  if (std::optional<std::string> refusal = take_arguments(*command, arguments, taken)) {
    reply(Answer::rejection(*refusal));
    return true;
  }
  if (command->runs == Runs::sync) {
    reply(command->handler(std::move(taken)));
    return true;
  }
  // The task owns its handler, arguments and reply, so it does not need the table or the caller's
  // JSON to be there still when it runs.
  runtime.spawn([handler = command->handler, taken = std::move(taken), reply = std::move(reply)]() mutable {
    reply(handler(std::move(taken)));
  });
  return true;
}

std::string unknown_command_text(std::string_view name) {
  return "kelvo_app has no command called \"" + std::string(name) + "\"";
}

void handle_call(const CommandTable& table, std::string_view name, const json& arguments, Reply reply,
                 AsyncRuntime& runtime) {
  // The reply is only moved into the dispatch when a command takes the call.
  Reply kept = reply;
  // The move empties the reply whether or not a command is found, so only the copy can answer a
  // declined call.
  if (!dispatch_invoke(table, name, arguments, std::move(reply), runtime)) {
    kept(Answer::rejection(unknown_command_text(name)));
  }
}

struct ThreadRuntime::Impl {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> tasks;
  bool stopping = false;
  std::vector<std::thread> threads;

  void work() {
    while (true) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return stopping || !tasks.empty(); });
        if (stopping) return;
        task = std::move(tasks.front());
        tasks.pop_front();
      }
      // Runs outside the lock, so other workers can take tasks meanwhile and the task itself may
      // spawn more.
      task();
    }
  }
};

ThreadRuntime::ThreadRuntime(unsigned threads) : impl_(std::make_unique<Impl>()) {
  // Zero is raised to one, since without a worker the queued tasks would never run.
  for (unsigned i = 0; i < std::max(1u, threads); ++i) impl_->threads.emplace_back([impl = impl_.get()] { impl->work(); });
}

ThreadRuntime::~ThreadRuntime() {
  {
    // Setting the flag under the lock keeps a worker that has just tested it, but is not yet
    // waiting, from missing the wake-up. The joins then let running tasks end before the shared
    // state is freed.
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  for (std::thread& thread : impl_->threads) thread.join();
}

void ThreadRuntime::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->tasks.push_back(std::move(task));
  }
  impl_->wake.notify_one();
}

}  // namespace kelvo::shell::ipc
