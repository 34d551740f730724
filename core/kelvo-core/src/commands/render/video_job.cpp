/*
 * Draws the frames of a video one after another and turns them into a GIF. ask_frame requests a
 * picture, frame_arrived stores it and asks for the next, and after the last one
 * assemble_and_write encodes the file. The shared VideoJob carries the state between these
 * callbacks, and the number of PNGs in it is the index of the next frame. An ending goes through
 * finish_video, which drops the held replay model and answers the caller at most once.
 */
#include "video_job.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/base64.hpp"
#include "base/build_info.hpp"
#include "base/files.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_work.hpp"
#include "document_frame/file_arguments.hpp"
#include "document_frame/file_refusals.hpp"
#include "document/assembly_records.hpp"
#include "document/camera.hpp"
#include "kelvo/messages.hpp"
#include "modelling/camera_json.hpp"
#include "picture/gif_writer.hpp"
#include "replay/replay_steps.hpp"

namespace kelvo::bus {

namespace video_job_detail {

constexpr Refusal not_base64{ErrorCode::render_failed, "video_frame.not_base64",
                             "Frame {frame} of {frames} came back from {provider} as data that is not base64.",
                             "Check the provider log; view.screenshot draws one frame alone and shows whether the "
                             "provider is answering."};
constexpr Refusal unreadable{ErrorCode::render_failed, "video_frame.unreadable",
                             "Frame {frame} of {frames} could not be read: {reason}",
                             "Check the provider log; view.screenshot draws one frame alone and shows whether the "
                             "provider answers the size it was asked for."};
constexpr Refusal held_model_gone{ErrorCode::render_failed, "video_replay.held_model_gone",
                                  "Step {step} of {frames} could not be held for drawing: the held model is gone.",
                                  "Export again; nothing was written."};
// The select on what names the step by its feature or by its command; hold_step_model passes
// "feature" when the step has a label.
constexpr Refusal step_not_rebuilt{
    ErrorCode::result_invalid, "video_replay.step_not_rebuilt",
    "Step {step} of {frames}: the model as it stood after {what, select, feature {{label} ({feature})} other "
    "{{command}}} could not be rebuilt, so its frame cannot be drawn: {reason}",
    "Fix or suppress that step (feature.suppress), then export again."};
constexpr Refusal no_connect{ErrorCode::no_render_provider, "render_worker.no_connect",
                             "Kelvo started kelvo-render to draw the replay, but it did not connect within {seconds} "
                             "seconds.",
                             "Its own log, render.log in the folder query.diagnostics names, says why. Export again "
                             "once it is running, or run kelvo-render yourself."};
// A bare template and not a Refusal, because ask_next_frame keeps the code of the error it wraps
// and replaces the message alone.
constexpr MessageTemplate frame_unasked{"video.frame_unasked",
                                        "Frame {frame} of {frames} could not be asked for: {reason}"};

constexpr std::string_view replay_needs_renderer =
    "No kelvo-render is connected to draw the replay: its steps are held where no Kelvo window can show them, so "
    "only kelvo-render can draw them.";
constexpr std::string_view replay_needs_renderer_hint =
    "Run kelvo-render (an AI connected through Kelvo's MCP server starts one itself), then export again.";

// The refusal as a sentence nested in another: lowered, and identified only while it still reads as
// its template rendered.
json reason_payload(const Error& error) {
  // A second capital marks an abbreviation, which keeps its case: "No renderer" becomes "no
  // renderer", while "PNG data" stays as it is.
  std::string message = error.message;
  if (message.size() > 1 && message[0] >= 'A' && message[0] <= 'Z' && !(message[1] >= 'A' && message[1] <= 'Z')) {
    message = lower_first_letter(std::move(message));
  }
  if (!error.message_still_identified()) return message_payload(message, {}, json());
  return message_payload(message, error.messageMark->id, error.messageArgs);
}

// May be called repeatedly: clearing the id turns the next call into a no-op. assemble_and_write
// and finish_video both call it for the same job.
void release_held(VideoJob& job) {
  if (job.held_id.empty()) return;
  job.session->drop_held_slot(job.held_id);
  job.held_id.clear();
}

// The model as it stood after step `index`, held where only a headless provider draws it.
bool hold_step_model(VideoJob& job, std::size_t index, Error& refusal) {
  const ReplayStep& step = job.steps[index];
  // Takes the records from the start through the step's own, hence the + 1: an operation index of
  // 4 gives the five records 0 to 4, including those that get no frame.
  const std::vector<journal::Record> recipe(job.operations.begin(),
                                            job.operations.begin() + static_cast<std::ptrdiff_t>(step.operation + 1));
  // The rebuild goes into a fresh scratch session, so the document the caller is working on is not
  // the one being rolled back and forth.
  std::unique_ptr<Session> scratch = make_scratch_session(*job.session);
  const RebuildResult built =
      replay_step_models(*job.registry, *job.session, job.parameters, job.document_path, recipe, *scratch);
  const json step_args{{"step", index + 1}, {"frames", job.frames}};
  if (built.ok && scratch->documents.front().document) {
    // Copied out because the scratch session is destroyed when this function returns.
    doc::Document model = *scratch->documents.front().document;
    // One held slot serves the whole replay: the first step adds it and later steps replace its
    // document. Replacing returns the id to use from then on, so held_id and the picture request
    // must both take it.
    if (!job.held_id.empty()) {
      std::optional<std::string> replaced = job.session->replace_held_document(job.held_id, std::move(model));
      if (!replaced) {
        // The slot no longer exists, so the id is forgotten and release_held will not try to drop
        // it.
        job.held_id.clear();
        refusal = make_error(held_model_gone, step_args);
        return false;
      }
      job.held_id = *replaced;
    } else {
      job.held_id = job.session->add_held_slot(std::move(model));
    }
    job.picture_request.document_id = job.held_id;
    return true;
  }
  json args = step_args;
  args["what"] = step.label.empty() ? "command" : "feature";
  args["label"] = step.label;
  args["feature"] = step.feature_id;
  args["command"] = step.command;
  args["reason"] = json{{"message", built.message}};
  refusal = make_error_with_entities(step_not_rebuilt, std::move(args),
                                     step.feature_id.empty() ? std::vector<std::string>{}
                                                             : std::vector<std::string>{step.feature_id});
  return false;
}

// The requested size is passed along with the PNG, and a failure is reported through refusal with
// the frame counted from 1.
std::optional<picture::DecodedPicture> decode_frame(const VideoJob& job, std::size_t index, Error& refusal) {
  std::string reason;
  std::optional<picture::DecodedPicture> decoded = picture::decode_picture_rgb(
      job.pngs[index], static_cast<std::uint32_t>(job.width), static_cast<std::uint32_t>(job.height), reason);
  if (!decoded) {
    refusal = make_error(unreadable, {{"frame", std::to_string(index + 1)},
                                      {"frames", std::to_string(job.frames)},
                                      {"reason", reason}});
  }
  return decoded;
}

// Goes over the frames twice: the first pass gathers the colours of the whole video for one shared
// palette, the second writes the frames with it. Decoding again in the second pass means one
// decoded frame is in memory at a time. At 640 x 480 in RGB that is 921,600 bytes instead of about
// 55 million for sixty frames.
void assemble_and_write(VideoJob& job) {
  release_held(job);
  Error refusal;
  picture::ColourHistogram histogram;
  for (std::size_t i = 0; i < job.pngs.size(); ++i) {
    const std::optional<picture::DecodedPicture> frame = decode_frame(job, i, refusal);
    if (!frame) return finish_video(job, Outcome::failure(refusal));
    histogram.add(*frame);
  }
  picture::GifPalette palette = histogram.palette(256);
  // Three bytes make one colour. This has to be read before the palette is moved into the writer.
  const std::size_t colours = palette.colours.size() / 3;
  picture::GifWriter writer;
  writer.start(static_cast<std::uint32_t>(job.width), static_cast<std::uint32_t>(job.height), std::move(palette),
               job.delay);
  for (std::size_t i = 0; i < job.pngs.size(); ++i) {
    const std::optional<picture::DecodedPicture> frame = decode_frame(job, i, refusal);
    if (!frame) return finish_video(job, Outcome::failure(refusal));
    const bool last = i + 1 == job.pngs.size();
    const std::uint16_t delay = job.replay && last ? final_replay_delay(job.delay) : job.delay;
    if (!writer.add_frame(*frame, delay)) {
      return finish_video(job, Outcome::failure(unreadable, {{"frame", std::to_string(i + 1)},
                                                             {"frames", std::to_string(job.frames)},
                                                             {"reason", "it is not the size the video was asked for."}}));
    }
    // Swapping with an empty string gives the PNG's memory back, which clear() need not do. The
    // first pass cannot do this because the data is decoded once more here.
    std::string().swap(job.pngs[i]);
  }
  const std::string bytes = writer.finish();
  json reply = job.summary;
  reply["colours"] = colours;
  reply["bytes"] = bytes.size();
  reply["provider"] = job.provider;
  const DocumentSlot& slot = job.session->documents[job.session->slot_index_for(job.client_id)];
  reply["bodyCount"] = slot.document ? slot.document->bodies().size() : 0;
  // A preview stops after the full encoding, so its colour and byte counts are those of the real
  // bytes.
  if (job.preview) return finish_video(job, Outcome::success(std::move(reply)));

  files::AtomicWriteOptions options;
  options.attempts = 6;
  options.first_retry_delay_ms = 20;
  // With rescue on, the bytes may land in a file beside the one asked for. The reply and the
  // opening below therefore use written.path and not job.path.
  options.rescue = true;
  const files::AtomicWriteResult written = files::atomic_write(job.path, bytes, options);
  if (written.status == files::AtomicWriteResult::failed) {
    return finish_video(job, write_failure_refusal(written, "image", "export"));
  }
  reply["path"] = path_to_utf8(written.path);
  if (!written.message.empty()) reply["message"] = written.message;
  report_open_result(reply, job.open, written.path);
  finish_video(job, Outcome::success(std::move(reply)));
}

// index is the zero-based frame that has just arrived, so the one that could not be requested is
// index + 2 counted from 1: after frame 0 the message speaks of frame 2.
void ask_next_frame(const std::shared_ptr<VideoJob>& job, std::size_t index) {
  Error refusal;
  if (ask_frame(job, refusal)) return;
  // result_invalid is the code of step_not_rebuilt, whose message already names the step; other
  // refusals are wrapped to say which frame they concern.
  if (refusal.code != ErrorCode::result_invalid) {
    const json args{{"frame", index + 2}, {"frames", job->frames}, {"reason", reason_payload(refusal)}};
    refusal.message = render_message(frame_unasked.text, args);
    // Message, mark and arguments are replaced together, since a mark left from the inner error
    // would describe a different sentence.
    refusal.messageMark = TemplateMark{std::string(frame_unasked.id), refusal.message};
    refusal.messageArgs = args;
  }
  finish_video(*job, Outcome::failure(std::move(refusal)));
}

void frame_arrived(const std::shared_ptr<VideoJob>& job, std::size_t index, const RenderResult& result) {
  // A result for a job that has already been answered is dropped.
  if (!job->done) return;
  if (!result.ok) {
    static constexpr PlainSentence frame_failed{"Frame {frame} of {frames} could not be drawn: {reason}"};
    // Works on a copy of the provider's error, so its code and other fields survive and the
    // message alone gains the frame number.
    Error error = result.error;
    error.message = frame_failed.render(
        {{"frame", std::to_string(index + 1)}, {"frames", std::to_string(job->frames)}, {"reason", error.message}});
    return finish_video(*job, Outcome::failure(std::move(error)));
  }
  std::optional<std::string> png = base64_decode(result.data);
  if (!png) {
    return finish_video(*job, Outcome::failure(not_base64, {{"frame", std::to_string(index + 1)},
                                                            {"frames", std::to_string(job->frames)},
                                                            {"provider", result.provider.name}}));
  }
  // The next frame is requested after this one is stored, so appending keeps the PNGs in frame
  // order and puts this one at position index.
  job->pngs.push_back(std::move(*png));
  job->provider = provider_json(result.provider);
  if (job->pngs.size() < job->frames) return ask_next_frame(job, index);
  assemble_and_write(*job);
}

}  // namespace video_job_detail

std::uint16_t final_replay_delay(std::uint16_t delay) {
  // The product is formed in 32 bits and then capped to what 16 bits hold: 100 becomes 300, and
  // 30000 would give 90000 and becomes 65535.
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(3U * delay, 65535U));
}

bool ask_frame(const std::shared_ptr<VideoJob>& job, Error& refusal, std::string* label) {
  using namespace video_job_detail;
  // The count of stored PNGs is the index of the frame to ask for, so calling this again before
  // the result is in would request the same frame twice.
  const std::size_t index = job->pngs.size();
  if (job->replay && !hold_step_model(*job, index, refusal)) return false;
  // Copied after hold_step_model, which writes the id of this step's model into picture_request.
  RenderCallState wanted = job->picture_request;
  doc::ViewCamera camera = job->start_camera;
  if (!job->replay) {
    // Worked out from the starting bearing for each frame, so rounding does not add up along the
    // turn. Four frames over 360 degrees are turned by 0, 90, 180 and 270.
    camera.azimuth = doc::normalize_angle(static_cast<double>(index) * job->degrees / static_cast<double>(job->frames) +
                                          job->start_camera.azimuth);
  }
  wanted.camera = doc::camera_to_json(camera);
  auto completion = [job, index](const RenderResult& result) { frame_arrived(job, index, result); };
  const bool asked = job->session->work().render_router.request(wanted, std::move(completion), refusal, label,
                                                         RenderAsk{std::string(screenshot_capability), std::nullopt});
  // The router's general refusal is reworded for a replay, because connecting a window would not
  // help there; the code is kept.
  if (!asked && job->replay && refusal.code == ErrorCode::no_render_provider) {
    refusal.message = std::string(replay_needs_renderer);
    refusal.hint = std::string(replay_needs_renderer_hint);
  }
  return asked;
}

// Runs after the handler has returned its deferred outcome, so a refusal here must go through
// finish_video to reach the caller.
void renderer_connected(const std::shared_ptr<VideoJob>& job, bool connected) {
  using namespace video_job_detail;
  if (!job->done) return;
  if (!connected) return finish_video(*job, Outcome::failure(no_connect, {{"seconds", "20"}}));
  Error refusal;
  if (!ask_frame(job, refusal)) finish_video(*job, Outcome::failure(std::move(refusal)));
}

void finish_video(VideoJob& job, const Outcome& outcome) {
  video_job_detail::release_held(job);
  // done is taken out and cleared before it is called, so a second finish, even one made from
  // inside the callback, answers nobody. The explicit null is needed because a moved-from
  // std::function is not guaranteed to be empty.
  std::function<void(const Outcome&)> done = std::move(job.done);
  job.done = nullptr;
  if (done) done(outcome);
}

}  // namespace kelvo::bus
