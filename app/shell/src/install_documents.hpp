#pragma once
// The legal documents an installed copy carries beside its executable, for the About view: which
// are present, the copyright line, the support contact, and a document's text.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bus_error.hpp"
#include "json.hpp"

namespace kelvo::shell::install_documents {

struct DocumentRow {
  std::string_view id;
  std::string_view title;  // in the document's own language
  std::string_view file_name;
};

// In the order of the About list.
inline constexpr std::array<DocumentRow, 7> DOCUMENTS{{
    {"eula", "License agreement", "EULA.txt"},
    {"privacy", "Privacy policy", "PRIVACY.txt"},
    {"refund", "Refund policy", "REFUND.txt"},
    {"notices", "Third-party notices", "THIRD_PARTY_NOTICES.md"},
    {"eula-fr", "Contrat de licence (français)", "EULA-fr.txt"},
    {"privacy-fr", "Politique de confidentialité (français)", "PRIVACY-fr.txt"},
    {"refund-fr", "Politique de remboursement (français)", "REFUND-fr.txt"},
}};

// A document larger than this is not a legal text of ours; it is refused rather than read whole.
inline constexpr std::size_t max_document_bytes = std::size_t(16) << 20;

struct DocumentEntry {
  std::string id;
  std::string title;
  std::string file_name;
  bool present = false;
};

struct AboutFacts {
  std::vector<DocumentEntry> documents;  // in the order of DOCUMENTS
  std::optional<std::string> copyright;
  std::optional<std::string> support;
};

struct DocumentText {
  std::string id;
  std::string title;
  std::string path;
  std::string text;
};

// The folder that holds the running executable.
std::optional<std::filesystem::path> executable_folder();

// Which documents lie in the folder; the copyright line is absent when blank. Both build values are
// passed in so that tests can vary them.
AboutFacts about_facts(const std::optional<std::filesystem::path>& folder, std::string_view copyright,
                       std::string_view support);
AboutFacts about_facts();

std::variant<DocumentText, bus::BusError> read_install_document(const std::string& id,
                                                                 const std::optional<std::filesystem::path>& folder);
std::variant<DocumentText, bus::BusError> read_install_document(const std::string& id);

// {documents: [{id, title, fileName, present}...], copyright, support}, absent texts as null.
json to_json(const AboutFacts& facts);
json to_json(const DocumentText& document);

// Where the first byte that breaks UTF-8 lies; nothing for valid text.
std::optional<std::size_t> first_invalid_utf8(std::string_view text);

}  // namespace kelvo::shell::install_documents
