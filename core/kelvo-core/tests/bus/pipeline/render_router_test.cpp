/*
 * Exercises RenderRouter, which matches image requests to connected providers and hands the
 * answer, failure, time-out or shutdown back to the caller's completion. The fixture swaps in its
 * own clock and hooks, so messages to one client land in `sent`, announcements in `broadcasts` and
 * completed requests in `results`. Time stands still until a test moves `clock`, and the test then
 * calls expire_requests to let overdue requests and waits run out. A provider must be registered
 * before a request can be placed, and the order of registration matters where two providers are
 * equally suitable.
 */
#include "bus/session/render_router.hpp"

#include <gtest/gtest.h>

#include <map>

namespace kelvo::bus {
namespace {

// Clock units in one millisecond. Timeouts are given in milliseconds while the clock counts
// nanoseconds, so a timeout of 100 runs out after 100 * ms = 100'000'000 units.
constexpr std::int64_t ms = 1'000'000;

// A router with its hooks recording what it sends and a clock the test moves.
struct RouterTest : ::testing::Test {
  RenderRouter router;
  std::int64_t clock = 1000 * ms;
  std::vector<std::pair<std::string, Event>> sent;
  std::vector<Event> broadcasts;
  std::map<std::string, std::string> shown;  // client id to the document its window shows
  std::vector<RenderResult> results;

  // The hooks are given in the order send to one client, broadcast, look up the shown document.
  // They capture this, so a later change to `clock` or `shown` is seen by the router at its next
  // call.
  void SetUp() override {
    router.set_clock([this] { return clock; });
    router.set_hooks({[this](const std::string& client, const Event& event) { sent.emplace_back(client, event); },
                      [this](const Event& event) { broadcasts.push_back(event); },
                      [this](const std::string& client) -> std::optional<std::string> {
                        // A client missing from the map counts as showing no document, which is
                        // not the same as showing an empty name.
                        auto it = shown.find(client);
                        return it == shown.end() ? std::nullopt : std::optional<std::string>(it->second);
                      }});
  }

  RenderCompletion record() {
    return [this](const RenderResult& result) { results.push_back(result); };
  }

  // The request id, or the refusal's message id.
  std::string ask(std::string capability = "screenshot", std::string document = "doc:1",
                  std::optional<std::int64_t> timeout = std::nullopt) {
    RenderCallState wanted;
    wanted.view = "iso";
    wanted.width = 64;
    wanted.height = 48;
    wanted.document_id = std::move(document);
    Error refusal;
    std::string id;
    // A false return means the request was refused: `refusal` is filled in and the completion is
    // not used. Returning the message id as text lets a test compare either result with one
    // string.
    if (!router.request(wanted, record(), refusal, &id, RenderAsk{std::move(capability), timeout})) {
      last_refusal = refusal;
      return "refused:" + refusal.messageMark->id;
    }
    return id;
  }
  // The latest refusal seen by ask(). A later successful request does not clear it.
  Error last_refusal;

  // Finds the client a request was sent to, or an empty string if it was never sent, which is also
  // the result for a "refused:" text. The type is tested first because other events need not carry
  // the same payload.
  std::string target_of(const std::string& request_id) const {
    for (const auto& [client, event] : sent) {
      if (event.type == "render.requested" && event.payload["requestId"] == request_id) return client;
    }
    return {};
  }
};

TEST_F(RouterTest, RegistersProvidersAndDrawsIdsFromOneCounter) {
  // An empty capability list means the default, "screenshot" alone.
  const ProviderInfo first = router.register_provider("cl:1", "P", ProviderKind::headless, {});
  EXPECT_EQ(first.provider_id, "rp:1");
  EXPECT_EQ(first.capabilities, std::vector<std::string>{"screenshot"});
  ASSERT_EQ(broadcasts.size(), 1u);
  EXPECT_EQ(broadcasts[0].type, "render.provider_changed");
  EXPECT_EQ(broadcasts[0].payload["count"], 1);
  EXPECT_EQ(broadcasts[0].payload["providers"][0],
            json({{"providerId", "rp:1"}, {"name", "P"}, {"kind", "headless"}, {"capabilities", {"screenshot"}}}));

  EXPECT_EQ(ask(), "rq:2");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, "cl:1");
  // Parts of the view that were not asked for still appear in the payload, as null, or as an empty
  // string for style.
  EXPECT_EQ(sent[0].second.payload,
            json({{"requestId", "rq:2"}, {"providerId", "rp:1"}, {"view", "iso"}, {"camera", nullptr}, {"width", 64},
                  {"height", 48}, {"style", ""}, {"explode", nullptr}, {"section", nullptr}, {"trace", nullptr},
                  {"documentId", "doc:1"}}));

  // This provider takes rp:3. The refused request that follows takes nothing, so the next
  // registration is rp:4.
  router.register_provider("cl:2", "Q", ProviderKind::headless, {"render", "render"});
  // A refused request uses up no number.
  EXPECT_EQ(ask("path"), "refused:render_router.no_capable_provider");
  // Registering the same client again replaces its entry: it gets a new id and name but stays at
  // its position in the list, so there are still two providers.
  const ProviderInfo again = router.register_provider("cl:1", "P2", ProviderKind::headless, {});
  EXPECT_EQ(again.provider_id, "rp:4");
  ASSERT_EQ(router.providers().size(), 2u);
  EXPECT_EQ(router.providers()[0].info.name, "P2");  // kept its place
  // One announcement per registration, the repeated one included; the refused request made none.
  EXPECT_EQ(broadcasts.size(), 3u);
  // The request sent under the old id is no longer this provider's to answer.
  const std::optional<Error> refused = router.provide_image("cl:1", "rq:2", RenderImage{"png", 1, 1, "AA=="}, {});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code, ErrorCode::unknown_render_request);
  EXPECT_EQ(refused->message, "Render request rq:2 is not outstanding for P2.");
  EXPECT_EQ(refused->details, json({{"requestId", "rq:2"}}));
}

// The refusals come in a fixed order: no provider at all, then none with the capability, then none
// that can draw the document.
TEST_F(RouterTest, RefusesWhenNoProviderCanServeAndSendsNothing) {
  EXPECT_EQ(ask(), "refused:render_router.no_provider");
  EXPECT_EQ(last_refusal.code, ErrorCode::no_render_provider);
  EXPECT_EQ(last_refusal.message, "Nothing is connected that can produce an image.");
  EXPECT_EQ(last_refusal.hintMark->id, "render_router.start_provider.hint");

  router.register_provider("cl:1", "window", ProviderKind::viewport, {});
  shown["cl:1"] = "doc:A";
  // The window shows the right document but offers only screenshots, so the capability is what is
  // reported.
  EXPECT_EQ(ask("render", "doc:A"), "refused:render_router.no_capable_provider");
  EXPECT_EQ(last_refusal.message, "No connected render provider can serve a render request.");
  EXPECT_EQ(last_refusal.details, json({{"capability", "render"}, {"connected", 1}}));
  // Now the capability fits and the document does not: a window draws only the document it shows.
  EXPECT_EQ(ask("screenshot", "doc:B"), "refused:render_router.no_provider_for_document");
  EXPECT_EQ(last_refusal.message,
            "No connected render provider can draw doc:B: every Kelvo window is showing another document.");
  EXPECT_EQ(last_refusal.details, json({{"documentId", "doc:B"}, {"connected", 1}}));
  EXPECT_TRUE(sent.empty());

  // A headless provider draws whichever document it is asked for; a window showing the document wins.
  router.register_provider("cl:2", "worker", ProviderKind::headless, {});
  EXPECT_EQ(target_of(ask("screenshot", "doc:B")), "cl:2");
  // The worker was registered later, yet the window showing doc:A gets the request, so a matching
  // window outweighs the order of registration.
  EXPECT_EQ(target_of(ask("screenshot", "doc:A")), "cl:1");
  // Of two equal windows, the later one.
  router.register_provider("cl:3", "window 2", ProviderKind::viewport, {});
  // Set after registering: the router asks for the shown document when it places a request, not
  // when the provider registers.
  shown["cl:3"] = "doc:A";
  EXPECT_EQ(target_of(ask("screenshot", "doc:A")), "cl:3");
}

TEST_F(RouterTest, AnswersReachTheCallerOnceAndOnlyFromTheProviderAsked) {
  router.register_provider("cl:1", "P", ProviderKind::headless, {});
  const std::string id = ask();
  // A client that is not a provider gets a different code from a provider answering a request it
  // does not hold. The attempt does not use up the request, as the answer from cl:1 below still
  // counts.
  const std::optional<Error> stranger = router.provide_image("cl:9", id, RenderImage{}, {});
  ASSERT_TRUE(stranger);
  EXPECT_EQ(stranger->code, ErrorCode::not_a_render_provider);
  EXPECT_TRUE(stranger->entities.empty());
  EXPECT_TRUE(results.empty());

  // An empty result means the answer was accepted. The completion runs inside provide_image, so
  // `results` has grown by the time it returns.
  EXPECT_FALSE(router.provide_image("cl:1", id, RenderImage{"png", 10, 20, "iVBO"}, {}));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].ok);
  EXPECT_EQ(results[0].width, 10);
  EXPECT_EQ(results[0].data, "iVBO");
  EXPECT_EQ(results[0].provider.name, "P");
  EXPECT_TRUE(router.provide_image("cl:1", id, RenderImage{}, {}));  // answered already
  EXPECT_EQ(results.size(), 1u);

  const std::string failing = ask();
  // An error from the provider is passed on as it came, without a message id since it has none.
  Error lost;
  lost.code = ErrorCode::render_failed;
  lost.message = "GPU lost";
  EXPECT_FALSE(router.provide_image("cl:1", failing, std::nullopt, lost));
  const std::string silent = ask();
  // With neither an image nor an error, the router supplies a render_failed error itself, naming
  // the provider.
  EXPECT_FALSE(router.provide_image("cl:1", silent, std::nullopt, std::nullopt));
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[1].error.message, "GPU lost");
  EXPECT_FALSE(results[1].error.messageMark);
  EXPECT_EQ(results[2].error.code, ErrorCode::render_failed);
  EXPECT_EQ(results[2].error.message, "P reported a render failure without saying why.");
}

TEST_F(RouterTest, TimeOutsSayWhetherTheProviderWasAloneBusyOrPassedOver) {
  router.register_provider("cl:1", "P", ProviderKind::headless, {"screenshot", "render"});
  // Both requests go to the only provider, the render first, so the screenshot waits behind it
  // with the same deadline.
  const std::string render = ask("render", "doc:1", 100);
  const std::string picture = ask("screenshot", "doc:1", 100);
  // At 99 ms nothing has expired; a request expires when its full 100 ms have passed, not one tick
  // later.
  clock += 99 * ms;
  router.expire_requests(clock);
  EXPECT_TRUE(results.empty());
  clock += 1 * ms;
  router.expire_requests(clock);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].error.code, ErrorCode::render_timeout);
  EXPECT_EQ(results[0].error.message, "P did not return an image within 100 ms.");
  // Requests expire in the order they were made. The render had nothing ahead of it and is
  // "alone"; the screenshot was held up by the render and is "busy", with the render's id given as
  // the reason.
  EXPECT_EQ(results[0].error.messageArgs["case"], "alone");
  EXPECT_EQ(results[1].error.messageArgs["case"], "busy");
  EXPECT_EQ(results[1].error.messageArgs["busyId"], render);
  EXPECT_EQ(results[1].error.messageArgs["busyKind"], "render");
  // "next" is null because no other provider could take a further request.
  EXPECT_EQ(results[1].error.details,
            json({{"requestId", picture}, {"providerId", "rp:1"}, {"next", nullptr}, {"busyWith", render}}));
  // rfind with position 0 is a test for a prefix: it returns 0 only if the hint starts with this
  // text.
  EXPECT_EQ(results[1].error.hint.rfind("P was still drawing " + render + ", a path-traced view.render asked for", 0), 0u)
      << results[1].error.hint;
  // Each request that timed out also sends its provider a cancellation, so one pass over two
  // overdue requests gives two messages in the same order.
  std::vector<std::string> cancelled;
  for (const auto& [client, event] : sent) {
    if (event.type == "render.cancelled") cancelled.push_back(client + " " + event.payload.dump());
  }
  EXPECT_EQ(cancelled, (std::vector<std::string>{
                           "cl:1 {\"providerId\":\"rp:1\",\"reason\":\"timeout\",\"requestId\":\"" + render + "\"}",
                           "cl:1 {\"providerId\":\"rp:1\",\"reason\":\"timeout\",\"requestId\":\"" + picture + "\"}"}));
  // A late answer is refused and leaves the provider passed over.
  EXPECT_TRUE(router.provide_image("cl:1", picture, RenderImage{}, {}));
  EXPECT_TRUE(router.providers()[0].passed_over);

  // Registering again clears the mark. With a second provider, a time-out names where the next
  // request goes, and it goes there until the passed-over one answers.
  router.register_provider("cl:1", "P", ProviderKind::headless, {});
  EXPECT_FALSE(router.providers()[0].passed_over);
  router.register_provider("cl:2", "Q", ProviderKind::headless, {});
  const std::string third = ask("screenshot", "doc:1", 100);
  EXPECT_EQ(target_of(third), "cl:2");  // equal scores: the later entry
  clock += 100 * ms;
  router.expire_requests(clock);
  ASSERT_EQ(results.size(), 3u);
  // Q timed out while P was available, so the error names P as the provider the next request will
  // go to.
  EXPECT_EQ(results[2].error.messageArgs["case"], "next");
  EXPECT_EQ(results[2].error.messageArgs["nextName"], "P");
  // Compared with P's current id rather than a fixed one, because registering again gave P a new
  // id.
  EXPECT_EQ(results[2].error.details["next"]["providerId"], router.providers()[0].info.provider_id);
  // Q is still the later entry, so without its mark the tie would have gone to cl:2 again.
  const std::string fourth = ask();
  EXPECT_EQ(target_of(fourth), "cl:1");
  EXPECT_FALSE(router.provide_image("cl:1", fourth, RenderImage{}, {}));
  // An answer from P does not clear the mark on Q; the mark belongs to each provider separately.
  EXPECT_TRUE(router.providers()[1].passed_over);
}

TEST_F(RouterTest, ACompletionMayAskAgainFromInsideTheRouter) {
  router.register_provider("cl:1", "P", ProviderKind::headless, {});
  std::vector<std::string> asked;
  RenderCallState wanted;
  // The completion captures itself by reference to place the next request, so it must be a named
  // std::function that outlives the router's use of it. The limit of three ids ends the chain.
  std::function<void(const RenderResult&)> again = [&](const RenderResult&) {
    Error refusal;
    std::string id;
    if (asked.size() < 3 && router.request(wanted, again, refusal, &id)) asked.push_back(id);
  };
  Error refusal;
  std::string first;
  ASSERT_TRUE(router.request(wanted, again, refusal, &first, RenderAsk{"screenshot", 10}));
  clock += 10 * ms;
  router.expire_requests(clock);  // the new request waits the default 15 s, so this pass leaves it
  // The completion ran once, during expiry, and its request was accepted although the only
  // provider had just been passed over: a mark lowers a provider's standing but does not exclude
  // it.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(router.pending_count(), 1u);
  EXPECT_FALSE(router.provide_image("cl:1", asked[0], RenderImage{}, {}));
  // Answering runs the completion again, which places another request, so one is removed and one
  // added and the pending count stays at 1.
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(router.pending_count(), 1u);
}

TEST_F(RouterTest, DisconnectAndShutdownAnswerEveryWaitingCaller) {
  router.register_provider("cl:1", "P", ProviderKind::headless, {});
  router.register_provider("cl:2", "Q", ProviderKind::viewport, {});
  // This window shows a different document, so both requests below go to cl:1 and are waiting
  // there when it disconnects.
  shown["cl:2"] = "doc:other";
  ask();
  ask();
  broadcasts.clear();
  // A client that is not a provider changes nothing and announces nothing, so the single broadcast
  // counted below comes from cl:1.
  EXPECT_FALSE(router.provider_disconnected("cl:7"));
  EXPECT_TRUE(router.provider_disconnected("cl:1"));
  // Both callers are answered with an error at once; their requests are not handed to another
  // provider.
  ASSERT_EQ(results.size(), 2u);
  for (const RenderResult& result : results) {
    EXPECT_EQ(result.error.code, ErrorCode::no_render_provider);
    EXPECT_EQ(result.error.messageMark->id, "render_router.provider_disconnected");
    EXPECT_TRUE(result.provider.provider_id.empty());
  }
  ASSERT_EQ(broadcasts.size(), 1u);
  EXPECT_EQ(broadcasts[0].payload["count"], 1);

  std::vector<std::string> waits;
  // The window Q already offers screenshots, but the wait stays open because it is for a headless
  // provider.
  router.wait_for_provider([&](bool ok) { waits.push_back(ok ? "woken" : "ended"); }, 20000, "screenshot");
  router.register_provider("cl:3", "window", ProviderKind::viewport, {});  // a window wakes no one
  EXPECT_TRUE(waits.empty());
  router.register_provider("cl:4", "worker", ProviderKind::headless, {});
  EXPECT_EQ(waits, std::vector<std::string>{"woken"});
  // The worker offers only the default "screenshot", so it does not satisfy a wait for "render".
  router.wait_for_provider([&](bool ok) { waits.push_back(ok ? "woken" : "ended"); }, 20000, "render");
  // At 19,999 ms the wait is still open; at 20,000 ms it ends with false.
  clock += 19999 * ms;
  router.expire_requests(clock);
  EXPECT_EQ(waits.size(), 1u);
  clock += 1 * ms;
  router.expire_requests(clock);
  EXPECT_EQ(waits, (std::vector<std::string>{"woken", "ended"}));

  // Left open on purpose together with the request after it, so that shutdown has one of each to
  // finish.
  router.wait_for_provider([&](bool ok) { waits.push_back(ok ? "woken" : "ended"); }, 20000, "render");
  ask("screenshot", "doc:x");
  // Emptied so that anything shut_down sends would show: callers are answered, but no cancellation
  // or announcement goes out.
  sent.clear();
  broadcasts.clear();
  router.shut_down();
  EXPECT_EQ(waits.back(), "ended");
  // Two results come from the disconnect, the third from the request cancelled here.
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[2].error.code, ErrorCode::cancelled);
  EXPECT_EQ(results[2].error.message, "The core shut down before the image was drawn.");
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(broadcasts.empty());
  EXPECT_TRUE(router.providers().empty());
}

TEST(RouterPlain, KindsWindowsAndHeadlessLookups) {
  EXPECT_EQ(parse_provider_kind("viewport"), ProviderKind::viewport);
  EXPECT_EQ(parse_provider_kind("headless"), ProviderKind::headless);
  // The kind is matched with its exact case; other spellings give an empty optional.
  EXPECT_EQ(parse_provider_kind("Headless"), std::nullopt);
  RenderRouter router;
  router.register_provider("cl:1", "w", ProviderKind::viewport, {"render"});
  router.register_provider("cl:2", "w2", ProviderKind::viewport, {});
  EXPECT_EQ(router.count_other_windows("cl:1"), 1u);
  // cl:9 is not a window, so there is none to leave out and both are counted.
  EXPECT_EQ(router.count_other_windows("cl:9"), 2u);
  EXPECT_FALSE(router.has_headless_provider("screenshot"));
  router.register_provider("cl:3", "h", ProviderKind::headless, {"render"});
  // A given capability list replaces the default instead of adding to it, so {"render"} does not
  // include "screenshot".
  EXPECT_FALSE(router.has_headless_provider("screenshot"));
  EXPECT_TRUE(router.has_headless_provider("render"));
  EXPECT_EQ(router.find_provider("cl:3")->name, "h");
  EXPECT_FALSE(router.find_provider("cl:4"));
}

}  // namespace
}  // namespace kelvo::bus
