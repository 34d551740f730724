/*
 * Launches the renderer as a background process, or leaves a recently launched one alone, and
 * gives the caller a flag with a problem text. The holder is the state that calls share: its
 * running time decides between the two.
 */
#include "render_worker.hpp"

#include "base/companion_programs.hpp"

namespace kelvo::entry {

bus::RenderWorkerStart start_render_worker(process::Background& holder, log::Logger* logger,
                                           const std::filesystem::path& executable) {
  // Both parts must hold: a renderer 5 seconds old counts as started, while one that has exited or
  // has run 20 seconds or more is launched anew.
  if (process::process_still_running(holder) && holder.seconds_running() < renderer_connect_grace_seconds) {
    return {true, {}};
  }
  HelperLaunch launch = find_render_helper(executable);
  if (!launch.found) {
    if (logger) logger->log(log::warning, "kelvo-render could not be started: " + launch.problem);
    return {false, launch.problem};
  }
  std::string failure;
  if (!process::spawn_in_job(holder, std::filesystem::path(launch.command), launch.args, failure)) {
    std::string problem = "kelvo-render (" + launch.command + ") " + failure + ".";
    if (logger) logger->log(log::warning, problem);
    return {false, problem};
  }
  if (logger) {
    logger->log(log::info,
                "started kelvo-render (" + launch.layout + " layout) to draw a held document: " + launch.command);
  }
  return {true, {}};
}

std::function<bus::RenderWorkerStart()> render_worker_hook(std::shared_ptr<process::Background> holder,
                                                           std::shared_ptr<log::Logger> logger) {
  // The hook shares ownership of the holder and the log, so both last as long as it does; the log
  // may be null.
  return [holder = std::move(holder), logger = std::move(logger)] {
    return start_render_worker(*holder, logger.get(), executable_path());
  };
}

}  // namespace kelvo::entry
