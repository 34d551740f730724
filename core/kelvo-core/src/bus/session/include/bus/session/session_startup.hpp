#pragma once
// The types of what start-up hands the session besides its documents: the user stores that
// commands change and start-up saves through hooks, and the result of starting a headless renderer.
#include <map>
#include <string>

#include "bus/settings/preference_registry.hpp"
#include "bus/settings/shortcut_table.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

// What the render-worker start hook answers: a renderer is on its way, or why none could be started.
struct RenderWorkerStart {
  bool started = false;
  std::string problem;  // one sentence for a person; empty when started
};

}  // namespace kelvo::bus
