/*
 * Turns a document's branches into JSON and back. write_branches produces the members
 * currentBranch and otherBranches, and read_branches takes the same two and replaces the slot's
 * whole branch state with them. The current branch is written as a header only, while each other
 * branch also carries its operations. Reading is lenient: an entry that cannot be used is dropped
 * and no error is reported.
 */
#include "document_frame/branch_file.hpp"

#include <algorithm>

#include "base/journal_reader.hpp"
#include "bus/command/document_slot.hpp"
#include "document_frame/branch_names.hpp"

namespace kelvo::bus {

// False only for a lone branch called main with no fork and no base, so a document whose single
// branch was merely renamed still counts as having branch data.
bool has_branch_data(const SlotState& slot) {
  return !slot.other_branches.empty() || slot.branch.name != "main" || !slot.branch.forkedFrom.empty() ||
         !slot.branch.base.empty();
}

json write_operation_list(const std::vector<journal::Record>& records) {
  json list = json::array();
  for (const journal::Record& record : records) list.push_back(journal::operation_to_json(record));
  return list;
}

// Unreadable entries are skipped, and numbering follows the records kept: of three entries with a
// bad second one, the others are read as 1 and 2, without a gap.
std::vector<journal::Record> read_operation_list(const json& value) {
  std::vector<journal::Record> records;
  if (!value.is_array()) return records;
  for (const json& entry : value) {
    if (std::optional<journal::Record> record = journal::operation_from_json(entry, records.size() + 1)) {
      records.push_back(std::move(*record));
    }
  }
  return records;
}

// Empty members are left out, so an unforked main is just its name; read_branch_header turns an
// absent member back into an empty one.
json write_branch_header(const CurrentBranch& header) {
  json object = {{"name", header.name}};
  if (!header.base.empty()) object["base"] = write_operation_list(plain_records(header.base));
  if (!header.forkedFrom.empty()) object["forkedFrom"] = header.forkedFrom;
  return object;
}

// Only a non-empty name is required. A forkedFrom or base of the wrong type counts as empty and
// does not lose the branch.
std::optional<CurrentBranch> read_branch_header(const json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto name = value.find("name");
  if (name == value.end() || !name->is_string() || name->get_ref<const std::string&>().empty()) return std::nullopt;
  CurrentBranch header{name->get<std::string>(), {}, {}};
  if (const auto forked = value.find("forkedFrom"); forked != value.end() && forked->is_string()) {
    header.forkedFrom = forked->get<std::string>();
  }
  if (const auto base = value.find("base"); base != value.end()) header.base = shared_records(read_operation_list(*base));
  return header;
}

// Sorts pointers by name, which leaves the slot untouched and makes the output independent of the
// order in which the branches are held.
json write_branches(const SlotState& slot) {
  std::vector<const Branch*> others;
  for (const Branch& branch : slot.other_branches) others.push_back(&branch);
  std::sort(others.begin(), others.end(), [](const Branch* a, const Branch* b) { return a->name < b->name; });
  json list = json::array();
  for (const Branch* branch : others) {
    json object = write_branch_header(CurrentBranch{branch->name, branch->forkedFrom, branch->base});
    object["operations"] = write_operation_list(plain_records(branch->operations));
    list.push_back(std::move(object));
  }
  return {{"currentBranch", write_branch_header(slot.branch)}, {"otherBranches", std::move(list)}};
}

// The slot is reset first, so unusable input leaves a default current branch and no others. The
// current branch has to be read before the others because their names are checked against it.
void read_branches(SlotState& slot, const json& current, const json& others) {
  slot.branch = CurrentBranch{};
  slot.other_branches.clear();
  if (std::optional<CurrentBranch> header = read_branch_header(current)) slot.branch = std::move(*header);
  if (!others.is_array()) return;
  for (const json& element : others) {
    std::optional<CurrentBranch> header = read_branch_header(element);
    // Keeps names unique, with the first one winning: if main is current and the list holds a,
    // main, a, only the first a is added.
    if (!header || header->name == slot.branch.name || find_branch(slot, header->name)) continue;
    Branch branch{std::move(header->name), std::move(header->forkedFrom), std::move(header->base), {}};
    // Calling find on element is allowed here because read_branch_header returned a header, which
    // it does only for an object.
    if (const auto operations = element.find("operations"); operations != element.end()) {
      branch.operations = shared_records(read_operation_list(*operations));
    }
    slot.other_branches.push_back(std::move(branch));
  }
}

}  // namespace kelvo::bus
