#pragma once
// What start-up gives the session besides its documents: the user's preferences and shortcuts, the
// places of the settings stores, the credential store and printer dialer, the templates, the build,
// the log and the journal, the catalogues, and the hooks back into the core.
//
// Threads: the core's entry fills it before the bus starts; from then on only the holder of the
// right to run commands reads it (the command thread, or a connection's thread it lent that right
// for one frame: command_thread.hpp), and changes only the preferences and the shortcuts there
// (core.set_preferences, core.set_shortcuts, which save them through their hooks). Work beside the
// command thread reads none of the live session's: what it needs it copies when it starts, and a
// replay beside it reads the copy its scratch session was given.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/build_info.hpp"
#include "bus/session/session_startup.hpp"
#include "catalog/catalogs.hpp"
#include "kelvo/json.hpp"

namespace kelvo::net {
class TlsDialer;
}

namespace kelvo::platform {
class CredentialStore;
}

namespace kelvo::bus {

// The shipped catalogue rows, made once for every session that is given no others.
const std::shared_ptr<const catalog::Catalogs>& shipped_catalogs();

struct SessionSettings {
  Preferences preferences;
  std::function<void(const Preferences&)> on_preferences_changed;  // saves them; may be empty
  Shortcuts shortcuts;
  std::function<void(const Shortcuts&)> on_shortcuts_changed;  // saves them; may be empty
  // Places of the settings files; an empty path means the store is absent.
  std::filesystem::path recent_file;
  std::filesystem::path thumbnails_file;
  std::filesystem::path shape_index_file;
  std::filesystem::path fit_calibrations_file;
  std::filesystem::path printers_file;
  // Where printer keys are kept; none (no store) until start-up installs the system's.
  std::shared_ptr<platform::CredentialStore> credentials;
  // Prefix of the operating-system credential names printer access codes are stored under.
  std::string printer_credential_prefix = "Kelvo/printer/";
  // Makes the dialer all the connections of one printer exchange go through; empty, each exchange
  // dials through a TLS context of its own. A test core puts one in that reaches a port no test may
  // bind (990) on another.
  std::function<std::unique_ptr<net::TlsDialer>()> printer_dialer;
  std::filesystem::path templates_folder;
  BuildInfo build;  // of the running program; empty where no program stands behind the session
  std::int32_t log_level = 1;      // 0 debug, 1 info, 2 warn, 3 error
  std::filesystem::path log_file;  // empty when no log file is written
  // Empty in safe mode; the file also when no journal is kept.
  std::filesystem::path journal_folder;
  std::filesystem::path journal_file;
  // Keeps the large texts of a value beside the journal ahead of the line that will hold it, with
  // their markers in their place (journal::Writer::keep_texts_ahead): the one hook of the session
  // that work beside the command thread calls, on any thread. Empty when no journal is kept.
  std::function<std::string(json& value)> keep_journal_texts;
  // Starts a headless renderer for a document no window shows; empty until start-up installs it.
  std::function<RenderWorkerStart()> render_worker_start;
  // Asks the core to stop, as core.shutdown does; empty until start-up installs it.
  std::function<void()> stop_core;
  // The shipped rows until start-up lays the user's overlay files over them; read-only afterwards, so
  // the sessions beside the live one share them.
  std::shared_ptr<const catalog::Catalogs> catalogs = shipped_catalogs();
};

}  // namespace kelvo::bus
