#include "bus/session/pending_work.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/console.hpp"
#include "base/platform.hpp"
#include "bus/command/ai_control.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/command_thread.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "bus/session/outside_read.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_work.hpp"
#include "document/body.hpp"
#include "document/document.hpp"
#include "kernel/face_kinds.hpp"
#include "kernel/operation_budget.hpp"
#include "kernel/solid.hpp"
#include "kernel/tessellation.hpp"

namespace kelvo::bus {

namespace pending_work_detail {

constexpr Refusal shut_down_before_answered{ErrorCode::cancelled, "pending_work.shut_down_before_answered",
                                            "The core shut down before {command} had its answer.",
                                            "Re-run the command once Kelvo is running again."};
constexpr Refusal too_much_pending{
    ErrorCode::rate_limited, "pending_work.too_much_pending",
    "{count} commands that wait on a printer, a slicer, a file being read or a solve are pending already.",
    "Retry once one of them has answered."};
constexpr Refusal too_much_pending_for_client{
    ErrorCode::rate_limited, "pending_work.too_much_pending_for_client",
    "This connection has {count} commands pending already that wait on a printer, a slicer, a file being read or a "
    "solve.",
    "Retry once one of them has answered; other connections are not held up by them."};

// As the command thread words a handler that threw.
Error thrown_on_worker(const std::string& command, const std::string& text, bool out_of_memory) {
  Error error;
  error.code = ErrorCode::kernel_op_failed;
  error.message = command + " threw: " + text;
  error.hint = out_of_memory ? "The core ran out of memory while running it, and nothing was changed. Close documents "
                               "you no longer need, or ask for less at once, then send it again."
                             : "Try smaller values or simpler inputs; the details field names the inputs involved.";
  return error;
}

// Only tests set it: work on a road, or a replay handed off, waits for this file before it starts,
// so a test sees for certain what others are answered while it works, whatever the machine's speed.
// The file's name followed by "." and a client's id lets that client's work through at once.
constexpr const char* test_release_variable = "KELVO_TEST_BESIDE_RELEASE";

void wait_for_test_release(std::stop_token stop, const std::string& client) {
  const char* const release = std::getenv(test_release_variable);
  if (!release) return;
  const std::string own = std::string(release) + "." + client;
  while (!stop.stop_requested() && !std::filesystem::exists(release) && !std::filesystem::exists(own)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

constexpr Refusal copy_out_of_time{
    ErrorCode::kernel_op_failed, "copy_work.out_of_processor_time",
    "{command} was stopped: its work used up the {seconds} seconds of processor time it is given.",
    "Ask for less at once, or simplify what it rebuilds; nothing was changed."};
constexpr Refusal copy_stood_still{ErrorCode::kernel_op_failed, "copy_work.stood_still",
                                   "{command} was stopped: the copy of the core working on it stood still.",
                                   "Send it again; nothing was changed."};
constexpr Refusal copy_faulted{
    ErrorCode::kernel_op_failed, "copy_work.faulted",
    "{command} failed: the copy of the core working on it ended with a fault, or ran out of memory. The core and "
    "its documents are as they were.",
    "Ask for less at once; should it fail again, what it rebuilds holds a step this build cannot make."};
constexpr Refusal view_stopped_before_drawn{ErrorCode::cancelled, "road_view.stopped_before_drawn",
                                           "{command} was stopped before it drew: its client left, or the core is "
                                           "stopping.",
                                           "Nothing was changed. Send it again from a connection that waits for the "
                                           "answer."};
constexpr Refusal copy_not_started{ErrorCode::kernel_op_failed, "copy_work.not_started",
                                   "{command} was not run: the system would not start a copy of the core to work in.",
                                   "Close programs or documents you no longer need, then send it again."};

// A copy's outcome as bytes: a line of its members (a kernel operation it stopped among them), then
// the texts of the members already written and the bytes, each as long as the line says.
std::string copied_text(const CopiedOutcome& copied, const std::optional<kernel::StoppedOperation>& stopped) {
  const Outcome& outcome = copied.outcome;
  json written = json::array();
  for (const auto& [name, text] : outcome.writtenResult) written.push_back({name, text.size()});
  json events = json::array();
  for (const Event& event : outcome.events) events.push_back({{"type", event.type}, {"payload", event.payload}});
  json line = {{"ok", outcome.ok},
                     {"result", outcome.result},
                     {"written", std::move(written)},
                     {"error", outcome.ok ? json(nullptr) : outcome.error.to_json()},
                     {"events", std::move(events)},
                     {"warnings", outcome.logWarnings},
                     {"note", copied.note},
                     {"bytes", copied.bytes.size()}};
  if (stopped) {
    line["stopped"] = {{"operation", stopped->operation},
                       {"cause", static_cast<int>(stopped->cause)},
                       {"limit", stopped->limit.count()},
                       {"ran", stopped->ran.count()}};
  }
  std::string text = dump_json(line);
  text += '\n';
  for (const auto& [name, member] : outcome.writtenResult) text += member;
  text += copied.bytes;
  return text;
}

// The error as its reply wrote it.
Error error_of_reply(const json& reply) {
  Error error;
  if (const std::optional<ErrorCode> code = error_code_named(reply.value("code", std::string()))) error.code = *code;
  error.message = reply.value("message", std::string());
  error.hint = reply.value("hint", std::string());
  if (const auto entities = reply.find("entities"); entities != reply.end() && entities->is_array()) {
    for (const json& entity : *entities) {
      if (entity.is_string()) error.entities.push_back(entity.get<std::string>());
    }
  }
  if (const auto details = reply.find("details"); details != reply.end()) error.details = *details;
  if (const auto id = reply.find("messageId"); id != reply.end() && id->is_string()) {
    error.messageMark = TemplateMark{id->get<std::string>(), error.message};
  }
  if (const auto id = reply.find("hintId"); id != reply.end() && id->is_string()) {
    error.hintMark = TemplateMark{id->get<std::string>(), error.hint};
  }
  if (const auto args = reply.find("messageArgs"); args != reply.end()) error.messageArgs = *args;
  return error;
}

// The outcome copied_text wrote, and the operation it says was stopped; none for text it could not
// have written.
std::optional<CopiedOutcome> copied_of_text(std::string_view text, std::optional<kernel::StoppedOperation>& stopped) {
  const std::size_t line_end = text.find('\n');
  if (line_end == std::string_view::npos) return std::nullopt;
  const std::optional<json> line = parse_json_capped(text.substr(0, line_end));
  if (!line || !line->is_object()) return std::nullopt;
  std::size_t at = line_end + 1;
  const auto take = [&](const json& length) -> std::optional<std::string> {
    if (!length.is_number_unsigned() || length.get<std::uint64_t>() > text.size() - at) return std::nullopt;
    std::string taken(text.substr(at, length.get<std::size_t>()));
    at += taken.size();
    return taken;
  };
  CopiedOutcome copied;
  Outcome& outcome = copied.outcome;
  outcome.ok = line->value("ok", false);
  outcome.result = line->value("result", json::object());
  for (const json& member : line->value("written", json::array())) {
    if (!member.is_array() || member.size() != 2 || !member[0].is_string()) return std::nullopt;
    std::optional<std::string> member_text = take(member[1]);
    if (!member_text) return std::nullopt;
    outcome.writtenResult[member[0].get<std::string>()] = std::move(*member_text);
  }
  if (!outcome.ok) outcome.error = error_of_reply(line->value("error", json::object()));
  for (const json& event : line->value("events", json::array())) {
    outcome.events.push_back(Event{event.value("type", std::string()), event.value("payload", json())});
  }
  for (const json& warning : line->value("warnings", json::array())) {
    if (warning.is_string()) outcome.logWarnings.push_back(warning.get<std::string>());
  }
  copied.note = line->value("note", json());
  if (const auto stop = line->find("stopped"); stop != line->end() && stop->is_object()) {
    const int cause = stop->value("cause", 0);
    if (cause < 0 || cause > static_cast<int>(kernel::StoppedOperation::Cause::core_stopping)) return std::nullopt;
    stopped = kernel::StoppedOperation{stop->value("operation", std::string()),
                                       static_cast<kernel::StoppedOperation::Cause>(cause),
                                       std::chrono::milliseconds(stop->value("limit", std::int64_t{0})),
                                       std::chrono::milliseconds(stop->value("ran", std::int64_t{0}))};
  }
  std::optional<std::string> bytes = take(line->value("bytes", json()));
  if (!bytes || at != text.size()) return std::nullopt;
  copied.bytes = std::move(*bytes);
  return copied;
}

// Below these the work takes a few milliseconds, less than the copy or the hand-over beside the
// command thread: a box's wall thickness, a small part's STL.
constexpr std::uint64_t faces_worth_apart = 64;
constexpr std::uint64_t triangles_worth_apart = 20000;

bool document_is_large(const doc::Document& document) {
  std::uint64_t faces = 0;
  std::uint64_t triangles = 0;
  for (const doc::Body& body : document.bodies()) {
    if (const kernel::Solid* solid = body.find_brep_solid()) faces += solid->shape.face_count();
    if (const mesh::Triangles* mesh = body.mesh_triangles()) triangles += mesh->triangles.size() / 3;
  }
  return faces >= faces_worth_apart || triangles >= triangles_worth_apart;
}

// Hidden-line removal tests each edge against each face it may pass behind. Below a large
// document's faces, with at most three edges a face and every face on a plane, cylinder, cone,
// sphere or torus (whose crossings with an edge are found in closed form, never by a search over a
// spline's patches), that is some thousands of closed-form tests: milliseconds, well inside the
// seconds a stop waits for a road's worker before the core leaves anyway. So the caller's road
// draws it, where its client leaving and the stop end the command at its next step. Past any of
// these the drawing may run for minutes, which no stop can break off inside the process.
constexpr std::uint64_t edges_per_face_on_the_road = 3;

bool hidden_lines_within_a_stop(const doc::Document& document) {
  std::uint64_t faces = 0;
  std::uint64_t edges = 0;
  for (const doc::Body& body : document.bodies()) {
    const kernel::Solid* solid = body.find_brep_solid();
    if (!solid) continue;
    faces += solid->shape.face_count();
    edges += solid->shape.edge_count();
    if (faces >= faces_worth_apart || edges >= faces_worth_apart * edges_per_face_on_the_road) return false;
  }
  if (document_is_large(document)) return false;
  for (const doc::Body& body : document.bodies()) {
    const kernel::Solid* solid = body.find_brep_solid();
    if (!solid) continue;
    for (const kernel::FaceKind& face : kernel::face_kinds(solid->shape)) {
      if (face.kind != "plane" && face.kind != "cylinder" && face.kind != "cone" && face.kind != "sphere" &&
          face.kind != "torus") {
        return false;
      }
    }
  }
  return true;
}

// Only tests set it: the road's drawing of a view waits for this file before its work, so a test
// sees for certain what becomes of such a view at work. `<file>.waiting` stands while it waits.
constexpr const char* road_release_variable = "KELVO_TEST_ROAD_RELEASE";

// Ends early, its stop kept as the drawing's, once the command is to stop: that is what a client
// leaving or the core stopping does to a view drawn on its road.
void wait_for_road_release() {
  const char* release = std::getenv(road_release_variable);
  if (release == nullptr) return;
  const std::filesystem::path waiting = std::string(release) + ".waiting";
  std::ofstream(waiting).close();
  while (!std::filesystem::exists(release) && !kernel::budget_spent("the view's drawing")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::error_code ignored;
  std::filesystem::remove(waiting, ignored);
}

// Only tests set it: a copy of the core waits for this file before its work, so a test sees for
// certain what becomes of a copy at work (its client leaving, the core stopping), whatever the
// machine's speed.
constexpr const char* copy_release_variable = "KELVO_TEST_COPY_RELEASE";

void wait_for_copy_release() {
  const char* release = std::getenv(copy_release_variable);
  if (release == nullptr) return;
  while (!std::filesystem::exists(release)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// What the work of a command in a copy of the core is called when its kernel time runs out there.
constexpr std::string_view copy_operation = "its copy of the core";

// Forks of one command's copy: a copy that stalls on a lock held at its fork is forked again,
// when that lock is most likely free.
constexpr int most_forks = 3;

// What a command whose work runs in a copy carries from one fork to the next.
struct CopyChain {
  Context context;
  CopyWork work;
  process::CopyBounds bounds;
  CopyRest rest;
  int forks = 0;
};

Outcome start_copy(const std::shared_ptr<CopyChain>& chain);

// On the command thread, with a slot held: forks the copy, which the slot is held for until it is
// reaped.
Outcome fork_copy(const std::shared_ptr<CopyChain>& chain, std::shared_ptr<PendingWork::CopySlot> slot) {
  ++chain->forks;
  // The copy has what is left of its command's kernel time as its own processor time, and is
  // ended by the system once it has used it, in whole seconds as the system counts them: its work
  // (hidden lines, say) is none a stop can end inside it. Its wall time stays its own bound, for a
  // copy that waits without working.
  process::CopyBounds bounds = chain->bounds;
  const std::shared_ptr<kernel::CommandBudget> time = chain->context.kernel_time;
  const auto left = time ? std::chrono::ceil<std::chrono::seconds>(time->left()) : bounds.processor;
  const bool timed_by_command = left < bounds.processor;
  if (timed_by_command) bounds.processor = left;
  // In the copy the work runs its handlers to the end: none of them is answered later.
  auto copy = std::make_shared<process::AnsweringCopy>(
      [&chain] {
        Context in_copy = chain->context;
        in_copy.finish = nullptr;
        in_copy.complete = nullptr;
        wait_for_copy_release();
        return chain->work(in_copy);
      },
      bounds);
  Outcome outcome = answer_later(
      chain->context, PendingWork::Kind::wait,
      [chain, copy, slot = std::move(slot), time, timed_by_command, given = bounds.processor]() mutable -> LaterAnswer {
        auto answer = std::make_shared<process::CopyAnswer>(copy->collect());
        slot.reset();
        if (time) {
          // The copy's processor time is the command's kernel time; ended at its bound, it refuses
          // the command as an operation stopped there would. A copy the system ended has used its
          // bound as the system counts, which the usage it reports can fall short of on a busy
          // machine.
          auto used = std::chrono::milliseconds(std::llround(answer->processor_seconds * 1000.0));
          const bool ended_at_bound = answer->end == process::CopyRunEnd::processor_exhausted;
          if (ended_at_bound) used = std::max<std::chrono::milliseconds>(used, given);
          time->add_spent(used);
          if (timed_by_command && ended_at_bound) {
            time->note_stop({std::string(copy_operation), kernel::StoppedOperation::Cause::time_limit, time->limit(),
                             time->spent()});
          }
        }
        return [chain, answer] {
          if (answer->end == process::CopyRunEnd::stalled && chain->forks < most_forks) return start_copy(chain);
          return chain->rest(chain->context, std::move(*answer));
        };
      },
      [copy] { copy->stop(); });
  if (outcome.deferred) outcome.awaiting = "a copy of the core";
  return outcome;
}

// On the command thread: forks at once when a slot is free, else waits for one in order.
Outcome start_copy(const std::shared_ptr<CopyChain>& chain) {
  PendingWork& pending = chain->context.session->work().pending_work;
  if (std::shared_ptr<PendingWork::CopySlot> slot = pending.try_copy_slot()) return fork_copy(chain, std::move(slot));
  auto stop = std::make_shared<std::stop_source>();
  Outcome outcome = answer_later(
      chain->context, PendingWork::Kind::wait,
      [chain, stop, wait = pending.copy_slot_wait()]() -> LaterAnswer {
        std::shared_ptr<PendingWork::CopySlot> slot = wait(stop->get_token());
        return [chain, slot] {
          if (!slot) {
            const std::string command = chain->context.running_command_name();
            return Outcome::failure(shut_down_before_answered, {{"command", command}});
          }
          return fork_copy(chain, slot);
        };
      },
      [stop] { stop->request_stop(); });
  if (outcome.deferred) outcome.awaiting = "a copy of the core to work in";
  return outcome;
}

}  // namespace pending_work_detail

// Shared with the threads; each is joined before the PendingWork ends.
struct PendingWork::State {
  struct Entry {
    std::uint64_t number = 0;
    std::string client;
    Cancel cancel;
    Abandon abandon;
    // Its client has gone: its finding is dropped and it counts against no one.
    bool abandoned = false;
    // Abandoned with an abandon step, which ends it within moments: it holds no slot of the core's.
    bool cut_short = false;
    // Moved out on the command thread before the entry can go on a worker's (abandoned, cleared).
    DocumentHold hold;
    bool in_order = false;
  };
  struct Queued {
    Entry entry;
    Work work;
  };
  struct Done {
    std::uint64_t number = 0;
    std::string client;
    Finish finish;
    DocumentHold hold;
    bool in_order = false;
  };

  mutable std::mutex mutex;
  std::condition_variable work_ready;
  std::condition_variable road_ready;
  mutable std::condition_variable done_ready;
  std::deque<Queued> queued;  // processor work waiting for a worker
  std::deque<Queued> roads;   // road work, each about to be taken by a worker of its own
  std::vector<Entry> running;
  std::deque<Done> done;
  std::function<void()> wake;
  // Called by a worker without the lock once it has handed a finding over; under `hooks_mutex`,
  // shared, so that once it is cleared (exclusive) no worker is still inside the old one.
  std::function<bool()> finish_here;
  std::shared_mutex hooks_mutex;
  std::size_t threads = 0;          // every thread whose work has not ended, the waits' and the processor workers'
  // Every thread started and not yet joined, and the ids of those whose work has ended, for the
  // owner to join (at its next start, at join, at its end).
  std::vector<std::thread> started;
  std::vector<std::thread::id> ended;
  std::size_t processor_threads = 0;
  std::size_t idle = 0;             // processor workers waiting for work
  std::size_t idle_roads = 0;       // road workers waiting for work
  // Road workers that may wait idle: one for each open document, so that those a crowd of
  // documents took end as the documents close.
  std::size_t idle_roads_kept = 1;
  std::uint64_t next_number = 0;
  bool stopping = false;
  // Copies of the core computing now, and the tickets of those waiting for a slot, in order.
  std::size_t copies = 0;
  std::deque<std::uint64_t> copy_waiters;
  std::uint64_t next_copy_waiter = 0;
  std::condition_variable_any copy_freed;

  std::size_t pending() const { return queued.size() + roads.size() + running.size() + done.size(); }
  std::size_t holding() const {
    return queued.size() + roads.size() + done.size() +
           static_cast<std::size_t>(std::count_if(running.begin(), running.end(), [](const Entry& e) { return !e.cut_short; }));
  }

  std::size_t pending_for(std::string_view client) const {
    const auto count = [&](const auto& list, auto of) {
      return static_cast<std::size_t>(std::count_if(list.begin(), list.end(), [&](const auto& item) { return of(item); }));
    };
    return count(queued, [&](const Queued& q) { return q.entry.client == client; }) +
           count(roads, [&](const Queued& q) { return q.entry.client == client; }) +
           count(running, [&](const Entry& e) { return !e.abandoned && e.client == client; }) +
           count(done, [&](const Done& d) { return d.client == client; });
  }

  // With the lock held, once a job's work has returned: its finding goes to the command thread,
  // unless shutdown answered it or its client left meanwhile. True when it went: the finishing
  // thread is to be told (tell_found), without the lock.
  bool found(std::uint64_t number, Finish finish, std::vector<Finish>& dropped) {
    const auto it = std::find_if(running.begin(), running.end(), [&](const Entry& e) { return e.number == number; });
    if (it == running.end()) {
      dropped.push_back(std::move(finish));
      return false;
    }
    const bool abandoned = it->abandoned;
    const bool in_order = it->in_order;
    std::string client = std::move(it->client);
    DocumentHold hold = std::move(it->hold);
    running.erase(it);
    if (abandoned) {
      dropped.push_back(std::move(finish));
      return false;
    }
    done.push_back(Done{number, std::move(client), std::move(finish), std::move(hold), in_order});
    done_ready.notify_all();
    return true;
  }

  // Without the lock, on the worker that handed a finding over: while the command thread waits
  // with nothing to run, this worker finishes it itself, as a connection's thread runs a frame
  // then, which saves the command thread's wake-up in every change's round trip; otherwise the
  // command thread is woken to finish it.
  void tell_found() {
    std::shared_lock hooks(hooks_mutex);
    if (finish_here && finish_here()) return;
    if (wake) wake();
  }

  // With the lock held, as a thread's work ends: the thread is there to be joined.
  void thread_ended() {
    --threads;
    ended.push_back(std::this_thread::get_id());
    done_ready.notify_all();
  }

  // Joins the threads whose work has ended; none of them waits on anything any more.
  void join_ended() {
    std::vector<std::thread> joining;
    {
      std::lock_guard lock(mutex);
      for (const std::thread::id id : ended) {
        const auto it = std::find_if(started.begin(), started.end(), [&](const std::thread& t) { return t.get_id() == id; });
        if (it == started.end()) continue;
        joining.push_back(std::move(*it));
        started.erase(it);
      }
      ended.clear();
    }
    for (std::thread& thread : joining) thread.join();
  }

  // A wait, on a thread of its own from start to end.
  static void wait_alone(const std::shared_ptr<State>& state, std::uint64_t number, Work work) {
    // answer_later's work catches what it throws and answers with it.
    Finish finish = work();
    work = nullptr;
    std::vector<Finish> dropped;
    std::lock_guard lock(state->mutex);
    if (state->found(number, std::move(finish), dropped) && state->wake) state->wake();
    state->thread_ended();
    // What a dropped finding holds goes before the thread can be joined.
  }

  // Takes the jobs of one line (the processor's, the roads') as they come until the core stops,
  // and returns with the lock held; `idle` counts the line's workers waiting for one.
  // A worker more than `kept` say may wait idle returns too.
  static void serve_line(State& state, std::unique_lock<std::mutex>& lock, std::deque<Queued>& jobs,
                         std::condition_variable& ready, std::size_t& idle, const std::size_t* kept = nullptr) {
    while (true) {
      ++idle;
      ready.wait(lock, [&] { return state.stopping || !jobs.empty() || (kept && idle > *kept); });
      --idle;
      if (state.stopping || jobs.empty()) return;
      Queued job = std::move(jobs.front());
      jobs.pop_front();
      const std::uint64_t number = job.entry.number;
      state.running.push_back(std::move(job.entry));
      lock.unlock();
      Finish finish = job.work();
      job.work = nullptr;
      std::vector<Finish> dropped;
      lock.lock();
      const bool handed = state.found(number, std::move(finish), dropped);
      // Counted as waiting while it tells: should the finish start work on this line (the client's
      // next change), this worker takes it once back, rather than a thread started for it.
      if (handed) ++idle;
      // What a dropped finding holds goes without the lock.
      lock.unlock();
      dropped.clear();
      if (handed) state.tell_found();
      lock.lock();
      if (handed) --idle;
    }
  }

  static void serve_processor(const std::shared_ptr<State>& state) {
    platform::reserve_thread_heap();
    std::unique_lock lock(state->mutex);
    serve_line(*state, lock, state->queued, state->work_ready, state->idle);
    --state->processor_threads;
    state->thread_ended();
  }

  // A road's worker: takes the next road's work at once, and waits for another once it is done,
  // unless as many wait already as documents are open.
  static void serve_road(const std::shared_ptr<State>& state) {
    platform::reserve_thread_heap();
    std::unique_lock lock(state->mutex);
    serve_line(*state, lock, state->roads, state->road_ready, state->idle_roads, &state->idle_roads_kept);
    state->thread_ended();
  }
};

class PendingWork::CopySlot {
public:
  explicit CopySlot(std::shared_ptr<State> state) : state_(std::move(state)) {}
  CopySlot(const CopySlot&) = delete;
  CopySlot& operator=(const CopySlot&) = delete;
  ~CopySlot() {
    {
      std::lock_guard lock(state_->mutex);
      --state_->copies;
    }
    state_->copy_freed.notify_all();
  }

private:
  std::shared_ptr<State> state_;
};

PendingWork::PendingWork() : state_(std::make_shared<State>()) {}

PendingWork::~PendingWork() {
  // A session run without a bus (no shutdown) still ends its holds here, while it lasts, and asks
  // its running work to stop.
  std::vector<DocumentHold> let_go;
  std::vector<Abandon> abandons;
  // The hooks' lock before the state's, as a worker telling of a finding takes them.
  std::unique_lock hooks(state_->hooks_mutex);
  std::unique_lock lock(state_->mutex);
  for (std::deque<State::Queued>* waiting : {&state_->queued, &state_->roads}) {
    for (State::Queued& job : *waiting) let_go.push_back(std::move(job.entry.hold));
    waiting->clear();
  }
  for (State::Entry& entry : state_->running) {
    let_go.push_back(std::move(entry.hold));
    if (entry.abandon) abandons.push_back(std::move(entry.abandon));
  }
  for (State::Done& entry : state_->done) let_go.push_back(std::move(entry.hold));
  state_->stopping = true;
  state_->wake = nullptr;
  state_->finish_here = nullptr;
  hooks.unlock();
  state_->work_ready.notify_all();
  state_->road_ready.notify_all();
  state_->copy_freed.notify_all();
  lock.unlock();
  let_go.clear();
  for (Abandon& abandon : abandons) abandon();
  // What the threads run may use what the PendingWork's owner holds (the commands, the session's
  // settings): each is joined before anything of that can go.
  lock.lock();
  state_->done_ready.wait(lock, [&] { return state_->threads == 0; });
  lock.unlock();
  state_->join_ended();
}

void PendingWork::set_wake(std::function<void()> wake) {
  std::unique_lock hooks(state_->hooks_mutex);
  std::lock_guard lock(state_->mutex);
  state_->wake = std::move(wake);
}

void PendingWork::set_finish_here(std::function<bool()> finish_here) {
  std::unique_lock hooks(state_->hooks_mutex);
  state_->finish_here = std::move(finish_here);
}

bool PendingWork::on_finishing_thread() const {
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->wake) return true;
  }
  return command_thread_role() == CommandThreadRole::command_thread;
}

PendingWork::Started PendingWork::start(Job job, std::string* id) {
  state_->join_ended();
  // Made before the lock: it is the work's own code, however little it does.
  Finish back = job.kind == Kind::back ? job.work() : Finish();
  std::lock_guard lock(state_->mutex);
  if (state_->stopping) return Started::stopped;
  if (state_->holding() >= max_pending || state_->pending() >= max_running) return Started::core_full;
  if (!job.client.empty() && state_->pending_for(job.client) >= max_per_client) return Started::client_full;
  const std::uint64_t number = ++state_->next_number;
  State::Entry entry{number, std::move(job.client), std::move(job.cancel), std::move(job.abandon), false, false,
                     std::move(job.hold), job.in_order};
  if (job.kind == Kind::back) {
    state_->done.push_back(
        State::Done{number, std::move(entry.client), std::move(back), std::move(entry.hold), entry.in_order});
    state_->done_ready.notify_all();
    if (state_->wake) state_->wake();
  } else if (job.kind == Kind::wait) {
    state_->running.push_back(std::move(entry));
    try {
      state_->started.emplace_back(State::wait_alone, state_, number, std::move(job.work));
    } catch (const std::system_error&) {
      // The system has no thread to give: refused as a full core is, with nothing left behind.
      state_->running.pop_back();
      return Started::core_full;
    }
    ++state_->threads;
  } else {
    // A worker may read the model's shapes (a road's copy of a document, a replay or a drawing
    // shares them): from now until its work ends, no thread writes meshes onto a shape.
    auto reader = std::make_shared<kernel::SharedShapesReader>();
    Work work = [work = std::move(job.work), reader = std::move(reader)]() mutable {
      Finish finish = work();
      reader.reset();
      return finish;
    };
    if (job.kind == Kind::road) {
      state_->roads.push_back(State::Queued{std::move(entry), std::move(work)});
      if (state_->idle_roads < state_->roads.size()) {
        try {
          state_->started.emplace_back(State::serve_road, state_);
          ++state_->threads;
        } catch (const std::system_error&) {
          // The system has no thread to give: refused as a full core is, with nothing left behind.
          state_->roads.pop_back();
          return Started::core_full;
        }
      }
      state_->road_ready.notify_one();
    } else {
      state_->queued.push_back(State::Queued{std::move(entry), std::move(work)});
      if (state_->idle < state_->queued.size() && state_->processor_threads < processor_workers) {
        try {
          state_->started.emplace_back(State::serve_processor, state_);
          ++state_->processor_threads;
          ++state_->threads;
        } catch (const std::system_error&) {
          // The workers there are take it in turn; with none at all nothing would.
          if (state_->processor_threads == 0) {
            state_->queued.pop_back();
            return Started::core_full;
          }
        }
      }
      state_->work_ready.notify_one();
    }
  }
  if (id) *id = "wk:" + std::to_string(number);
  return Started::started;
}

std::size_t PendingWork::finish_done(const StillHere& still_here) {
  std::deque<State::Done> done;
  {
    std::lock_guard lock(state_->mutex);
    done.swap(state_->done);
  }
  if (still_here) {
    std::deque<State::Done> gone;
    for (auto it = done.begin(); it != done.end();) {
      if (it->client.empty() || still_here(it->client)) {
        ++it;
        continue;
      }
      gone.push_back(std::move(*it));
      it = done.erase(it);
    }
    if (!gone.empty()) {
      std::lock_guard lock(state_->mutex);
      for (State::Done& entry : state_->done) gone.push_back(std::move(entry));
      state_->done.swap(gone);
    }
  }
  for (State::Done& entry : done) {
    // The document is free again when the rest runs, as it would be for a command answered at once;
    // a rest that goes on beside takes a hold of its own.
    entry.hold.release();
    if (entry.finish) entry.finish();
  }
  return done.size();
}

bool PendingWork::has_done() const {
  std::lock_guard lock(state_->mutex);
  return !state_->done.empty();
}

bool PendingWork::wait_done(int timeout_ms) const {
  std::unique_lock lock(state_->mutex);
  return state_->done_ready.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                     [&] { return !state_->done.empty(); });
}

void PendingWork::client_left(std::string_view client) {
  std::vector<State::Queued> never_run;
  std::vector<State::Done> never_finished;
  std::vector<Cancel> never_cancelled;
  std::vector<Abandon> abandons;
  std::vector<DocumentHold> let_go;
  {
    std::lock_guard lock(state_->mutex);
    for (std::deque<State::Queued>* waiting : {&state_->queued, &state_->roads}) {
      for (auto it = waiting->begin(); it != waiting->end();) {
        if (it->entry.client != client) {
          ++it;
          continue;
        }
        if (it->entry.abandon) abandons.push_back(std::move(it->entry.abandon));
        never_run.push_back(std::move(*it));
        it = waiting->erase(it);
      }
    }
    for (State::Entry& entry : state_->running) {
      if (entry.client != client || entry.abandoned) continue;
      entry.abandoned = true;
      entry.cut_short = static_cast<bool>(entry.abandon);
      never_cancelled.push_back(std::move(entry.cancel));
      let_go.push_back(std::move(entry.hold));
      if (entry.abandon) abandons.push_back(std::move(entry.abandon));
    }
    for (auto it = state_->done.begin(); it != state_->done.end();) {
      if (it->client != client) {
        ++it;
        continue;
      }
      never_finished.push_back(std::move(*it));
      it = state_->done.erase(it);
    }
  }
  for (Abandon& abandon : abandons) abandon();
}

void PendingWork::shut_down() {
  std::vector<Cancel> cancels;
  std::vector<Abandon> abandons;
  std::vector<DocumentHold> let_go;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    for (std::deque<State::Queued>* waiting : {&state_->queued, &state_->roads}) {
      for (State::Queued& job : *waiting) {
        cancels.push_back(std::move(job.entry.cancel));
        if (job.entry.abandon) abandons.push_back(std::move(job.entry.abandon));
        let_go.push_back(std::move(job.entry.hold));
      }
    }
    for (State::Entry& entry : state_->running) {
      if (!entry.abandoned) cancels.push_back(std::move(entry.cancel));
      if (entry.abandon) abandons.push_back(std::move(entry.abandon));
      let_go.push_back(std::move(entry.hold));
    }
    state_->queued.clear();
    state_->roads.clear();
    state_->running.clear();
    // Done but not finished: its answer is on the command thread already, so it goes out.
  }
  finish_done();
  // Before the cancels' answers: a command answered cancelled leaves its document free.
  let_go.clear();
  for (Cancel& cancel : cancels) {
    if (cancel) cancel();
  }
  for (Abandon& abandon : abandons) abandon();
  std::lock_guard lock(state_->mutex);
  state_->work_ready.notify_all();
  state_->road_ready.notify_all();
  state_->copy_freed.notify_all();
}

void PendingWork::keep_idle_roads(std::size_t documents) {
  state_->join_ended();
  std::lock_guard lock(state_->mutex);
  const bool fewer = documents < state_->idle_roads_kept;
  state_->idle_roads_kept = documents;
  if (fewer) state_->road_ready.notify_all();
}

bool PendingWork::join(std::chrono::milliseconds within) {
  bool all = false;
  {
    std::unique_lock lock(state_->mutex);
    all = state_->done_ready.wait_for(lock, within, [&] { return state_->threads == 0; });
  }
  state_->join_ended();
  return all;
}

std::shared_ptr<PendingWork::CopySlot> PendingWork::try_copy_slot() {
  std::lock_guard lock(state_->mutex);
  if (state_->stopping || state_->copies >= copies_at_once || !state_->copy_waiters.empty()) return nullptr;
  ++state_->copies;
  return std::make_shared<CopySlot>(state_);
}

std::size_t PendingWork::copies_waiting() const {
  std::lock_guard lock(state_->mutex);
  return state_->copy_waiters.size();
}

PendingWork::CopySlotWait PendingWork::copy_slot_wait() {
  return [state = state_](std::stop_token stop) -> std::shared_ptr<CopySlot> {
    std::shared_ptr<CopySlot> slot;
    {
      std::unique_lock lock(state->mutex);
      const std::uint64_t ticket = ++state->next_copy_waiter;
      state->copy_waiters.push_back(ticket);
      const bool free = state->copy_freed.wait(lock, stop, [&] {
        return state->stopping || (state->copy_waiters.front() == ticket && state->copies < copies_at_once);
      });
      state->copy_waiters.erase(std::find(state->copy_waiters.begin(), state->copy_waiters.end(), ticket));
      if (free && !state->stopping) {
        ++state->copies;
        slot = std::make_shared<CopySlot>(state);
      }
    }
    // The next in line may be at the front now, and a slot may still be free for it.
    state->copy_freed.notify_all();
    return slot;
  };
}

std::size_t PendingWork::pending_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->holding();
}

std::size_t PendingWork::pending_for(std::string_view client) const {
  std::lock_guard lock(state_->mutex);
  return state_->pending_for(client);
}

bool PendingWork::in_order_for(std::string_view client) const {
  std::lock_guard lock(state_->mutex);
  const auto ordered = [&](const State::Entry& entry) { return entry.in_order && entry.client == client; };
  for (const std::deque<State::Queued>* waiting : {&state_->queued, &state_->roads}) {
    if (std::any_of(waiting->begin(), waiting->end(), [&](const State::Queued& job) { return ordered(job.entry); })) {
      return true;
    }
  }
  return std::any_of(state_->running.begin(), state_->running.end(),
                     [&](const State::Entry& entry) { return !entry.abandoned && ordered(entry); }) ||
         std::any_of(state_->done.begin(), state_->done.end(),
                     [&](const State::Done& done) { return done.in_order && done.client == client; });
}

Outcome answer_later(Context& context, PendingWork::Kind kind, LaterWork work, PendingWork::Abandon abandon,
                     DocumentHold hold) {
  using namespace pending_work_detail;
  if (context.road && abandon) {
    // On a road the work runs on the road's own worker, ended as the road is.
    const std::stop_callback ended(context.road->stop, std::move(abandon));
    return work()();
  }
  if (!context.finish || !context.session) return work()();
  const std::string command = context.command ? context.command->name : std::string();
  auto finish = std::make_shared<std::function<void(const LaterAnswer&)>>(context.finish);
  PendingWork::Job job;
  job.kind = kind;
  if (context.connection) job.client = context.connection->client_id();
  job.work = [work = std::move(work), finish, command]() -> PendingWork::Finish {
    LaterAnswer answer;
    try {
      answer = work();
    } catch (const std::bad_alloc&) {
      answer = [command] { return Outcome::failure(thrown_on_worker(command, "out of memory", true)); };
    } catch (const std::exception& failure) {
      answer = [command, text = std::string(failure.what())] {
        return Outcome::failure(thrown_on_worker(command, text, false));
      };
    } catch (...) {
      answer = [command] { return Outcome::failure(thrown_on_worker(command, "an unknown exception", false)); };
    }
    return [answer = std::move(answer), finish] { (*finish)(answer); };
  };
  job.cancel = [finish, command] {
    (*finish)([command] { return Outcome::failure(shut_down_before_answered, {{"command", command}}); });
  };
  job.abandon = std::move(abandon);
  job.hold = std::move(hold);
  job.in_order = context.command && !stays_on_command_thread(context.command->road);
  const std::string client = job.client;
  std::string id;
  switch (context.session->work().pending_work.start(std::move(job), &id)) {
    case PendingWork::Started::started: break;
    case PendingWork::Started::client_full:
      return Outcome::failure(too_much_pending_for_client, {{"count", context.session->work().pending_work.pending_for(client)}});
    case PendingWork::Started::core_full:
    case PendingWork::Started::stopped:
      return Outcome::failure(too_much_pending, {{"count", context.session->work().pending_work.pending_count()}});
  }
  Outcome outcome;
  outcome.deferred = true;
  outcome.deferredAs = std::move(id);
  outcome.awaiting = "its work";
  return outcome;
}

Outcome answer_on_command_thread(Context& context, LaterAnswer rest, DocumentHold hold) {
  if (!context.finish || !context.session || context.session->work().pending_work.on_finishing_thread()) return rest();
  Outcome outcome = answer_later(
      context, PendingWork::Kind::back, [rest = std::move(rest)]() -> LaterAnswer { return rest; }, {},
      std::move(hold));
  if (outcome.deferred) outcome.awaiting = "the command thread";
  return outcome;
}

Outcome compute_beside(Context& context, BesideWork work) {
  using namespace pending_work_detail;
  if (context.road) return work(context.road->stop)(context);
  if (!context.finish || !context.session) return work(std::stop_token())(context);
  OutsideRead read;
  read.client = context.caller_id();
  if (const std::string* document = context.document_slot().document_id()) read.document = *document;
  read.command = context.running_command_name();
  read.computing = true;
  read.changes = !context.command || !context.command->readOnly || is_journaled_command(*context.command);
  if (context.command && context.command->builds_document) {
    // It changes only the document it makes, which no one else has yet; of the caller's it reads
    // at most the copy taken as it stood (a copy's original, which the rest checks again).
    read.changes = false;
    if (context.command->road == Road::own) read.document.clear();
  }
  auto taking = std::make_shared<TakenFile>();
  read.taking = taking;
  DocumentHold hold(*context.session, std::move(read));
  auto stop = std::make_shared<std::stop_source>();
  auto kept = std::make_shared<Context>(context);
  return answer_later(
      context, PendingWork::Kind::road,
      [work = std::move(work), stop, kept, taking]() -> LaterAnswer {
        wait_for_test_release(stop->get_token(), kept->caller_id());
        BesideRest rest;
        {
          const TakingInFileScope naming(taking);
          // The command's kernel time goes on here, and ends with its stop as on the command thread.
          const kernel::OperationBudgetScope budget(
              {.time = kept->kernel_time, .client_left = stop->get_token(), .core_stopping = &console::stop_requested});
          rest = work(stop->get_token());
        }
        return [rest = std::move(rest), kept] { return rest(*kept); };
      },
      [stop] { stop->request_stop(); }, std::move(hold));
}

Outcome again_on_command_thread(Context& context) {
  context.road->again = true;
  Outcome outcome;
  outcome.deferred = true;
  outcome.awaiting = "the command thread";
  return outcome;
}

Outcome answer_from_copy(Context& context, CopyWork work, process::CopyBounds bounds, CopyRest rest) {
  using namespace pending_work_detail;
  // Forked from the command thread alone: a fork of a worker's process would hold locks other
  // threads took.
  if (context.road) return again_on_command_thread(context);
  if (!context.finish || !context.session) {
    process::CopyAnswer answer;
    answer.bytes = work(context);
    answer.end = process::CopyRunEnd::finished;
    return rest(context, std::move(answer));
  }
  auto chain = std::make_shared<CopyChain>(CopyChain{context, std::move(work), bounds, std::move(rest), 0});
  // A handler run on a lent thread (see ClientRoster) forks nothing there: the copy is begun on the
  // command thread.
  return answer_on_command_thread(context, [chain] { return start_copy(chain); });
}

Outcome outcome_from_copy(Context& context, OutcomeWork work, OutcomeRest rest) {
  using namespace pending_work_detail;
  const process::CopyBounds bounds = long_copy_bounds(std::chrono::minutes(30));
  if (context.road) return again_on_command_thread(context);
  if (!context.finish || !context.session) {
    CopiedOutcome copied = work(context);
    return rest ? rest(context, std::move(copied)) : std::move(copied.outcome);
  }
  return answer_from_copy(
      context,
      [work = std::move(work)](const Context& context) {
        Context here = context;
        CopiedOutcome copied = work(here);
        // A kernel operation the copy stopped (its command's time ran out there) goes back with it.
        const std::shared_ptr<kernel::CommandBudget> time = kernel::current_budget();
        return copied_text(copied, time ? time->stopped() : std::nullopt);
      },
      bounds,
      [rest = std::move(rest), bounds](Context& context, process::CopyAnswer answer) {
        const std::string command = context.running_command_name();
        if (answer.end != process::CopyRunEnd::finished) return Outcome::failure(copy_unfinished(command, answer, bounds));
        std::optional<kernel::StoppedOperation> stopped;
        std::optional<CopiedOutcome> copied = copied_of_text(answer.bytes, stopped);
        if (!copied) {
          answer.end = process::CopyRunEnd::faulted;
          return Outcome::failure(copy_unfinished(command, answer, bounds));
        }
        // Refused for it here, as its finish ends: nothing it made is kept.
        if (stopped && context.kernel_time) context.kernel_time->note_stop(std::move(*stopped));
        // The registry words a refusal of an id of another kind once a handler has answered; this
        // one answered in the copy, after the registry saw it deferred.
        Outcome& outcome = copied->outcome;
        if (!outcome.ok) {
          if (std::optional<Error> clearer = rewrite_wrong_kind(outcome.error)) outcome.error = std::move(*clearer);
        }
        return rest ? rest(context, std::move(*copied)) : std::move(copied->outcome);
      });
}

bool worth_a_copy(const Context& context, CopyWhen when) {
  using namespace pending_work_detail;
  if (when == CopyWhen::always) return true;
  const std::optional<doc::Document>& document = context.document_slot().document;
  if (!document) return false;
  if (when == CopyWhen::large_document) return document_is_large(*document);
  if (when == CopyWhen::exact_bodies_past_a_stop && hidden_lines_within_a_stop(*document)) return false;
  return std::any_of(document->bodies().begin(), document->bodies().end(),
                     [](const doc::Body& body) { return body.find_brep_solid() != nullptr; });
}

std::function<Outcome(Context&)> handled_in_copy(std::function<Outcome(Context&)> handler, CopyWhen when) {
  auto shared = std::make_shared<const std::function<Outcome(Context&)>>(std::move(handler));
  return [shared, when](Context& context) {
    if (!worth_a_copy(context, when)) {
      if (when == CopyWhen::exact_bodies_past_a_stop && context.road) {
        pending_work_detail::wait_for_road_release();
        // The command is refused for the stop where its run ends, whatever it answers here.
        if (const std::shared_ptr<kernel::CommandBudget> time = kernel::current_budget(); time && time->stopped()) {
          return Outcome::failure(pending_work_detail::view_stopped_before_drawn,
                                  {{"command", context.running_command_name()}});
        }
      }
      return (*shared)(context);
    }
    return outcome_from_copy(context, [shared](Context& context) { return CopiedOutcome{(*shared)(context), {}, {}}; });
  };
}

process::CopyBounds long_copy_bounds(std::chrono::seconds processor) {
  process::CopyBounds bounds;
  bounds.processor = processor;
  bounds.wall = 4 * processor;
  bounds.stall = std::chrono::seconds(15);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  bounds.extra_address_space = std::max<std::uint64_t>(platform::physical_memory_bytes() / 2, std::uint64_t{1} << 30);
#endif
  return bounds;
}

Error copy_unfinished(std::string_view what, const process::CopyAnswer& answer, const process::CopyBounds& bounds) {
  using namespace pending_work_detail;
  const json named = {{"command", std::string(what)}};
  switch (answer.end) {
    case process::CopyRunEnd::processor_exhausted:
      return make_error(copy_out_of_time, {{"command", std::string(what)}, {"seconds", bounds.processor.count()}});
    case process::CopyRunEnd::faulted: return make_error(copy_faulted, named);
    case process::CopyRunEnd::not_run: return make_error(copy_not_started, named);
    case process::CopyRunEnd::finished:
    case process::CopyRunEnd::stopped:
    case process::CopyRunEnd::timed_out:
    case process::CopyRunEnd::stalled: break;
  }
  return make_error(copy_stood_still, named);
}

}  // namespace kelvo::bus
