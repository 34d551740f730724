// The video export and the picture states in process, where the router's clock can be moved: the
// waits of 15 and 20 seconds, a replay whose renderer never comes, a step that cannot be rebuilt,
// and states resolved for the provider.
#include <gtest/gtest.h>

#include "base/base64.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/session/session_settings.hpp"
#include "bus/session/session_work.hpp"
#include "render_commands.hpp"
#include "document/assembly_steps.hpp"
#include "document/document.hpp"
#include "document/organisation_records.hpp"
#include "picture_files.hpp"
#include "timeline_fixture.hpp"

namespace kelvo::bus::test {
namespace {

// The router's clock counts in nanoseconds, so 15000 * ms is fifteen seconds.
constexpr std::int64_t ms = 1'000'000;

struct VideoJobTest : TimelineFixture {
  VideoJobTest() {
    // The lambda reads the clock field on each call, so a test moves time by adding to it and then
    // calls expire_requests to let the waits run out.
    session.work().render_router.set_clock([this] { return clock; });
    session.work().render_router.set_hooks({[this](const std::string&, const Event& event) {
                                       // Frame requests are collected in the order they are made,
                                       // and a test plays the renderer by answering them. Other
                                       // events are ignored.
                                       if (event.type == "render.requested") requests.push_back(event.payload);
                                     },
                                     nullptr, nullptr});
  }

  // Runs export.video as the first client; the answer, when it comes, lands in `answers`.
  Outcome export_video(json args) {
    Context context = context_of(first);
    context.args = std::move(args);
    context.command = registry.find("export.video");
    context.complete = [this](const Outcome& outcome) { answers.push_back(outcome); };
    // The handler is called directly, so a refusal made at once is in the return value and does
    // not show up in answers. A deferred outcome means that the real answer comes later through
    // complete.
    return context.command->handler(context);
  }
  void answer_frame(const json& request) {
    const std::string png = kelvo::test::png_file(64, 64, 3, std::vector<std::uint8_t>(64 * 64 * 3, 128));
    // Answers as cl:2, so a provider must be registered under that id first. The picture is 64 by
    // 64, the size the answered exports ask for, and the assertion expects no refusal to come
    // back.
    ASSERT_FALSE(session.work().render_router.provide_image("cl:2", request["requestId"], RenderImage{"png", 64, 64, base64_encode(png)},
                                                     std::nullopt));
  }
  std::size_t held_slots() const {
    // A replay works in a document slot marked as held. The count has to return to 0 however the
    // export ends, or the slot would outlive the job it was made for.
    return static_cast<std::size_t>(std::count_if(session.documents.begin(), session.documents.end(),
                                                  [](const DocumentSlot& slot) { return slot.held; }));
  }

  std::int64_t clock = 5000 * ms;
  std::vector<json> requests;
  std::vector<Outcome> answers;
};

TEST_F(VideoJobTest, AFrameThatTimesOutEndsTheVideoNamingItsPlace) {
  build({box(10)});
  session.work().render_router.register_provider("cl:2", "P", ProviderKind::headless, {});
  const Outcome started = export_video({{"frames", 4}, {"width", 64}, {"height", 64}, {"preview", true}});
  ASSERT_TRUE(started.deferred);
  // The deferred outcome is identified by the request of the first frame, which has already been
  // sent when the handler returns.
  EXPECT_EQ(started.deferredAs, requests.at(0)["requestId"]);
  // Frames are asked for one at a time: each answer brings out the next request, so two answers
  // leave three requests, the third still open.
  answer_frame(requests.at(0));
  answer_frame(requests.at(1));
  ASSERT_EQ(requests.size(), 3u);
  clock += 15000 * ms;
  session.work().render_router.expire_requests(clock);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].error.code, ErrorCode::render_timeout);
  // Searching backwards from position 0 is a prefix test; what follows "within" is left open.
  EXPECT_EQ(answers[0].error.message.rfind("Frame 3 of 4 could not be drawn: P did not return an image within", 0), 0u)
      << answers[0].error.message;
  // The timeout ends the whole video, so no request for frame 4 may be waiting.
  EXPECT_EQ(session.work().render_router.pending_count(), 0u);
}

TEST_F(VideoJobTest, AReplayWaitsForItsRendererAndRefusesWhenItCannotHaveOne) {
  build({box(10), grow("bd:1", 1)});
  // Started, but nothing connects within 20 seconds.
  int starts = 0;
  // Reports a successful start without registering any provider, so the export is left waiting for
  // a connection.
  session.settings().render_worker_start = [&] {
    ++starts;
    return RenderWorkerStart{true, ""};
  };
  const Outcome waiting = export_video({{"kind", "replay"}, {"width", 64}, {"height", 64}, {"preview", true}});
  ASSERT_TRUE(waiting.deferred);
  EXPECT_EQ(starts, 1);
  // One millisecond short of 20 seconds the export must still wait. The next step lands exactly on
  // the limit and ends it.
  clock += 19999 * ms;
  session.work().render_router.expire_requests(clock);
  EXPECT_TRUE(answers.empty());
  clock += 1 * ms;
  session.work().render_router.expire_requests(clock);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].error.code, ErrorCode::no_render_provider);
  EXPECT_EQ(answers[0].error.messageMark->id, "render_worker.no_connect");
  EXPECT_EQ(answers[0].error.messageArgs, json({{"seconds", "20"}}));

  // Started, and a renderer connects: it is asked for the first step at once.
  export_video({{"kind", "replay"}, {"width", 64}, {"height", 64}, {"preview", true}});
  session.work().render_router.register_provider("cl:2", "worker", ProviderKind::headless, {});
  // Registering the provider sets the waiting replay going. A count of 1 also shows that the
  // attempt that timed out had not asked for a frame.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(held_slots(), 1u);
  // The renderer is pointed at the document in the slot added last, which is the one the replay
  // works in.
  EXPECT_EQ(requests[0]["documentId"], session.documents.back().document->id());
  answer_frame(requests[0]);
  answer_frame(requests[1]);
  // answers still holds the timeout of the first attempt, so the replay's own answer is the
  // second.
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(answers[1].ok) << answers[1].error.message;
  EXPECT_EQ(answers[1].result["steps"].size(), 2u);
  EXPECT_EQ(held_slots(), 0u);
  // The exports that follow need to find no renderer connected.
  session.work().render_router.provider_disconnected("cl:2");

  session.settings().render_worker_start = [] { return RenderWorkerStart{false, "this build carries no renderer."}; };
  // When the start itself fails there is nothing to wait for: the refusal is in the returned
  // outcome, with the starter's reason as its argument.
  const Outcome refused = export_video({{"kind", "replay"}, {"preview", true}});
  EXPECT_EQ(refused.error.messageMark->id, "render_worker.could_not_start");
  EXPECT_EQ(refused.error.messageArgs, json({{"problem", "this build carries no renderer."}}));

  // No way to start one: the router's refusal, reworded for a replay.
  session.settings().render_worker_start = nullptr;
  const Outcome alone = export_video({{"kind", "replay"}, {"preview", true}});
  EXPECT_EQ(alone.error.code, ErrorCode::no_render_provider);
  EXPECT_EQ(alone.error.message.rfind("No kelvo-render is connected to draw the replay", 0), 0u);
  // The text was replaced, so it no longer counts as the one its message id stands for.
  EXPECT_FALSE(alone.error.message_still_identified());
  EXPECT_EQ(held_slots(), 0u);
}

TEST_F(VideoJobTest, AStepThatCannotBeRebuiltEndsTheReplayAndLeavesNothingHeld) {
  build({box(10), grow("bd:1", 1), grow("bd:1", 2), grow("bd:1", 3), grow("bd:1", 4)});
  // The third step's record no longer rebuilds: it names a body that never was.
  std::vector<journal::Record> records = plain_records(slot().timeline);
  // Index 3 is step 3 of the five drawn steps, counted from one, so the record at index 0 is not a
  // drawn step. Steps 1 and 2 rebuild and get their pictures; step 3 then fails in place of a
  // third request.
  records[3].args["body"] = "bd:9";
  slot().timeline = shared_records(records);
  session.work().render_router.register_provider("cl:2", "worker", ProviderKind::headless, {});
  // The export is accepted despite the broken record, because the failure shows only when that
  // step's turn comes.
  ASSERT_TRUE(export_video({{"kind", "replay"}, {"width", 64}, {"height", 64}, {"preview", true}}).deferred);
  answer_frame(requests.at(0));
  answer_frame(requests.at(1));
  ASSERT_EQ(answers.size(), 1u);
  const Error& error = answers[0].error;
  EXPECT_EQ(error.code, ErrorCode::result_invalid);
  EXPECT_EQ(error.messageMark->id, "video_replay.step_not_rebuilt");
  EXPECT_EQ(error.messageArgs["step"], 3);
  EXPECT_EQ(error.messageArgs["frames"], 5);
  // The failing feature is given twice, as a message argument and as the one entity of the error,
  // and the two must agree.
  EXPECT_EQ(error.entities, std::vector<std::string>{error.messageArgs["feature"].get<std::string>()});
  EXPECT_EQ(error.messageArgs["feature"].get<std::string>().rfind("ft:", 0), 0u);
  EXPECT_EQ(held_slots(), 0u);
  EXPECT_EQ(session.work().render_router.pending_count(), 0u);
}

TEST_F(VideoJobTest, StatesResolveIntoWhatAProviderDrawsFrom) {
  build({box(10)});
  // The document has only body 1, so the offset for body 7 is the one expected to disappear.
  doc::add_explode_state(document(), "apart", {{doc::BodyNumber{1}, {0, 0, 5}}, {doc::BodyNumber{7}, {1, 0, 0}}});
  const doc::SectionState& cut = document().add_section_state("cut", {0, 0, 2}, {0, 0, 1});
  json explode, section;
  // Asking for no state is no error: there is no refusal and both outputs stay null.
  EXPECT_FALSE(resolve_view_states(json::object(), slot(), explode, section));
  EXPECT_TRUE(explode.is_null());
  EXPECT_TRUE(section.is_null());
  ASSERT_FALSE(resolve_view_states({{"explode", "ex:1"}, {"section", id_text(cut)}}, slot(), explode, section));
  // The offset of a body that no longer exists is left out.
  EXPECT_EQ(explode, json({{"explodeState", "ex:1"},
                           {"offsets", {{{"body", "bd:1"}, {"offset", {{"x", 0.0}, {"y", 0.0}, {"z", 5.0}}}}}}}));
  // The section is handed over as a plane whose origin and normal come from the state, so a
  // provider can draw the cut without looking up the id.
  EXPECT_EQ(section, json({{"sectionState", id_text(cut)},
                           {"plane", {{"origin", {{"x", 0.0}, {"y", 0.0}, {"z", 2.0}}},
                                      {"normal", {{"x", 0.0}, {"y", 0.0}, {"z", 1.0}}}}}}));
}

}  // namespace
}  // namespace kelvo::bus::test
