#pragma once
// The table of commands, keyed by name in byte order (the order query.commands lists them in), and
// the optional libraries the program links.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/command_def.hpp"

namespace kelvo::bus {

class HandlerRunner;

class Registry {
public:
  using Map = std::map<std::string, CommandDef, std::less<>>;

  // Throws std::logic_error on a second registration of a name (two handlers for one name is a
  // bug) and on a command that declares no class. A command with an `after_registration` hook
  // waits, unfound, for finish_registration.
  void add(CommandDef command);
  // Completes and adds the waiting commands, in the order they were added; a hook sees every
  // command added before this call.
  void finish_registration();
  const CommandDef* find(std::string_view name) const;
  std::size_t size() const { return commands_.size(); }
  Map::const_iterator begin() const { return commands_.begin(); }
  Map::const_iterator end() const { return commands_.end(); }
  Map::const_iterator lower_bound(std::string_view name) const { return commands_.lower_bound(name); }

  // How replays run these commands: the pipeline's road unless another was given.
  const HandlerRunner& runner() const;
  void use_runner(const HandlerRunner& runner) { runner_ = &runner; }

private:
  void install(CommandDef command);

  Map commands_;
  std::vector<CommandDef> waiting_;
  const HandlerRunner* runner_ = nullptr;
};


// One optional library of the core program and whether this build links it.
struct ComponentVersion {
  std::string_view name;
  bool enabled = false;
};

// kernel, solver, fonts and dxf, in that order: what the start line and query.version report of
// the program that runs these commands.
std::vector<ComponentVersion> component_versions(const Registry& registry);

}  // namespace kelvo::bus
