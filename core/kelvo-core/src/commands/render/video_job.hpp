#pragma once
// One export.video call from its first frame request to its answer: frames asked of the render
// router one at a time, the PNGs kept until every one is in, a replay's model at each step held as
// a document only a headless provider can draw, and the GIF assembled and written at the end.
// Driven entirely by the router's callbacks on the main thread; every end goes through
// finish_video, so the held model is gone before the caller hears the answer.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/journal.hpp"
#include "bus/command/outcome.hpp"
#include "bus/session/render_router.hpp"
#include "document/assembly.hpp"
#include "document/assembly_records.hpp"
#include "document/document.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

class Registry;
class Session;

struct ReplayStep {
  std::uint64_t operation = 0;  // into the job's operations
  std::string feature_id;       // ft:<n>, or empty
  std::string command;
  std::string label;
};

struct VideoJob {
  std::function<void(const Outcome&)> done;  // emptied once the caller has been answered
  Session* session = nullptr;
  std::string client_id;
  RenderCallState picture_request;
  doc::ViewCamera start_camera;
  std::uint64_t frames = 0;
  double degrees = 360.0;
  std::uint16_t delay = 5;  // hundredths of a second
  bool preview = false;
  bool open = false;
  std::filesystem::path path;
  std::int32_t width = 0;
  std::int32_t height = 0;
  json summary;                    // the reply's base object
  std::vector<std::string> pngs;   // one per frame received, in order
  json provider;                   // the provider of the latest frame; null until one arrives
  bool replay = false;
  const Registry* registry = nullptr;
  std::vector<doc::DocumentParameter> parameters;
  std::filesystem::path document_path;
  std::vector<journal::Record> operations;
  std::vector<ReplayStep> steps;
  std::string held_id;  // the model held for drawing; empty when none is
};

// Asks the router for the next frame; false with the refusal when it did not take the request.
// `label` receives the request id the router gave.
bool ask_frame(const std::shared_ptr<VideoJob>& job, Error& refusal, std::string* label = nullptr);
// What the router's wait for a headless renderer calls: whether one connected in time.
void renderer_connected(const std::shared_ptr<VideoJob>& job, bool connected);
// Drops the held model, if any, then answers the caller once.
void finish_video(VideoJob& job, const Outcome& outcome);

// A replay's last frame stays three delays, held within the format's 16 bits.
std::uint16_t final_replay_delay(std::uint16_t delay);

}  // namespace kelvo::bus
