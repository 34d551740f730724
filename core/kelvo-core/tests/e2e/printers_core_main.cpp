// The core program with printer keys kept in its own memory instead of the desktop's Secret
// Service, and a printer's port 990 reached on the port KELVO_TEST_PORT_990 names: the same
// start-up, bus and shutdown as kelvo-core, for end-to-end tests of the printer commands that must
// never touch a real keyring nor bind a port below 1024.
#include <cstdlib>
#include <string>

#include "base/credential_store.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "core_entry.hpp"
#include "port_mapping_dialer.hpp"

int main(int argc, char** argv) {
  return kelvo::entry::run_core(argc, argv, {}, [](kelvo::bus::Session& session) {
    session.settings().credentials = kelvo::platform::memory_credential_store();
    const char* mapped = std::getenv("KELVO_TEST_PORT_990");
    const int port = mapped ? std::atoi(mapped) : 0;
    session.settings().printer_dialer = [port] { return std::make_unique<kelvo::test::PortMappingDialer>(port); };
  });
}
