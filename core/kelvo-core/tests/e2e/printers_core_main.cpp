// The core program with printer keys kept in its own memory instead of the desktop's Secret
// Service: the same start-up, bus and shutdown as kelvo-core, for end-to-end tests of the printer
// commands that must never touch a real keyring.
#include "base/credential_store.hpp"
#include "bus/command/session.hpp"
#include "core_entry.hpp"

int main(int argc, char** argv) {
  return kelvo::entry::run_core(argc, argv, {}, [](kelvo::bus::Session& session) {
    session.credentials = kelvo::platform::memory_credential_store();
  });
}
