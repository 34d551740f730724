#pragma once
// The .kelvo document file: the recipe of recorded operations under a version header, the other
// branches, the parameters the recipe leaves, and a fingerprint of the geometry the recipe
// produced. The only writer and reader of that text, and the fingerprint itself.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/journal.hpp"
#include "document/timeline.hpp"
#include "kelvo/json.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::doc {
class Document;
}

namespace kelvo::bus {

inline constexpr std::int32_t kDocumentFormatVersion = 1;
inline constexpr std::int32_t kOldestDocumentFormatVersion = 0;
// Far past any document a person builds, and well under what one command thread replays in a few
// minutes; a file past either is refused before anything is replayed.
inline constexpr std::size_t kMaxDocumentFileBytes = std::size_t(256) << 20;
inline constexpr std::size_t kMaxDocumentOperations = 100'000;

// The parameters a saved recipe leaves, as the document that saved it held them: what opening the
// file replays its records against from the start, so that a parameter changed after the features
// that read it costs no build at its earlier value. Only a start: the replay checks it leaves them.
using SavedParameters = std::optional<std::vector<doc::DocumentParameter>>;

struct DocumentFileContents {
  std::vector<journal::Record> operations;  // emptied when reading fails
  json currentBranch;                       // null unless the file's is an object
  json otherBranches;                       // null unless the file's is an array
  // None in a file written before files kept them, by a document rolled back (whose recipe goes on
  // past what it builds), or whose list this build cannot read whole.
  SavedParameters parameters;
  std::int32_t format_version = -1;
  std::string generator;
  std::string digest;
  // Reading failed exactly when `error_text` is not empty.
  std::string error_text;
  std::string error_id;
  std::string error_template;
  json error_args = json::object();

  bool failed() const { return !error_text.empty(); }
  void fail(const MessageTemplate& message, json arguments);
  MessageTemplate error_message() const { return {error_id, error_template}; }
};

// The whole file text; `branches` is null or {"currentBranch", "otherBranches"}.
std::string serialise_document_file(const std::vector<journal::Record>& operations, const std::string& saved_at,
                                    const std::string& generator, const std::string& digest, const json& branches,
                                    const SavedParameters& parameters = std::nullopt);
// Never throws for bad input: a failure is reported in the contents.
DocumentFileContents parse_document_file(std::string_view text);
// The same, of the file's text already parsed.
DocumentFileContents read_document_json(const json& file);
// The contents as a file's JSON holds them, which read_document_json reads back the same: what a
// journal line keeps of a file it opened.
json document_file_json(const DocumentFileContents& contents);

// The fingerprint of the document's geometry; empty when it cannot be computed.
std::string geometry_digest(const doc::Document& document);

}  // namespace kelvo::bus
