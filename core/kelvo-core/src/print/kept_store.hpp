#pragma once
// How the printing settings files are saved: whole, through the atomic writer with the stores'
// options, a failure told in the store's own "not saved" sentence.
#include <filesystem>
#include <string_view>

#include "base/build_info.hpp"
#include "base/files.hpp"
#include "kelvo/messages.hpp"
#include "kelvo/reason.hpp"
#include "stores/store_files.hpp"

namespace kelvo::print {

// Empty when saved; else `not_saved` with `path` and `reason` (the writer's failure as a message),
// kept exactly as rendered, for it stands first in the refusal that quotes it.
inline Reason save_kept_store(const std::filesystem::path& path, std::string_view text,
                              const MessageTemplate& not_saved) {
  Reason reason;
  const files::AtomicWriteResult written = files::atomic_write(path, text, settings::store_write_options());
  if (written.status != files::AtomicWriteResult::replaced) {
    reason.set_verbatim(not_saved.id, not_saved.text,
                        {{"path", path_to_utf8(path)},
                         {"reason", MessageRecord{written.message, written.message_id,
                                                  written.arguments}}});
  }
  return reason;
}

}  // namespace kelvo::print
