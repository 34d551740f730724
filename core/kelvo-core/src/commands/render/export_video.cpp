// export.video: a looping animated GIF of the model, a turntable about it or its timeline played
// back, every frame drawn by a render provider. Answered once every frame is in and the file
// written, or at the first failure; nothing is written unless every frame was drawn.
#include <cmath>
#include <memory>

#include "base/build_info.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "bus/session/session_work.hpp"
#include "document_frame/file_arguments.hpp"
#include "document_frame/path_arguments.hpp"
#include "render_commands.hpp"
#include "video_job.hpp"
#include "document/camera.hpp"
#include "modelling/camera_json.hpp"
#include "replay/replay_steps.hpp"

namespace kelvo::bus {
namespace export_video_detail {

constexpr Refusal replay_drawn_exploded_sectioned{
    ErrorCode::invalid_argument, "video_refusal.replay_drawn_exploded_sectioned",
    "A replay cannot be drawn exploded or sectioned: both are states of the finished model's bodies, and a step may "
    "not have those bodies yet.",
    "Leave explode and section out of a replay, or make a turntable (kind: \"turntable\") of the exploded or "
    "sectioned model."};
constexpr Refusal stepseconds_on_turntable{ErrorCode::invalid_argument,
                                           "video_refusal.stepseconds_replay_timing_turntable",
                                           "stepSeconds is a replay's timing, and this is a turntable.",
                                           "Send kind: \"replay\" to play the timeline back, or time the turntable "
                                           "with fps."};
constexpr Refusal degrees_zero{ErrorCode::invalid_argument, "video_refusal.degrees_every_frame_would",
                               "degrees is 0, so every frame would be the same picture.",
                               "Send 360 for a whole turn, or any other angle up to 360 either way; negative turns "
                               "the other way."};
constexpr Refusal nothing_to_replay{ErrorCode::invalid_argument, "video_refusal.model_step_made_feature",
                                    "This model has no step that made a feature or a body, so there is nothing to "
                                    "replay.",
                                    "Build the part first - a box, an extrude - then export its replay, or make a "
                                    "turntable of what is there."};
constexpr Refusal too_many_steps{ErrorCode::invalid_argument, "video_refusal.timeline_steps_make_geometry",
                                 "This timeline has {count} steps that make geometry, more than the {limit} one replay "
                                 "holds.",
                                 "Roll the timeline back (feature.set_rollback) to replay the first part of it, or "
                                 "suppress the steps a viewer does not need."};
// The limit is spelled out in the text, so it has to change together with max_video_pixels. Both
// suggestions fit under it: 360 x 640 x 480 is 110,592,000 pixels and 72 x 1920 x 1080 is
// 149,299,200.
constexpr Refusal too_many_pixels{ErrorCode::invalid_argument, "video_refusal.frames_x_pixels_more",
                                  "{frames} frames of {width} x {height} is {frame_pixels} pixels, more than the 150 "
                                  "million one video may hold.",
                                  "Send fewer frames or a smaller picture - 360 frames at 640 x 480, or 72 at 1920 x "
                                  "1080, both fit."};
constexpr Refusal could_not_start{ErrorCode::no_render_provider, "render_worker.could_not_start",
                                  "No kelvo-render is connected to draw the replay, and Kelvo could not start one: "
                                  "{problem}",
                                  "Run kelvo-render yourself (an AI connected through Kelvo's MCP server starts one), "
                                  "then export again."};

// Every frame's PNG is held until the GIF is assembled: this bounds the memory a call may take.
constexpr std::uint64_t max_video_pixels = 150'000'000;
// Counts the steps that get a frame, not the operations of the timeline; exactly 100 is still
// accepted. The command's summary repeats the number in words.
constexpr std::size_t max_replay_steps = 100;
// Milliseconds. The no_connect refusal built in renderer_connected says "20" seconds as fixed
// text, so the two must be changed together.
constexpr std::int64_t renderer_wait_ms = 20000;

// Decides which arguments apply, how many frames there are, and whether a frame differs from the
// last by its camera or by its model.
enum class VideoKind { turntable, replay };

// The fields give export_video its schema and the handler its readers, so a name, range or
// fallback is stated in one place. A new field must also be added to the object_schema list in
// export_video to be published.
struct VideoArguments {
  ChoiceField<VideoKind> kind{"kind",
                              "turntable takes the camera once about the part; replay plays the timeline back, one "
                              "frame per step that made a feature or a body.",
                              {{"turntable", VideoKind::turntable}, {"replay", VideoKind::replay}},
                              VideoKind::turntable};
  // For a replay the handler overwrites this count with the number of collected steps.
  IntegerField frames{"frames", "Turntable: how many pictures the turn is cut into; a replay ignores it.",
                      {.minimum = 2, .maximum = 360, .fallback = 60}};
  // The rate becomes a whole delay in frame_delay: 50 gives 2 hundredths and 1 gives 100, while 30
  // gives 3.33, stored as 3.
  IntegerField fps{"fps",
                   "Turntable: frames a second; a replay ignores it. A GIF holds each frame for a whole number of "
                   "hundredths of a second, so the reply's fps is the rate the file really plays at (20 and 25 are "
                   "exact; 30 plays at 33.3).",
                   {.minimum = 1, .maximum = 50, .fallback = 20}};
  // A turn of 360 over 60 frames moves 6 degrees a frame and ends at 354, one step before the
  // starting view.
  NumberField degrees{"degrees",
                      "Turntable: how far the camera travels; negative goes the other way; a replay ignores it. The "
                      "frames are evenly spaced from where the camera is now, the last one step short of the end, so a "
                      "full turn loops without a repeated frame.",
                      {.minimum = -360.0, .maximum = 360.0, .fallback = 360.0}};
  // Has no fallback on purpose of the check in the handler, which must tell a value that was sent
  // from one left out; the default of 1 second is supplied there with value_or.
  NumberField step_seconds{"stepSeconds",
                           "Replay only: how long each step stays up, rounded to a hundredth; 1 when left out.",
                           {.minimum = 0.1, .maximum = 10.0}};
  // The largest size alone does not break the pixel limit: at 1920 x 1920, or 3,686,400 pixels, 40
  // frames fit and 41 are refused.
  IntegerField width{"width", "Picture width in pixels.", {.minimum = 64, .maximum = 1920, .fallback = 640}};
  IntegerField height{"height", "Picture height in pixels.", {.minimum = 64, .maximum = 1920, .fallback = 480}};
  TextField style{"style", "Display style of every frame.", {.fallback = "shaded_edges", .choices = display_styles()}};
  TextField explode{"explode", "Turntable only: an explode state such as \"ex:1\", to draw every frame pulled apart."};
  TextField section{"section", "Turntable only: a section state such as \"sx:1\", to draw every frame cut open."};
  TextField path{"path",
                 "Absolute path of the GIF to write; required unless preview. If the file is locked the bytes land in "
                 "a stamped file beside it and the reply's path says so."};
  FlagField preview{"preview",
                    "Tell me, do not do it. Every frame is drawn and the whole GIF encoded exactly as a real call does, "
                    "and the bytes are thrown away: the reply carries the frame count, the colours and the byte count, "
                    "and no path because nothing landed. Send it without path."};
  SchemaField open{"open", open_schema()};
};

// Hundredths of a second, halves away from zero, never 0.
std::uint16_t frame_delay(double hundredths) {
  // A rate of 40 gives 2.5 hundredths, which rounds to 3. The cast does not check its range, so
  // callers must stay below 65536; the declared argument ranges reach at most 1000, from a
  // stepSeconds of 10.
  return static_cast<std::uint16_t>(std::max<long>(1, std::lround(hundredths)));
}

// Step numbers count from 1 and match the frame numbers used in refusals. An empty feature id or
// label is reported as null, which is what a step without a feature yields.
json steps_json(const std::vector<ReplayStep>& steps) {
  json list = json::array();
  for (std::size_t i = 0; i < steps.size(); ++i) {
    list.push_back({{"step", i + 1},
                    {"featureId", steps[i].feature_id.empty() ? json(nullptr) : json(steps[i].feature_id)},
                    {"command", steps[i].command},
                    {"label", steps[i].label.empty() ? json(nullptr) : json(steps[i].label)}});
  }
  return list;
}

// The steps of the timeline that made geometry, or the refusal when there are none or too many.
std::optional<Outcome> collect_replay(Context& context, const DocumentSlot& slot, VideoJob& job) {
  // The job takes its own copies of the parameters and records because later steps are rebuilt
  // after this call has returned. An edit made to the document meanwhile does not change the
  // remaining frames.
  const doc::Document& document = *slot.document;
  job.registry = context.registry;
  job.parameters.assign(document.parameters().begin(), document.parameters().end());
  job.document_path = slot.file_path;
  // ReplayStep::operation is an index into this filtered list, not into the slot's timeline.
  // hold_step_model cuts its recipe from the same list, so nothing may be inserted or removed once
  // the steps are collected.
  job.operations = filter_recipe_steps(plain_records(slot.timeline), *context.registry, *context.session);
  for (const ShownStep& shown : replayable_steps(job.operations, document)) {
    ReplayStep step;
    step.operation = shown.index;
    step.command = job.operations[shown.index].command;
    // A step may have made a body without a feature. Its id and label then stay empty, and a
    // refusal names it by its command instead.
    if (shown.feature) {
      step.feature_id = doc::id_text(doc::FeatureNumber{shown.feature->number});
      step.label = shown.feature->label;
    }
    job.steps.push_back(std::move(step));
  }
  if (job.steps.empty()) return Outcome::failure(nothing_to_replay);
  // Tested before any step is rebuilt, so an overlong timeline costs no modelling work.
  if (job.steps.size() > max_replay_steps) {
    return Outcome::failure(too_many_steps, {{"count", job.steps.size()}, {"limit", max_replay_steps}});
  }
  return std::nullopt;
}

// Refuses bad arguments first, then fills one shared VideoJob, and last either waits for a
// renderer or asks for the first frame. Failures found here are returned as the call's own answer;
// once a deferred outcome is returned, the answer comes through job->done instead.
Outcome export_video_handler(Context& context) {
  const VideoArguments& arguments = argument_fields<VideoArguments>();
  const json& args = context.args;
  const DocumentSlot& slot = context.document_slot();
  const bool replay = arguments.kind.read(args) == VideoKind::replay;
  const bool preview = arguments.preview.read(args);
  if (auto refused = check_path_or_preview(args, preview, "gif")) return std::move(*refused);
  const json* open_given = arguments.open.find(args);
  // A value that is not a boolean counts as false here rather than being converted.
  const bool open = open_given && open_given->is_boolean() && open_given->get<bool>();
  if (auto refused = refuse_open_with_preview(open, preview)) return std::move(*refused);
  // Presence is what is tested. Ignoring the two states would give a picture other than the one
  // asked for, so the call is refused instead.
  if (replay && (arguments.explode.present(args) || arguments.section.present(args))) {
    return Outcome::failure(replay_drawn_exploded_sectioned);
  }
  if (!replay && arguments.step_seconds.present(args)) return Outcome::failure(stepseconds_on_turntable);
  // Stays empty in a preview without a path. The path checks below are skipped then, and
  // assemble_and_write returns before it would use the path.
  const std::string path = arguments.path.find(args).value_or("");
  if (!preview) {
    if (auto refused = refuse_bad_path(path, "gif")) return std::move(*refused);
    if (open) {
      if (auto refused = check_openable_path(path, {"gif"})) return std::move(*refused);
    }
    // The folder is looked at before drawing starts, so a wrong path is reported at once and not
    // after the whole video has been drawn.
    if (auto refused = refuse_missing_output_folder(path, "export")) return std::move(*refused);
  }
  const std::int64_t fps = arguments.fps.read(args);
  const double degrees = arguments.degrees.read(args);
  const std::int64_t width = arguments.width.read(args);
  const std::int64_t height = arguments.height.read(args);
  // A replay ignores degrees, so 0 is refused for a turntable alone.
  if (!replay && degrees == 0.0) return Outcome::failure(degrees_zero);

  auto job = std::make_shared<VideoJob>();
  job->replay = replay;
  job->frames = static_cast<std::uint64_t>(arguments.frames.read(args));
  if (replay) {
    // From here on frames equals steps.size(), and frame i shows step i; ask_frame relies on that
    // when it uses the frame index to pick the step.
    if (auto refused = collect_replay(context, slot, *job)) return std::move(*refused);
    job->frames = job->steps.size();
  }
  // Within the declared ranges the product peaks at 360 x 1920 x 1920 = 1,327,104,000, far inside
  // 64 bits. For a replay this has to follow collect_replay, which sets the frame count. A video
  // of exactly the limit is accepted.
  const std::uint64_t frame_pixels = job->frames * static_cast<std::uint64_t>(width * height);
  if (frame_pixels > max_video_pixels) {
    return Outcome::failure(too_many_pixels,
                            {{"frames", job->frames}, {"width", width}, {"height", height}, {"frame_pixels", frame_pixels}});
  }
  job->session = context.session;
  // The id is kept so that the client's slot can be looked up again when the reply is built, by
  // which time the client may be on another document.
  job->client_id = context.connection->client_id();
  // A copy of the camera as it is now: moving the view while frames are being drawn does not bend
  // the turn.
  job->start_camera = slot.camera;
  job->degrees = degrees;
  // A stepSeconds of 0.25 becomes 25 hundredths, and 20 fps becomes 5.
  job->delay = replay ? frame_delay(arguments.step_seconds.find(args).value_or(1.0) * 100.0)
                      : frame_delay(100.0 / static_cast<double>(fps));
  job->preview = preview;
  job->open = open;
  job->path = std::filesystem::path(path);
  job->width = static_cast<std::int32_t>(width);
  job->height = static_cast<std::int32_t>(height);
  RenderCallState& picture = job->picture_request;
  picture.width = job->width;
  picture.height = job->height;
  picture.style = arguments.style.read(args);
  // Serves the turntable as it stands. For a replay hold_step_model replaces it with the id of the
  // held model before each request.
  picture.document_id = slot.document->id();
  if (!replay) {
    // Skipped for a replay, where both states were refused above; they stay null and the summary
    // reports them so.
    if (auto refused = resolve_view_states(args, slot, picture.explode, picture.section)) return std::move(*refused);
  }
  // The reply is worked out from the rounded delay, not from the arguments, so it tells how the
  // file plays: 60 frames at 30 fps have a delay of 3, hence 33.3 fps and 1.8 seconds. A replay's
  // last frame is held for three delays, hence frames + 2: five steps of 1 second last 7 seconds.
  const double delay = job->delay;
  const double frames = static_cast<double>(job->frames);
  job->summary = {{"kind", replay ? "replay" : "turntable"},
                  {"format", "gif"},
                  {"frames", job->frames},
                  {"fps", 100.0 / delay},
                  {"delay", job->delay},
                  {"seconds", (replay ? frames + 2 : frames) * delay / 100.0},
                  {"width", width},
                  {"height", height},
                  {"degrees", replay ? json(nullptr) : json(degrees)},
                  {"stepSeconds", replay ? json(delay / 100.0) : json(nullptr)},
                  {"steps", replay ? steps_json(job->steps) : json(nullptr)},
                  {"camera", doc::camera_to_json(job->start_camera)},
                  {"style", picture.style},
                  {"explode", picture.explode.is_null() ? json(nullptr) : picture.explode["explodeState"]},
                  {"section", picture.section.is_null() ? json(nullptr) : picture.section["sectionState"]}};
  // A filled done marks the job as unfinished. renderer_connected and frame_arrived return at once
  // when it is empty, so it must be set before either can run.
  job->done = context.complete;

  Session& session = *context.session;
  // Replay steps are held where a headless provider alone can draw them, so one is started if none
  // is connected. Without a start function in the settings, control falls through to ask_frame,
  // whose refusal tells the caller to run the renderer.
  if (replay && !session.work().render_router.has_headless_provider(screenshot_capability) && session.settings().render_worker_start) {
    const RenderWorkerStart started = session.settings().render_worker_start();
    if (!started.started) return Outcome::failure(could_not_start, {{"problem", started.problem}});
    // The lambda's copy of the shared pointer keeps the job alive after this function returns. No
    // frame has been requested yet, so the deferred outcome has no request id to carry as its
    // label.
    session.work().render_router.wait_for_provider([job](bool connected) { renderer_connected(job, connected); },
                                            renderer_wait_ms, std::string(screenshot_capability));
    return deferred_outcome("");
  }
  Error refusal;
  std::string label;
  // Asks for the first frame only. The later ones are requested from frame_arrived as the one
  // before comes in.
  if (ask_frame(job, refusal, &label)) return deferred_outcome(label);
  // The caller hears the refusal as this call's answer, not through the job.
  job->done = nullptr;
  // With done empty this does nothing but release a model that hold_step_model may have held
  // before the request was refused. Leaving done set would answer the caller twice.
  finish_video(*job, Outcome::failure(refusal));
  return Outcome::failure(std::move(refusal));
}

}  // namespace export_video_detail

// Marked readOnly although a call writes a file: the handler only reads the document, and replay
// steps are rebuilt in scratch sessions. The limits of 100 steps and 256 colours in the summary
// are plain text and must follow max_replay_steps and the palette size in assemble_and_write.
CommandDef export_video() {
  using namespace export_video_detail;
  const VideoArguments& arguments = argument_fields<VideoArguments>();
  return {
      .name = "export.video",
      .summary =
          "Write a video of the model as a looping animated GIF, which plays in any browser, chat or slide deck. kind "
          "turntable takes your camera once about the part, every frame a screenshot with only its bearing turned. "
          "kind replay plays the timeline back - one frame per step that made a feature or a body, each the model "
          "rebuilt to that step and drawn through your camera unturned, so the part builds itself, resting on the "
          "finished part at the end; it is drawn by a kelvo-render worker (Kelvo starts one when none is connected) "
          "and holds at most 100 steps. A GIF holds at most 256 colours, so smooth shading bands a little. The frames "
          "are drawn one after another - sixty take about as long as sixty screenshots - and nothing is written if "
          "any of them fails. Exporting changes nothing and cannot be undone; the file is written atomically.",
      .schema = object_schema({arguments.kind, arguments.frames, arguments.fps, arguments.degrees,
                               arguments.step_seconds, arguments.width, arguments.height, arguments.style,
                               arguments.explode, arguments.section, arguments.path, arguments.preview,
                               arguments.open}),
      .readOnly = true,
      .handler = export_video_handler,
      .command_class = CommandClass::other,
      .needs_document = true,
      .road = Road::own,
  };
}

}  // namespace kelvo::bus
