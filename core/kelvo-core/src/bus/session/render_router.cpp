/*
 * Matches image requests with connected render providers and holds each caller's completion until
 * a reply, a timeout, a disconnect or shutdown settles it. A request picks the best scoring
 * provider, is stored as pending, and is then sent out as an event; the provider's reply is
 * matched back by request id. Callers can also wait for a headless provider to register. Nothing
 * here runs on a timer: deadlines take effect only when expire_requests is called with a time from
 * the same clock. Completions run after their entry has left the shared lists, because they may
 * call back into the router.
 */
#include "bus/session/render_router.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "base/build_info.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::bus {

namespace render_router_detail {

constexpr MessageTemplate start_provider_hint{"render_router.start_provider.hint",
                                              "Start the Kelvo app, or run kelvo-render, then request the screenshot "
                                              "again."};
constexpr MessageTemplate no_provider{"render_router.no_provider", "Nothing is connected that can produce an image."};
constexpr Refusal no_capable_provider{
    ErrorCode::no_render_provider, "render_router.no_capable_provider",
    "No connected render provider can serve a {capability} request.",
    "query.render_providers lists what each one can draw. A path-traced render needs a provider that declares the "
    "render capability."};
constexpr Refusal no_provider_for_document{
    ErrorCode::no_render_provider, "render_router.no_provider_for_document",
    "No connected render provider can draw {document}: every Kelvo window is showing another document.",
    "A window draws only the document it is showing. Switch its tab to {document}, or run kelvo-render, which draws "
    "whichever document it is asked for. query.render_providers lists every provider connected."};
constexpr Refusal unrequested_render{ErrorCode::not_a_render_provider, "render_router.unrequested_render",
                                     "This connection is answering a render it was never asked for.",
                                     "Call view.register_provider before view.provide_image."};
constexpr Refusal request_not_outstanding{
    ErrorCode::unknown_render_request, "render_router.request_not_outstanding",
    "Render request {request} is not outstanding for {provider}.",
    "Drop the image; the caller has been answered. Only reply to the request you were sent."};
constexpr Refusal failed_without_reason{ErrorCode::render_failed, "render_router.failed_without_reason",
                                        "{provider} reported a render failure without saying why.",
                                        "Check the provider log; a simpler view or display style usually still "
                                        "renders."};
// The select has branches for "next" and "busy"; any other case value, such as the "alone" that
// expire_requests passes, falls to the last branch.
constexpr Refusal timed_out{
    ErrorCode::render_timeout, "render_router.timed_out", "{provider} did not return an image within {ms} ms.",
    "{case, select, next {{provider} is passed over until it answers, so the next request goes to {nextName} "
    "({nextId}): retry. query.render_providers lists every provider connected.} busy {{provider} was still drawing "
    "{busyId}, {busyKind, select, render {a path-traced view.render} other {an earlier picture}} asked for before this "
    "one, and it draws one image at a time. Retry once that has finished or timed out; a view.render with fewer "
    "samples finishes sooner. query.render_providers lists every provider connected.} other {Retry; if it keeps "
    "happening, ask for a smaller width and height, or restart the provider. query.render_providers lists every "
    "provider connected.}}"};
// Has no hint of its own; provider_disconnected pairs it with start_provider_hint.
constexpr MessageTemplate provider_disconnected_message{
    "render_router.provider_disconnected", "The render provider disconnected while the image was being drawn."};
constexpr Refusal shut_down_before_drawn{ErrorCode::cancelled, "render_router.shut_down_before_drawn",
                                         "The core shut down before the image was drawn.",
                                         "Re-run the command once Kelvo is running again."};

// Monotonic, so changes to the wall clock do not move deadlines.
std::int64_t steady_now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Leaves ok at the type's default, as the failure path of provide_image also does.
RenderResult failed_result(Error error) {
  RenderResult result;
  result.error = std::move(error);
  return result;
}

// View and camera exclude each other: when a camera is set, view is sent as null, and otherwise
// camera is null. An empty document id also becomes null.
json requested_payload(const std::string& request_id, const std::string& provider_id, const RenderCallState& wanted) {
  return json{{"requestId", request_id},
              {"providerId", provider_id},
              {"view", wanted.camera ? json(nullptr) : json(wanted.view)},
              {"camera", wanted.camera ? *wanted.camera : json(nullptr)},
              {"width", wanted.width},
              {"height", wanted.height},
              {"style", wanted.style},
              {"explode", wanted.explode},
              {"section", wanted.section},
              {"trace", wanted.trace},
              {"documentId", wanted.document_id.empty() ? json(nullptr) : json(wanted.document_id)}};
}

}  // namespace render_router_detail

// Exact, case-sensitive match; any other text gives nullopt, leaving the refusal to the caller.
std::optional<ProviderKind> parse_provider_kind(std::string_view text) {
  if (text == "viewport") return ProviderKind::viewport;
  if (text == "headless") return ProviderKind::headless;
  return std::nullopt;
}

std::string_view provider_kind_name(ProviderKind kind) {
  return kind == ProviderKind::headless ? "headless" : "viewport";
}

bool has_capability(const ProviderInfo& info, std::string_view capability) {
  return std::find(info.capabilities.begin(), info.capabilities.end(), capability) != info.capabilities.end();
}

// Used when a provider registers with an empty list, so it then counts as able to serve
// screenshots and nothing else.
std::vector<std::string> default_capabilities() { return {std::string(screenshot_capability)}; }

// The since timestamp is left out, so it reaches neither the broadcast list nor the timeout
// details.
json provider_json(const ProviderInfo& info) {
  return json{{"providerId", info.provider_id},
              {"name", info.name},
              {"kind", provider_kind_name(info.kind)},
              {"capabilities", info.capabilities}};
}

RenderRouter::RenderRouter() : clock_(render_router_detail::steady_now_ns) {}

// One counter serves both prefixes, so numbers are not consecutive within a kind: if a
// registration takes rp:4, the next request is rq:5.
std::string RenderRouter::next_id(std::string_view prefix) { return std::string(prefix) + std::to_string(++next_number_); }

// Sends the whole list rather than a change, so a listener can replace what it holds. Call it
// after providers_ has been updated.
void RenderRouter::announce_providers() const {
  if (!hooks_.broadcast) return;
  hooks_.broadcast(Event{"render.provider_changed", {{"count", providers_.size()}, {"providers", providers_json()}}});
}

// Returns null if nobody qualifies. The pointer refers into providers_, so copy what you need
// before anything can add or remove a provider.
const RenderProvider* RenderRouter::choose_provider(std::string_view capability, std::string_view document_id) const {
  const RenderProvider* chosen = nullptr;
  // Starts below the lowest possible score of 0, so a passed-over headless provider is still
  // chosen when nothing better is connected.
  int best = -1;
  for (const RenderProvider& provider : providers_) {
    if (!has_capability(provider.info, capability)) continue;
    // A window draws the document it shows; a headless provider draws whichever it is asked for.
    if (!document_id.empty() && hooks_.document_of_client && provider.info.kind == ProviderKind::viewport) {
      // A window with no known document is skipped too. With an empty document id or no hook,
      // windows are not filtered by document at all.
      const std::optional<std::string> shown = hooks_.document_of_client(provider.client_id);
      if (!shown || *shown != document_id) continue;
    }
    // Being responsive outweighs being a window: fresh window 3, fresh headless 2, passed-over
    // window 1, passed-over headless 0. So a window that timed out loses to a fresh headless
    // provider.
    const int score = (provider.passed_over ? 0 : 2) + (provider.info.kind == ProviderKind::viewport ? 1 : 0);
    // Not below the best: equal scores go to the later entry.
    if (score >= best) {
      chosen = &provider;
      best = score;
    }
  }
  return chosen;
}

ProviderInfo RenderRouter::register_provider(const std::string& client_id, std::string name, ProviderKind kind,
                                             std::vector<std::string> capabilities) {
  ProviderInfo info;
  info.provider_id = next_id("rp:");
  info.name = std::move(name);
  info.kind = kind;
  info.capabilities = capabilities.empty() ? default_capabilities() : std::move(capabilities);
  info.since = utc_timestamp_now();
  // One entry per client: registering again replaces the info, with a new provider id, and keeps
  // the entry's place in the list, which decides ties.
  auto entry = std::find_if(providers_.begin(), providers_.end(),
                            [&](const RenderProvider& provider) { return provider.client_id == client_id; });
  if (entry != providers_.end()) {
    entry->info = info;
    entry->passed_over = false;
  } else {
    providers_.push_back(RenderProvider{client_id, info, false});
  }
  announce_providers();
  // Waiters want a headless provider, so a window registering leaves them waiting.
  if (kind == ProviderKind::headless) {
    // Matching waiters are moved out first, so a callback that calls wait_for_provider does not
    // change waiters_ while it is being walked.
    std::vector<ProviderWaiter> woken;
    std::erase_if(waiters_, [&](ProviderWaiter& waiter) {
      if (!has_capability(info, waiter.capability)) return false;
      woken.push_back(std::move(waiter));
      return true;
    });
    // The new provider is already stored, so a callback that issues its request now can find it.
    for (ProviderWaiter& waiter : woken) waiter.callback(true);
  }
  return info;
}

// On false, refusal is filled in and the completion is never called. On true, the completion is
// kept until the request is settled, and request_id, if given, has been written.
bool RenderRouter::request(const RenderCallState& wanted, RenderCompletion completion, Error& refusal,
                           std::string* request_id, const RenderAsk& ask) {
  using namespace render_router_detail;
  const RenderProvider* chosen = choose_provider(ask.capability, wanted.document_id);
  if (!chosen) {
    const json connected = providers_.size();
    if (providers_.empty()) {
      // If some provider has the capability and still none was chosen, only the document filter
      // can have ruled it out; that is how the refusals are told apart.
      refusal = make_error(ErrorCode::no_render_provider, no_provider, start_provider_hint, json::object());
    } else if (std::any_of(providers_.begin(), providers_.end(),
                           [&](const RenderProvider& p) { return has_capability(p.info, ask.capability); })) {
      refusal = with_details(make_error(no_provider_for_document, {{"document", wanted.document_id}}),
                             {{"documentId", wanted.document_id}, {"connected", connected}});
    } else {
      refusal = with_details(make_error(no_capable_provider, {{"capability", ask.capability}}),
                             {{"capability", ask.capability}, {"connected", connected}});
    }
    return false;
  }
  // Copies, because chosen points into providers_ and the send hook below may lead to changes
  // there.
  const std::string client_id = chosen->client_id;
  const ProviderInfo info = chosen->info;
  const std::string id = next_id("rq:");
  if (request_id) *request_id = id;
  const std::int64_t timeout_ms = ask.timeout_ms.value_or(default_timeout_ms_);
  // Stored before the event goes out, so a reply arriving from within the send finds its entry.
  // Deadlines are in nanoseconds: a 250 ms timeout adds 250,000,000.
  pending_.push_back(RenderRequest{id, info.provider_id, info.name, ask.capability, wanted.document_id,
                                   clock_() + timeout_ms * 1'000'000, timeout_ms, std::move(completion)});
  if (hooks_.send_to_client) {
    hooks_.send_to_client(client_id, Event{"render.requested", requested_payload(id, info.provider_id, wanted)});
  }
  return true;
}

// The returned error is for the replying connection, not the caller. A reported render failure is
// still an accepted reply: it returns nullopt and the caller gets the failure through the
// completion.
std::optional<Error> RenderRouter::provide_image(const std::string& client_id, const std::string& request_id,
                                                 std::optional<RenderImage> image, std::optional<Error> failure) {
  using namespace render_router_detail;
  auto provider = std::find_if(providers_.begin(), providers_.end(),
                               [&](const RenderProvider& p) { return p.client_id == client_id; });
  if (provider == providers_.end()) return make_error(unrequested_render, json::object());
  // Both ids must match, so a provider cannot answer a request that was sent to another one.
  auto request = std::find_if(pending_.begin(), pending_.end(), [&](const RenderRequest& r) {
    return r.request_id == request_id && r.provider_id == provider->info.provider_id;
  });
  if (request == pending_.end()) {
    return with_details(make_error(request_not_outstanding, {{"request", request_id}, {"provider", provider->info.name}}),
                        {{"requestId", request_id}});
  }
  // Any accepted reply restores the normal score, even one that reports a failure.
  provider->passed_over = false;
  RenderResult result;
  result.provider = provider->info;
  // If both an image and a failure are supplied, the image wins.
  if (image) {
    result.ok = true;
    result.format = std::move(image->format);
    result.width = image->width;
    result.height = image->height;
    result.data = std::move(image->data);
  } else {
    result.error = failure ? std::move(*failure) : make_error(failed_without_reason, {{"provider", provider->info.name}});
  }
  // Taken out and the entry erased before the call, since a completion that makes a new request
  // would grow pending_ and invalidate the iterator.
  RenderCompletion completion = std::move(request->completion);
  pending_.erase(request);
  completion(result);
  return std::nullopt;
}

// A deadline equal to now_ns counts as expired. Waiters are told first, then timed-out requests
// are removed, their providers notified and marked, and finally the callers answered.
void RenderRouter::expire_requests(std::int64_t now_ns) {
  using namespace render_router_detail;
  std::vector<ProviderWaiter> expired_waiters;
  std::erase_if(waiters_, [&](ProviderWaiter& waiter) {
    if (waiter.deadline > now_ns) return false;
    expired_waiters.push_back(std::move(waiter));
    return true;
  });
  for (ProviderWaiter& waiter : expired_waiters) waiter.callback(false);

  // A timed-out request plus the earlier request, if any, that its provider still had outstanding.
  struct Expired {
    RenderRequest request;
    std::string busy_id;
    std::string busy_capability;
  };
  std::vector<Expired> expired;
  // Runs before anything is erased, so an earlier request expiring in this same pass is still seen
  // as the one keeping the provider busy. pending_ is in sending order.
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    if (pending_[i].deadline > now_ns) continue;
    Expired entry;
    // The provider was still drawing the first request sent to it before this one.
    for (std::size_t j = 0; j < i; ++j) {
      if (pending_[j].provider_id != pending_[i].provider_id) continue;
      entry.busy_id = pending_[j].request_id;
      entry.busy_capability = pending_[j].capability;
      break;
    }
    expired.push_back(std::move(entry));
    expired.back().request = pending_[i];
    // The completion itself is moved in during the erase below; this copy carries only the
    // descriptive fields.
    expired.back().request.completion = nullptr;
  }
  if (expired.empty()) return;
  std::size_t taken = 0;
  // Tests the same deadlines in the same order as the loop above, so taken lines each completion
  // up with its entry.
  std::erase_if(pending_, [&](RenderRequest& request) {
    if (request.deadline > now_ns) return false;
    expired[taken++].request.completion = std::move(request.completion);
    return true;
  });
  // Lets the provider know the result is no longer wanted. If its id is no longer registered,
  // nobody is sent anything.
  if (hooks_.send_to_client) {
    for (const Expired& entry : expired) {
      for (const RenderProvider& provider : providers_) {
        if (provider.info.provider_id != entry.request.provider_id) continue;
        hooks_.send_to_client(provider.client_id,
                              Event{"render.cancelled", {{"requestId", entry.request.request_id},
                                                         {"providerId", entry.request.provider_id},
                                                         {"reason", "timeout"}}});
      }
    }
  }
  // Marked before choosing what comes next: a timed-out window drops from 3 to 1, so a fresh
  // headless provider at 2 is named instead of the window itself.
  for (RenderProvider& provider : providers_) {
    if (std::any_of(expired.begin(), expired.end(),
                    [&](const Expired& entry) { return entry.request.provider_id == provider.info.provider_id; })) {
      provider.passed_over = true;
    }
  }
  for (Expired& entry : expired) {
    const RenderRequest& request = entry.request;
    // Chosen afresh for each entry, as the previous completion may have changed the providers;
    // next is not used after this entry's completion runs.
    const RenderProvider* next = choose_provider(request.capability, request.document_id);
    const bool moves_on = next && next->info.provider_id != request.provider_id;
    // Another provider to turn to takes precedence over busy, though busyWith in the details is
    // filled in either way.
    const std::string kase = moves_on ? "next" : !entry.busy_id.empty() ? "busy" : "alone";
    json args{{"provider", request.provider_name},
              {"ms", request.timeout_ms},
              {"case", kase},
              {"nextName", moves_on ? next->info.name : std::string()},
              {"nextId", moves_on ? next->info.provider_id : std::string()},
              {"busyId", entry.busy_id},
              {"busyKind", entry.busy_capability == render_capability ? "render" : "picture"}};
    json details{{"requestId", request.request_id},
                 {"providerId", request.provider_id},
                 {"next", moves_on ? provider_json(next->info) : json(nullptr)},
                 {"busyWith", entry.busy_id.empty() ? json(nullptr) : json(entry.busy_id)}};
    RenderCompletion completion = std::move(entry.request.completion);
    completion(failed_result(with_details(make_error(timed_out, std::move(args)), std::move(details))));
  }
}

// Returns false, with no broadcast, if the client was not a provider.
bool RenderRouter::provider_disconnected(const std::string& client_id) {
  using namespace render_router_detail;
  auto entry = std::find_if(providers_.begin(), providers_.end(),
                            [&](const RenderProvider& provider) { return provider.client_id == client_id; });
  if (entry == providers_.end()) return false;
  // Copied because erasing the entry ends its life, and the id is needed to find its requests.
  const std::string provider_id = entry->info.provider_id;
  // Removed before the callers are answered, so a retry made from a completion cannot pick it
  // again.
  providers_.erase(entry);
  std::vector<RenderCompletion> orphaned;
  std::erase_if(pending_, [&](RenderRequest& request) {
    if (request.provider_id != provider_id) return false;
    orphaned.push_back(std::move(request.completion));
    return true;
  });
  for (RenderCompletion& completion : orphaned) {
    completion(failed_result(make_error(ErrorCode::no_render_provider, provider_disconnected_message,
                                        start_provider_hint, json::object())));
  }
  announce_providers();
  return true;
}

void RenderRouter::shut_down() {
  using namespace render_router_detail;
  // Both lists are emptied into locals before any callback runs, so callbacks cannot disturb the
  // loops below.
  std::vector<RenderRequest> requests = std::move(pending_);
  std::vector<ProviderWaiter> waiters = std::move(waiters_);
  pending_.clear();
  waiters_.clear();
  // With no providers left, a request made from one of these callbacks is refused at once. No
  // provider change is broadcast here.
  providers_.clear();
  for (ProviderWaiter& waiter : waiters) waiter.callback(false);
  for (RenderRequest& request : requests) request.completion(failed_result(make_error(shut_down_before_drawn, json::object())));
}

// The callback gets true when a headless provider with the capability registers, false on timeout
// or shutdown. Providers already connected are not looked at, so check has_headless_provider
// first.
void RenderRouter::wait_for_provider(std::function<void(bool)> callback, std::int64_t timeout_ms,
                                     std::string capability) {
  waiters_.push_back(ProviderWaiter{std::move(capability), clock_() + timeout_ms * 1'000'000, std::move(callback)});
}

// Same test that wakes a waiter on registration; a passed-over provider still counts.
bool RenderRouter::has_headless_provider(std::string_view capability) const {
  return std::any_of(providers_.begin(), providers_.end(), [&](const RenderProvider& provider) {
    return provider.info.kind == ProviderKind::headless && has_capability(provider.info, capability);
  });
}

// Looks up by the connection's client id, not the provider id, and returns a copy that outlives
// changes to the list.
std::optional<ProviderInfo> RenderRouter::find_provider(std::string_view client_id) const {
  for (const RenderProvider& provider : providers_) {
    if (provider.client_id == client_id) return provider.info;
  }
  return std::nullopt;
}

// Headless providers are not counted. If client_id has no registered window, the result is the
// total number of windows.
std::size_t RenderRouter::count_other_windows(std::string_view client_id) const {
  return static_cast<std::size_t>(std::count_if(providers_.begin(), providers_.end(), [&](const RenderProvider& p) {
    return p.info.kind == ProviderKind::viewport && p.client_id != client_id;
  }));
}

json RenderRouter::providers_json() const {
  // Starts as an array so that no providers gives an empty list rather than null.
  json list = json::array();
  for (const RenderProvider& provider : providers_) list.push_back(provider_json(provider.info));
  return list;
}

}  // namespace kelvo::bus
