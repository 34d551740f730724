/*
 * Looks up legal documents in the running executable's folder and returns them, or the reason they
 * cannot be had. One path builds the About facts from the fixed table and tests only whether each
 * file is there. The other takes a document id through table, folder, file and encoding checks and
 * yields the text or a bus error. The shorter overloads fill in the executable's folder and the
 * build values, then call the fuller ones.
 */
#include "install_documents.hpp"

#include "build_values.hpp"
#include "platform.hpp"

namespace kelvo::shell::install_documents {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view not_installed_hint =
    "This copy of Kelvo was not installed, so the documents are not beside it. Install Kelvo, or read the text in "
    "the repository: docs/legal/ for the agreement and the two policies (each also in French, -fr), "
    "THIRD_PARTY_NOTICES.md for the notices.";

constexpr std::string_view unreadable_hint =
    "Check that the file is not open elsewhere, or repair the install from its installer.";

// A query that fails counts as no file, because the error_code overload reports the failure
// instead of throwing; a directory of that name counts as none too.
bool is_existing_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool is_blank_text(std::string_view text) {
  for (char c : text) {
    if (!(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')) return false;
  }
  return true;
}

}  // namespace

std::optional<fs::path> executable_folder() {
  std::optional<fs::path> program = platform::executable_path();
  if (!program || !program->has_parent_path()) return std::nullopt;
  return program->parent_path();
}

AboutFacts about_facts(const std::optional<fs::path>& folder, std::string_view copyright, std::string_view support) {
  AboutFacts facts;
  for (const DocumentRow& row : DOCUMENTS) {
    // The folder is tested first, so without one every document is listed as not present and the
    // empty optional is not dereferenced.
    facts.documents.push_back({std::string(row.id), std::string(row.title), std::string(row.file_name),
                               folder && is_existing_file(*folder / row.file_name)});
  }
  if (!is_blank_text(copyright)) facts.copyright = std::string(copyright);
  facts.support = std::string(support);
  return facts;
}

AboutFacts about_facts() { return about_facts(executable_folder(), build::copyright(), build::support_contact()); }

json to_json(const AboutFacts& facts) {
  json documents = json::array();
  for (const DocumentEntry& entry : facts.documents) {
    json value = json::object();
    value["id"] = entry.id;
    value["title"] = entry.title;
    value["fileName"] = entry.file_name;
    value["present"] = entry.present;
    documents.push_back(std::move(value));
  }
  json value = json::object();
  value["documents"] = std::move(documents);
  value["copyright"] = facts.copyright ? json(*facts.copyright) : json(nullptr);
  value["support"] = facts.support ? json(*facts.support) : json(nullptr);
  return value;
}

// Walks one character at a time, taking the length and the allowed second byte from the lead byte.
// C3 A9 passes as two bytes; E0 80 80 fails because 80 is below A0. The result is the offset of
// the failing character's lead byte, not of the wrong byte inside it.
std::optional<std::size_t> first_invalid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t at = 0;
  while (at < size) {
    const unsigned char lead = bytes[at];
    if (lead < 0x80) {
      ++at;
      continue;
    }
    std::size_t length;
    unsigned char low = 0x80;   // the allowed range of the second byte, which rules out
    unsigned char high = 0xBF;  // overlong forms, surrogates and code points above U+10FFFF
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      // The lead is a stray continuation byte (80 to BF), C0 or C1, which could only begin
      // overlong forms, or F5 and above, past U+10FFFF.
      return at;
    }
    // A character cut off by the end of the text is refused here, before the checks below could
    // read past the end.
    if (at + length > size) return at;
    if (bytes[at + 1] < low || bytes[at + 1] > high) return at;
    for (std::size_t i = 2; i < length; ++i) {
      if (bytes[at + i] < 0x80 || bytes[at + i] > 0xBF) return at;
    }
    at += length;
  }
  return std::nullopt;
}

// The id only selects a table row; the path uses the row's file name, so text from the caller does
// not become part of it.
std::variant<DocumentText, bus::BusError> read_install_document(const std::string& id,
                                                                 const std::optional<fs::path>& folder) {
  const DocumentRow* row = nullptr;
  for (const DocumentRow& candidate : DOCUMENTS) {
    if (candidate.id == id) row = &candidate;
  }
  if (!row) {
    return bus::BusError{"Kelvo has no document called \"" + id + "\".",
                         "Ask for one of eula, privacy, refund, notices, eula-fr, privacy-fr or refund-fr."};
  }
  const std::string file_name(row->file_name);
  if (!folder) {
    return bus::BusError{
        "Kelvo could not work out which folder it is installed in, so it cannot find " + file_name + ".",
        std::string(not_installed_hint)};
  }
  const fs::path path = *folder / file_name;
  // Tested apart from the read so that a missing file gets the hint about installing, while one
  // that is there but cannot be used gets the other hint.
  if (!is_existing_file(path)) {
    return bus::BusError{"There is no " + file_name + " beside this copy of Kelvo (" + folder->string() + ").",
                         std::string(not_installed_hint)};
  }
  platform::FileRead read = platform::read_file(path, max_document_bytes);
  std::string failure;
  if (read.error != 0) {
    failure = platform::error_text(read.error);
  } else if (read.too_large) {
    // Shifting by 20 turns bytes into MiB: 16777216 becomes 16.
    failure = "it is larger than " + std::to_string(max_document_bytes >> 20) + " MiB";
  } else if (std::optional<std::size_t> bad = first_invalid_utf8(read.text)) {
    failure = "it is not UTF-8 text (byte " + std::to_string(*bad) + " starts no valid character)";
  }
  if (!failure.empty()) {
    return bus::BusError{"Kelvo could not read " + path.string() + ": " + failure + ".", std::string(unreadable_hint)};
  }
  return DocumentText{std::string(row->id), std::string(row->title), path.string(), std::move(read.text)};
}

std::variant<DocumentText, bus::BusError> read_install_document(const std::string& id) {
  return read_install_document(id, executable_folder());
}

json to_json(const DocumentText& document) {
  json value = json::object();
  value["id"] = document.id;
  value["title"] = document.title;
  value["path"] = document.path;
  value["text"] = document.text;
  return value;
}

}  // namespace kelvo::shell::install_documents
