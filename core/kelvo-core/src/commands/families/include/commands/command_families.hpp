#pragma once
// Every command family of the core, registered in one call.
namespace kelvo::bus {

class Registry;

// What the core was started to allow, which decides whether some commands exist at all.
struct CommandFamilyOptions {
  // core.shutdown, with --allow-remote-shutdown only: it stops the core for whoever asks.
  bool allow_remote_shutdown = false;
};

void register_command_families(Registry& registry, const CommandFamilyOptions& options = {});

}  // namespace kelvo::bus
