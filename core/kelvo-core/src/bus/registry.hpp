#pragma once
// The table of commands: name, description, argument schema, read-only flag and handler.
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "bus/outcome.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

struct Context;
using Handler = std::function<Outcome(Context&)>;

struct CommandSpec {
  std::string name;
  std::string summary;
  json schema;
  bool readOnly = false;
  Handler handler;
};

class Registry {
public:
  using Map = std::map<std::string, CommandSpec, std::less<>>;

  // Throws std::logic_error on a second registration of a name: two handlers for one name is a bug.
  void add(CommandSpec command_spec);
  const CommandSpec* find(std::string_view name) const;
  std::size_t size() const { return commands_.size(); }
  Map::const_iterator begin() const { return commands_.begin(); }
  Map::const_iterator end() const { return commands_.end(); }
  Map::const_iterator lower_bound(std::string_view name) const { return commands_.lower_bound(name); }

private:
  Map commands_;
};

// Every command family the core has, registered in its fixed order.
void register_phase0_commands(Registry& registry);

}  // namespace kelvo::bus
