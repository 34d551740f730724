#pragma once
// Starting the headless renderer when a command needs a picture of a document no window shows.
// Connecting to the bus and offering pictures is the renderer's own business; the caller waits.
#include <filesystem>
#include <functional>
#include <memory>

#include "base/log.hpp"
#include "base/process.hpp"
#include "bus/session/session_startup.hpp"

namespace kelvo::entry {

// A renderer started this recently and still running is given time to connect, not replaced.
inline constexpr double renderer_connect_grace_seconds = 20.0;

// Starts the renderer found relative to `executable` in the holder (ending what it held), unless
// one started there less than the grace ago still runs. Logs what it did when there is a log.
bus::RenderWorkerStart start_render_worker(process::Background& holder, log::Logger* logger,
                                           const std::filesystem::path& executable);

// The session's hook: the running core's own path, the shared holder and the log.
std::function<bus::RenderWorkerStart()> render_worker_hook(std::shared_ptr<process::Background> holder,
                                                           std::shared_ptr<log::Logger> logger);

}  // namespace kelvo::entry
