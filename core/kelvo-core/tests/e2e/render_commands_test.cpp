// Pictures against the real core: a second client plays the render provider, registering, answering
// render.requested with PNGs made in the test, failing, and going away; the picture commands' and
// the video export's answers, refusals and GIF files as a caller sees them.
#include "base/base64.hpp"
#include "core_runner.hpp"
#include "picture_files.hpp"

namespace kelvo::e2e {
namespace {

// Three bytes per pixel all hold the same shade, so any one sample of a decoded frame tells which
// picture it came from. Width is widened to size_t before multiplying, so the product is not
// worked out in int.
std::string solid_png(int width, int height, std::uint8_t shade) {
  return test::png_file(width, height, 3, std::vector<std::uint8_t>(std::size_t(width) * height * 3, shade));
}

// One thread plays both sides, so a picture command cannot simply be waited for: its answer
// depends on what the test does next. The order is send on the caller's socket, requested on the
// provider's, answer on the provider's, then reply for the id that send returned. Asking for the
// reply first would wait for a picture nobody has drawn.
class RenderCommands : public CoreSession {
protected:
  // Sends a request without waiting: its answer comes once the provider has drawn.
  std::string send(test::WsClient& on, const std::string& command, json args = json::object()) {
    // The counter belongs to the fixture, not to a socket, so two sends never share an id and
    // replies can be collected in any order, as the test with two pending pictures does.
    const std::string id = "r" + std::to_string(++requests);
    on.send(json{{"id", id}, {"cmd", command}, {"args", std::move(args)}});
    return id;
  }
  json requested(test::WsClient& provider) {
    // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
    // value. A missing event records the failure here and hands back a null json.
    std::optional<json> event = provider.next_event("render.requested");
    EXPECT_TRUE(event) << "no render.requested arrived";
    return event ? (*event)["payload"] : json();
  }
  json answer(test::WsClient& provider, const json& request, const std::string& png) {
    // Width and height are echoed from the request, not measured from the PNG. A test can
    // therefore send bytes of another size under the requested numbers, which the turntable test
    // uses to make a frame unreadable.
    return ok(provider, "view.provide_image",
              {{"requestId", request["requestId"]}, {"width", request["width"]}, {"height", request["height"]},
               {"data", base64_encode(png)}});
  }
  json reply(const std::string& id) { return client->reply_to(id).value_or(json()); }

  TempDir files;
};

TEST_F(RenderCommands, AScreenshotTravelsFromCallerToProviderAndBack) {
  start();
  // With no document open, even a malformed explode state is answered with doc.none_open: the
  // document is checked before the arguments' meaning.
  EXPECT_EQ(error_of("view.screenshot", {{"explode", "zz"}})["messageId"], "doc.none_open");
  ok("doc.new");
  const json none = error_of("view.screenshot", json::object());
  EXPECT_EQ(none["code"], "NO_RENDER_PROVIDER");
  EXPECT_EQ(none["messageId"], "render_router.no_provider");
  EXPECT_EQ(result_of("query.render_providers"), json({{"providers", json::array()}, {"count", 0}}));

  std::unique_ptr<test::WsClient> provider = core->connect();
  // Registering with no arguments shows the defaults: the name, the headless kind and screenshot
  // as the sole capability. The view.render refusal further down relies on that last default.
  const json registered = ok(*provider, "view.register_provider")["result"];
  EXPECT_EQ(registered["providerId"], "rp:1");
  EXPECT_EQ(registered["name"], "render provider");
  EXPECT_EQ(registered["kind"], "headless");
  EXPECT_EQ(registered["capabilities"], json({"screenshot"}));
  EXPECT_TRUE(registered["since"].is_string());
  // The event goes to the connection that registered as well as to the bystander, so both queues
  // are read.
  for (test::WsClient* each : {client.get(), provider.get()}) {
    const std::optional<json> changed = each->next_event("render.provider_changed");
    ASSERT_TRUE(changed);
    EXPECT_EQ((*changed)["payload"]["count"], 1);
  }

  const std::string shot = send(*client, "view.screenshot");
  const json request = requested(*provider);
  // The provider took rp:1 and the first picture request is expected as rq:2, not rq:1. The
  // literal depends on what was numbered before it, so an extra registration or picture above may
  // change it.
  EXPECT_EQ(request["requestId"], "rq:2");
  EXPECT_EQ(request["view"], nullptr);
  // Without a named view the request carries the camera itself and a null view; the iso request
  // below is the reverse.
  EXPECT_EQ(request["camera"], json({{"target", {{"x", 0.0}, {"y", 0.0}, {"z", 0.0}}},
                                     {"distance", 250.0},
                                     {"azimuth", -90.0},
                                     {"elevation", 30.0},
                                     {"projection", "perspective"}}));
  EXPECT_EQ(request["width"], 1024);
  EXPECT_EQ(request["height"], 768);
  EXPECT_EQ(request["style"], "shaded_edges");
  // This query is answered while the screenshot is still pending, so a waiting picture does not
  // block the caller's other commands.
  EXPECT_EQ(request["documentId"], result_of("query.documents")["current"]);
  const std::string png = solid_png(1024, 768, 90);
  EXPECT_EQ(answer(*provider, request, png)["result"], json({{"requestId", "rq:2"}, {"accepted", true}}));
  const json picture = reply(shot);
  ASSERT_EQ(picture["ok"], true) << picture;
  EXPECT_EQ(picture["result"]["format"], "png");
  EXPECT_EQ(picture["result"]["width"], 1024);
  // The caller gets the very bytes the provider sent, not a re-encoded picture.
  EXPECT_EQ(picture["result"]["data"], base64_encode(png));
  EXPECT_EQ(picture["result"]["bodyCount"], 0);
  EXPECT_EQ(picture["result"]["provider"]["providerId"], "rp:1");
  EXPECT_EQ(picture["result"]["style"], "shaded_edges");

  // A named view travels as its name; the shared camera does not move.
  const std::string iso = send(*client, "view.screenshot", {{"view", "iso"}, {"width", 64}, {"height", 64}});
  const json iso_request = requested(*provider);
  EXPECT_EQ(iso_request["view"], "iso");
  EXPECT_EQ(iso_request["camera"], nullptr);
  answer(*provider, iso_request, solid_png(64, 64, 1));
  EXPECT_EQ(reply(iso)["result"]["view"], "iso");

  // The provider's own failure reaches the caller word for word.
  const std::string failing = send(*client, "view.screenshot");
  // Sent directly because answer() can only supply data; a request is closed by either data or
  // failure.
  ok(*provider, "view.provide_image", {{"requestId", requested(*provider)["requestId"]}, {"failure", "GPU lost"}});
  const json failed = reply(failing);
  EXPECT_EQ(failed["error"]["code"], "RENDER_FAILED");
  EXPECT_EQ(failed["error"]["message"], "GPU lost");
  EXPECT_FALSE(failed["error"].contains("messageId"));

  // One provider is connected but it offers just screenshot. The refusal differs from having no
  // provider at all, and connected: 1 tells the caller so.
  const json render = error_of("view.render", json::object());
  EXPECT_EQ(render["messageId"], "render_router.no_capable_provider");
  EXPECT_EQ(render["details"], json({{"capability", "render"}, {"connected", 1}}));

  // A provider that can path-trace gets the trace numbers; the caller gets them back beside the picture.
  std::unique_ptr<test::WsClient> tracer = core->connect();
  // The first provider stays connected, so the request arriving at this one shows that routing
  // goes by capability, not by who registered first.
  ok(*tracer, "view.register_provider", {{"name", "tracer"}, {"capabilities", {"render"}}});
  const std::string traced = send(*client, "view.render", {{"samples", 8}, {"seed", 3}});
  const json trace_request = requested(*tracer);
  // Samples and seed come from the caller; bounces 3 and exposure 1.0 are filled in by the core,
  // so the provider receives a complete set.
  EXPECT_EQ(trace_request["trace"], json({{"samples", 8}, {"bounces", 3}, {"exposure", 1.0}, {"seed", 3}}));
  EXPECT_EQ(trace_request["style"], "");
  EXPECT_EQ(trace_request["width"], 640);
  answer(*tracer, trace_request, solid_png(640, 480, 200));
  const json photo = reply(traced);
  ASSERT_EQ(photo["ok"], true) << photo;
  EXPECT_EQ(photo["result"]["samples"], 8);
  EXPECT_EQ(photo["result"]["provider"]["name"], "tracer");
  EXPECT_FALSE(photo["result"].contains("style"));
}

TEST_F(RenderCommands, RefusalsOfPicturesAndOfProviders) {
  start();
  ok("doc.new");
  ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  std::unique_ptr<test::WsClient> provider = core->connect();
  ok(*provider, "view.register_provider", {{"name", "P"}});
  // Each refused before any provider is asked.
  expect_refusals("view.screenshot",
                  {{"a body's id as the explode state", {{"explode", "bd:1"}}, "INVALID_ARGUMENT",
                    "render.explode_state_id", {{"state", "bd:1"}}, {"bd:1"}},
                   {"no id at all", {{"explode", "x"}}, "INVALID_ARGUMENT", "render.explode_state_id", {{"state", "x"}},
                    json::array()},
                   {"a state the document lacks", {{"explode", "ex:9"}}, "UNKNOWN_ENTITY",
                    "entity.unknown_explode_state", {{"id", "ex:9"}}, {"ex:9"}},
                   {"both bad: explode first", {{"explode", "x"}, {"section", "y"}}, "INVALID_ARGUMENT",
                    "render.explode_state_id"},
                   {"a section state the document lacks", {{"section", "sx:3"}}, "UNKNOWN_ENTITY",
                    "entity.unknown_section_state", {{"id", "sx:3"}}, {"sx:3"}}});
  // The provider here cannot render either, yet the refusal is about the section state: the
  // argument is judged before a capable provider is sought.
  expect_refusals("view.render", {{"a body's id as the section state", {{"section", "bd:1"}}, "INVALID_ARGUMENT",
                                   "render.section_state_id", {{"state", "bd:1"}}, {"bd:1"}}});
  // Absence can only be shown by waiting, and a passing run spends the whole timeout, hence the
  // short 100 ms.
  EXPECT_FALSE(provider->next_event("render.requested", std::chrono::milliseconds(100)));

  const json empty = ask(*provider, "view.provide_image", {{"requestId", "rq:99"}});
  EXPECT_EQ(empty["error"]["code"], "SCHEMA_VALIDATION_FAILED");
  EXPECT_EQ(empty["error"]["details"]["violations"],
            json::array({{{"path", "(root)"},
                          {"message", R"(must match one of the forms {"required":["data"]} or {"required":["failure"]})"}}}));
  // The schema's maxLength counts characters: 4096 of two bytes each still reach the request.
  std::string accented;
  for (int i = 0; i < 4096; ++i) accented += "\xc3\xa9";
  const json at_limit = ask(*provider, "view.provide_image", {{"requestId", "rq:99"}, {"failure", accented}});
  // No request rq:99 exists, so reaching this later refusal proves that the text of 8192 bytes
  // passed the schema.
  EXPECT_EQ(at_limit["error"]["code"], "UNKNOWN_RENDER_REQUEST") << at_limit;
  const json too_long = ask(*provider, "view.provide_image", {{"requestId", "rq:99"}, {"failure", std::string(4097, 'a')}});
  EXPECT_EQ(too_long["error"]["code"], "SCHEMA_VALIDATION_FAILED") << too_long;
  EXPECT_EQ(too_long["error"]["message"], "view.provide_image: failure allows at most 4096 character(s).");
  // The caller never registered. The id is just as unknown as in the next call, so this code shows
  // that the sender is checked before the request.
  const json stranger = ask("view.provide_image", {{"requestId", "rq:99"}, {"data", "AAAA"}});
  EXPECT_EQ(stranger["error"]["code"], "NOT_A_RENDER_PROVIDER");
  const json stale = ask(*provider, "view.provide_image", {{"requestId", "rq:99"}, {"data", "AAAA"}});
  EXPECT_EQ(stale["error"]["code"], "UNKNOWN_RENDER_REQUEST");
  EXPECT_EQ(stale["error"]["message"], "Render request rq:99 is not outstanding for P.");

  // An AI may draw for itself, never pose as the window a person looks at.
  std::unique_ptr<test::WsClient> ai = core->connect();
  ok(*ai, "core.identify", {{"kind", "ai"}, {"name", "assistant"}});
  const json posing = ask(*ai, "view.register_provider", {{"kind", "viewport"}});
  EXPECT_EQ(posing["error"]["code"], "INVALID_ARGUMENT");
  EXPECT_EQ(posing["error"]["message"], "A connection that identified as ai cannot register a viewport provider.");
  EXPECT_FALSE(posing["error"].contains("messageId"));
  EXPECT_EQ(posing["error"]["details"], json({{"kind", "viewport"}}));
  // The refused viewport attempt used up no number and did not bar the connection: the same socket
  // registers as headless and gets rp:2.
  EXPECT_EQ(ok(*ai, "view.register_provider", {{"kind", "headless"}, {"name", "A"}})["result"]["providerId"], "rp:2");
  const json listed = result_of("query.render_providers");
  EXPECT_EQ(listed["count"], 2);
  EXPECT_EQ(listed["providers"][1]["name"], "A");
  ai->close();
  // The core notices a closed socket in its own time, so the count is polled. Waiting also leaves
  // P as the one provider for the screenshots below.
  ASSERT_TRUE(test::eventually([&] { return result_of("query.render_providers")["count"] == 1; }));

  // The provider goes away with two pictures pending: both callers hear so.
  client->drain();
  const std::string first = send(*client, "view.screenshot");
  const std::string second = send(*client, "view.screenshot");
  // Both requests are taken off the provider's queue before it closes, so each picture is known to
  // be outstanding with it when the connection goes.
  requested(*provider);
  requested(*provider);
  provider->close();
  for (const std::string& id : {first, second}) {
    const json gone = reply(id);
    EXPECT_EQ(gone["error"]["code"], "NO_RENDER_PROVIDER") << gone;
    EXPECT_EQ(gone["error"]["messageId"], "render_router.provider_disconnected") << gone;
  }
  // The drain before the two screenshots discarded the events from the registrations and from the
  // other provider's leaving, so this one reports P's departure.
  const std::optional<json> changed = client->next_event("render.provider_changed");
  ASSERT_TRUE(changed);
  EXPECT_EQ((*changed)["payload"]["count"], 0);
}

TEST_F(RenderCommands, ATurntableTurnsTheCameraFrameByFrameIntoOneGif) {
  start();
  ok("doc.new");
  ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  std::unique_ptr<test::WsClient> provider = core->connect();
  ok(*provider, "view.register_provider");
  const fs::path path = files / "turn.gif";

  const std::string video = send(*client, "export.video", {{"frames", 4}, {"path", path.string()}});
  std::vector<double> azimuths;
  for (int frame = 0; frame < 4; ++frame) {
    const json request = requested(*provider);
    EXPECT_EQ(request["width"], 640);
    azimuths.push_back(request["camera"]["azimuth"]);
    // The shades are 10, 50, 90 and 130. Being distinct, they account for the 4 colours in the
    // result and let a decoded frame be matched to its place.
    answer(*provider, request, solid_png(640, 480, static_cast<std::uint8_t>(40 * frame + 10)));
  }
  // A full turn over 4 frames is 90 degrees a step from the default azimuth of -90. It stops at
  // 180: a frame at 270 would repeat the first one when the GIF loops.
  EXPECT_EQ(azimuths, (std::vector<double>{-90, 0, 90, 180}));
  const json done = reply(video);
  ASSERT_EQ(done["ok"], true) << done;
  const json& result = done["result"];
  EXPECT_EQ(result["frames"], 4);
  EXPECT_EQ(result["fps"], 20.0);
  // GIF delays are whole hundredths of a second: 100 / 20 fps is 5, and 4 frames of 5 hundredths
  // last 0.2 s.
  EXPECT_EQ(result["delay"], 5);
  EXPECT_EQ(result["seconds"], 0.2);
  EXPECT_EQ(result["colours"], 4);
  EXPECT_EQ(result["bodyCount"], 1);
  EXPECT_EQ(result["path"], path.string());
  EXPECT_EQ(result["bytes"], fs::file_size(path));
  const std::optional<test::GifFrames> gif = test::read_gif(test::read_text(path));
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->frames.size(), 4u);
  EXPECT_EQ(gif->width, 640);
  EXPECT_EQ(gif->height, 480);
  EXPECT_EQ(gif->delays_ms, (std::vector<int>{50, 50, 50, 50}));
  // Frame index 2 was drawn with shade 40 * 2 + 10 = 90, so the frames were written in the order
  // they were asked for.
  EXPECT_EQ(gif->frames[2][0], 90);

  // A preview draws everything and writes nothing; 30 fps is as near as hundredths come.
  const std::string preview = send(*client, "export.video", {{"frames", 2}, {"fps", 30}, {"preview", true}});
  for (int frame = 0; frame < 2; ++frame) answer(*provider, requested(*provider), solid_png(640, 480, 7));
  const json previewed = reply(preview);
  ASSERT_EQ(previewed["ok"], true) << previewed;
  // 100 / 30 is 3.33 hundredths, rounded to 3. The fps reported is the rate that delay really
  // gives, 100 / 3, not the 30 asked for.
  EXPECT_EQ(previewed["result"]["delay"], 3);
  EXPECT_EQ(previewed["result"]["fps"], 33.333333333333336);
  EXPECT_FALSE(previewed["result"].contains("path"));

  // A provider's wrong size or bad bytes end the video, and nothing is written.
  const fs::path spoilt = files / "spoilt.gif";
  const std::string wrong = send(*client, "export.video", {{"frames", 2}, {"path", spoilt.string()}});
  // The PNG is 800 x 600 while answer() declares the requested 640 x 480. The second frame is
  // good, so the refusal must single out frame 1.
  answer(*provider, requested(*provider), solid_png(800, 600, 7));
  answer(*provider, requested(*provider), solid_png(640, 480, 7));
  const json unreadable = reply(wrong);
  EXPECT_EQ(unreadable["error"]["code"], "RENDER_FAILED");
  EXPECT_EQ(unreadable["error"]["messageId"], "video_frame.unreadable");
  EXPECT_EQ(unreadable["error"]["messageArgs"]["frame"], "1");
  const std::string garbled = send(*client, "export.video", {{"frames", 2}, {"path", spoilt.string()}});
  // Sent directly because answer() would encode the text properly. The provider's call itself
  // succeeds; the bad data is reported to whoever asked for the video.
  ok(*provider, "view.provide_image", {{"requestId", requested(*provider)["requestId"]}, {"data", "not base64!"}});
  const json not_base64 = reply(garbled);
  EXPECT_EQ(not_base64["error"]["messageId"], "video_frame.not_base64");
  EXPECT_EQ(not_base64["error"]["messageArgs"],
            json({{"frame", "1"}, {"frames", "2"}, {"provider", "render provider"}}));
  // Both failed videos were given this path, so one check after the second covers the two.
  EXPECT_FALSE(fs::exists(spoilt));

  // Most rows set preview so that a missing path is not what gets refused. The replay row names an
  // explode state the document lacks, yet is refused for being a replay. In the last row 73 * 1920
  // * 1080 = 151372800 pixels.
  expect_refusals(
      "export.video",
      {{"no turn", {{"degrees", 0}, {"preview", true}}, "INVALID_ARGUMENT", "video_refusal.degrees_every_frame_would"},
       {"a replay's timing on a turntable", {{"stepSeconds", 1}, {"preview", true}}, "INVALID_ARGUMENT",
        "video_refusal.stepseconds_replay_timing_turntable"},
       {"a replay exploded", {{"kind", "replay"}, {"explode", "ex:1"}, {"preview", true}}, "INVALID_ARGUMENT",
        "video_refusal.replay_drawn_exploded_sectioned"},
       {"open beside preview", {{"open", true}, {"preview", true}}, "INVALID_ARGUMENT",
        "path_argument.open_beside_preview"},
       {"path beside preview", {{"path", path.string()}, {"preview", true}}, "INVALID_ARGUMENT",
        "path_argument.path_beside_preview"},
       {"no path", json::object(), "INVALID_ARGUMENT", "path_argument.path_required"},
       {"too many pixels",
        {{"frames", 73}, {"width", 1920}, {"height", 1080}, {"preview", true}},
        "INVALID_ARGUMENT",
        "video_refusal.frames_x_pixels_more",
        {{"frames", 73}, {"width", 1920}, {"height", 1080}, {"frame_pixels", 151372800}}}});
}

TEST_F(RenderCommands, AReplayDrawsTheModelAsEachStepLeftIt) {
  start();
  ok("doc.new");
  // The 10 mm boxes start at x = 0, 20 and 40, so they stay apart and each step adds exactly one
  // body.
  for (int i = 0; i < 3; ++i) ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}, {"origin", {{"x", 20 * i}}}});
  // Kept for comparison at the end, where the list of documents must be just what it was before
  // the replay.
  const json documents = result_of("query.documents");
  // With no renderer connected the core tries to start one, which this build does not carry.
  const json unstarted = error_of("export.video", {{"kind", "replay"}, {"preview", true}});
  EXPECT_EQ(unstarted["code"], "NO_RENDER_PROVIDER");
  EXPECT_EQ(unstarted["messageId"], "render_worker.could_not_start");
  EXPECT_TRUE(unstarted["messageArgs"]["problem"].is_string());
  std::unique_ptr<test::WsClient> provider = core->connect();
  ok(*provider, "view.register_provider", {{"name", "worker"}});
  const fs::path path = files / "replay.gif";

  const std::string video = send(*client, "export.video", {{"kind", "replay"}, {"path", path.string()}});
  std::vector<std::string> held;
  for (int frame = 0; frame < 3; ++frame) {
    const json request = requested(*provider);
    held.push_back(request["documentId"]);
    // The provider draws the held model: it goes there and colours the frame by its bodies.
    ok(*provider, "core.switch_document", {{"document", request["documentId"]}});
    // Asked on the provider's connection after its switch, so it counts the bodies in the held
    // model: 1, 2, then 3 as the steps go by, giving shades 60, 120 and 180.
    const std::size_t bodies = ok(*provider, "query.tree")["result"]["bodyCount"].get<std::size_t>();
    answer(*provider, request, solid_png(640, 480, static_cast<std::uint8_t>(60 * bodies)));
  }
  // The frames are drawn from a separate document, so the replay does not step the caller's own
  // model back and forth.
  EXPECT_NE(held[0], documents["current"]);
  const json done = reply(video);
  ASSERT_EQ(done["ok"], true) << done;
  EXPECT_EQ(done["result"]["kind"], "replay");
  EXPECT_EQ(done["result"]["frames"], 3);
  EXPECT_EQ(done["result"]["steps"].size(), 3u);
  EXPECT_EQ(done["result"]["steps"][0]["command"], "body.box");
  // Two frames of 1 s and a last one held for 3 s, so the finished model stays in sight longer;
  // the GIF's delays below say the same.
  EXPECT_EQ(done["result"]["seconds"], 5.0);
  const std::optional<test::GifFrames> gif = test::read_gif(test::read_text(path));
  ASSERT_TRUE(gif);
  ASSERT_EQ(gif->frames.size(), 3u);
  EXPECT_EQ(gif->delays_ms, (std::vector<int>{1000, 1000, 3000}));
  EXPECT_EQ((std::vector<int>{gif->frames[0][0], gif->frames[1][0], gif->frames[2][0]}), (std::vector<int>{60, 120, 180}));
  // No held model is left behind.
  EXPECT_EQ(result_of("query.documents"), documents);
  // The provider had switched into the last held document itself, and even so it is gone:
  // switching to it again is refused.
  EXPECT_EQ(ask(*provider, "core.switch_document", {{"document", held.back()}})["ok"], false);
}

}  // namespace
}  // namespace kelvo::e2e
