#pragma once
// The checks a new joint, a new rigid group and a face alignment make of the assembly graph before
// anything moves, each refusing in the words its command answers with. Every check only reads the
// document.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "assembly/assembly_refusal.hpp"
#include "document/assembly.hpp"

namespace kelvo::doc {
class Document;
}

namespace kelvo::assembly {

// The compact arguments of assembly.set_grounded that free `holder`.
std::string unground_example(const std::string& holder);

// Jointing the child placement to the parent, both found: the same placement, one rigid group,
// nesting, a grounded child or co-member, a second parent joint and a loop, in that order.
std::optional<AssemblyRefusal> check_joint_placements(const doc::Document& document, const std::string& parent_text,
                                                      std::uint64_t parent, const std::string& child_text,
                                                      std::uint64_t child);

// A bound as sent: not given when absent or null; given with no number when it was something else.
struct SentBound {
  bool given = false;
  std::optional<double> number;
};

// One freedom's limits as sent.
struct SentLimit {
  bool null = false;    // no limits on that freedom
  bool object = false;  // false for anything but null or an object
  std::optional<std::string> stranger;  // the first member, in name order, that is neither bound
  SentBound minimum;
  SentBound maximum;
};

// `limits` as sent: one object, or a list of one entry per freedom; `shaped` is false for anything
// else. One object is the list of that one entry.
struct SentLimits {
  bool shaped = true;
  std::vector<SentLimit> entries;
};

// The limits read into one optional bound pair per freedom.
std::optional<AssemblyRefusal> read_joint_limits(const SentLimits& limits, doc::JointKind kind,
                                                 std::array<doc::JointLimit, 3>& read);

// Welding placements that joints or groups already connect would close a loop: the first member
// connected to an earlier one refuses. The members are found, each once and in no group.
std::optional<AssemblyRefusal> check_group_connections(const doc::Document& document,
                                                       const std::vector<std::uint64_t>& members,
                                                       const std::vector<std::string>& texts);

// What an alignment moves, each body once in first-seen order: a placement (found) with everything
// that travels with it, refused when any of that is held by a grounded placement or holds no body;
// or one body (found), refused when a grounded placement holds it.
std::optional<AssemblyRefusal> align_placement_bodies(const doc::Document& document, const std::string& moving,
                                                      std::uint64_t occurrence, std::vector<std::uint64_t>& bodies);
std::optional<AssemblyRefusal> align_body_bodies(const doc::Document& document, const std::string& moving,
                                                 std::uint64_t body, std::uint64_t owner,
                                                 std::vector<std::uint64_t>& bodies);

// A drive of the joint whose child is `child` would move a placement that is grounded or held by
// a grounded ancestor: everything carried with the child, and all nested in it, must be free.
std::optional<AssemblyRefusal> check_drive_free(const doc::Document& document, const std::string& joint_text,
                                                std::uint64_t child);

}  // namespace kelvo::assembly
