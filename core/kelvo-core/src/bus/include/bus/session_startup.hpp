#pragma once
// The types of what start-up hands the session besides its documents: the user stores that
// commands change and start-up saves through hooks, and the result of starting a headless renderer.
#include <map>
#include <string>

#include "bus/preferences/preference_registry.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

// The shortcut overrides in force: action id to binding text, for the actions whose binding
// differs from the shipped one.
struct Shortcuts {
  std::map<std::string, std::string> overrides;
};

// What the render-worker start hook answers: a renderer is on its way, or why none could be started.
struct RenderWorkerStart {
  bool started = false;
  std::string problem;  // one sentence for a person; empty when started
};

}  // namespace kelvo::bus
