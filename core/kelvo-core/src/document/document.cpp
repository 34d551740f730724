/*
 * Gives a document its identity and hands out the numbers its entities are known by. Features and
 * bodies have their own numbering here, while the other kinds are passed to the table for that
 * kind or to the drawings. A replay first reserves the numbers it wants back, then takes them in
 * order, and finally clears whatever is left. Revisions are carried over when one document
 * replaces another, so they do not run backwards.
 */
#include "document/document.hpp"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <utility>

#include "document/assembly_records.hpp"
#include "document/drawing_records.hpp"
#include "document/organisation_records.hpp"
#include "kelvo/entity_id.hpp"
#include "tables_by_kind.hpp"

namespace kelvo::doc {
namespace {

// The id the next document built on this thread will take instead of a fresh one; empty when none
// is waiting.
thread_local std::optional<std::string> kept_id;

// A kept id is used once: it is cleared here, so a second document built inside the same scope
// gets a fresh number.
std::string mint_document_id() {
  if (kept_id) {
    std::string id = std::move(*kept_id);
    kept_id.reset();
    return id;
  }
  // Shared by all threads. Relaxed order is enough because only the uniqueness of the number
  // matters, not the order of other memory accesses.
  static std::atomic<std::uint64_t> last_document_number{0};
  const std::uint64_t number = last_document_number.fetch_add(1, std::memory_order_relaxed) + 1;
  return format_entity_id(make_entity_id(EntityKind::document, number));
}

}  // namespace

// Scopes nest: each one sets aside the id that was waiting and puts it back on destruction,
// whether or not its own id was used.
KeptIdScope::KeptIdScope(std::string id) : outer_(std::move(kept_id)) { kept_id = std::move(id); }
KeptIdScope::~KeptIdScope() { kept_id = std::move(outer_); }

Document::Document(std::string name, std::string units)
    : id_(mint_document_id()), name_(std::move(name)), units_(std::move(units)) {}

// Copying mints no id, so a copy carries the same id as its source.
Document::Document(const Document& other) = default;
Document::Document(Document&& other) noexcept = default;
Document& Document::operator=(const Document& other) = default;
Document& Document::operator=(Document&& other) noexcept = default;
Document::~Document() = default;

const ComponentTable& Document::components() const { return assembly_->components; }
ComponentTable& Document::components() { return assembly_->components; }
const OccurrenceTable& Document::occurrences() const { return assembly_->occurrences; }
OccurrenceTable& Document::occurrences() { return assembly_->occurrences; }
const JointTable& Document::joints() const { return assembly_->joints; }
JointTable& Document::joints() { return assembly_->joints; }
const RigidGroupTable& Document::rigid_groups() const { return assembly_->rigid_groups; }
RigidGroupTable& Document::rigid_groups() { return assembly_->rigid_groups; }
const InterferencePairs& Document::ignored_interference_pairs() const { return assembly_->ignored_interference_pairs; }
InterferencePairs& Document::ignored_interference_pairs() { return assembly_->ignored_interference_pairs; }
const ExplodeStateTable& Document::explode_states() const { return assembly_->explode_states; }
ExplodeStateTable& Document::explode_states() { return assembly_->explode_states; }
const NamedViewTable& Document::named_views() const { return assembly_->named_views; }
NamedViewTable& Document::named_views() { return assembly_->named_views; }
const SectionStateTable& Document::section_states() const { return organisation_->section_states; }
SectionStateTable& Document::section_states() { return organisation_->section_states; }
const FolderTable& Document::folders() const { return organisation_->folders; }
FolderTable& Document::folders() { return organisation_->folders; }
const TimelineGroupTable& Document::timeline_groups() const { return organisation_->timeline_groups; }
TimelineGroupTable& Document::timeline_groups() { return organisation_->timeline_groups; }
const DrawingTable& Document::drawings() const { return *drawings_; }
DrawingTable& Document::drawings() { return *drawings_; }

void Document::take_identity_of(const Document& replaced) {
  id_ = replaced.id_;
  name_ = replaced.name_;
  // A replay of a short recipe counts fewer changes than the document it replaces had seen; the
  // revision a client holds must never come back, and the step that follows the rebuild raises it.
  revision_ = std::max(revision_, replaced.revision_);
}

// For example, a replacement at 5 taking over from a document at 9 becomes 10, while one already
// at 12 stays at 12.
void Document::continue_revision_of(const Document& replaced) {
  // No step follows here, and clients key meshes and cursors by revision: the replacement must
  // read as newer than everything they hold.
  revision_ = std::max(revision_, replaced.revision_ + 1);
}

// Issues a feature number, preferring the reserved one. With the mark at 7, no reservation gives
// 8, a reserved 12 gives 12 and lifts the mark to 12, and a reserved 5 that no feature holds gives
// 5 and leaves the mark at 7.
std::uint64_t Document::next_entity_number() {
  // Saved before anything changes, so that give_back_entity_number can restore the full state,
  // including the reservation used up below.
  before_last_number_ = FeatureNumbering{feature_number_mark_, reserved_feature_number_, feature_numbers_issued_,
                                         last_feature_number_, declined_reserved_numbers_.size()};
  ++feature_numbers_issued_;
  // A reservation serves one call only; 0 means there is none.
  std::uint64_t number = std::exchange(reserved_feature_number_, 0);
  // A journal may ask again for a number that a feature of this document already holds; giving
  // it out would make two entities share one id, so the next fresh number is issued instead.
  if (number != 0 && number <= feature_number_mark_ && find_feature(number) != nullptr) {
    declined_reserved_numbers_.push_back(number);
    number = 0;
  }
  if (number != 0) {
    feature_number_mark_ = std::max(feature_number_mark_, number);
  } else {
    number = ++feature_number_mark_;
  }
  last_feature_number_ = number;
  return number;
}

// Takes back only the most recent number, and only once, because the saved state is dropped
// afterwards. Any other number, or 0, is ignored.
void Document::give_back_entity_number(std::uint64_t number) {
  if (number == 0 || number != last_feature_number_ || !before_last_number_) return;
  feature_number_mark_ = before_last_number_->mark;
  reserved_feature_number_ = before_last_number_->reserved;
  feature_numbers_issued_ = before_last_number_->issued;
  last_feature_number_ = before_last_number_->last;
  // Cuts off a refusal that the returned call had added to the list.
  declined_reserved_numbers_.resize(before_last_number_->declined);
  before_last_number_.reset();
}

const std::vector<std::uint64_t>& Document::issued_body_numbers() const {
  static const std::vector<std::uint64_t> none;
  return issued_body_numbers_ ? *issued_body_numbers_ : none;
}

// Uses the first reserved number that is neither 0 nor already issued, or else a fresh one from
// the table. With 0, 4 and 6 reserved and 4 already issued, the result is 6.
std::uint64_t Document::next_body_number() {
  const std::vector<std::uint64_t>& numbers = issued_body_numbers();
  const auto issued = [&numbers](std::uint64_t n) {
    return std::find(numbers.begin(), numbers.end(), n) != numbers.end();
  };
  std::uint64_t number = 0;
  auto reserved = reserved_body_numbers_.begin();
  while (reserved != reserved_body_numbers_.end() && (*reserved == 0 || issued(*reserved))) ++reserved;
  if (reserved != reserved_body_numbers_.end()) {
    number = *reserved++;
    // The table did not hand out this number itself, so its counter has to be told about it.
    bodies_.raise_counter(number);
  } else {
    number = bodies_.take_number();
  }
  // Drops the skipped entries along with the one used, so later calls carry on with the rest of
  // the list.
  reserved_body_numbers_.erase(reserved_body_numbers_.begin(), reserved);
  // This record is what makes later calls pass over the number if it is reserved again.
  own_shared(issued_body_numbers_).push_back(number);
  return number;
}

// Marks only go up: a feature mark of 9 stays 9 when 4 is passed.
void Document::raise_number_marks(FeatureNumber feature_mark, BodyNumber body_mark) {
  feature_number_mark_ = std::max(feature_number_mark_, feature_mark.value);
  bodies_.raise_counter(body_mark.value);
}

void Document::reserve_numbers(FeatureNumber feature, std::vector<std::uint64_t> bodies, bool unnumbered_derivation) {
  reserved_feature_number_ = feature.value;
  reserved_body_numbers_ = std::move(bodies);
  replay_unnumbered_derivation_ = unnumbered_derivation;
}

void Document::reserve_operation_number(std::uint64_t operation) { reserved_operation_number_ = operation; }

// Ends every outstanding reservation. Zeros and an empty list stand for nothing reserved.
void Document::clear_reserved_numbers() {
  reserve_numbers(FeatureNumber{}, {}, false);
  reserved_operation_number_ = 0;
  // The exchange empties the member list and leaves the loop its own copy to walk.
  for (const EntityKind kind : std::exchange(reserved_kinds_, {})) {
    if (!visit_kind_table(*this, kind, [](auto& table) { table.end_reservation(); })) {
      drawings_->end_reservation(kind);
    }
  }
}

// visit_kind_table returns false for a kind it has no table for, and the drawings answer for
// those. The other methods that work by kind follow the same pattern.
std::uint64_t Document::counter(EntityKind kind) const {
  std::uint64_t value = 0;
  if (!visit_kind_table(*this, kind, [&value](const auto& table) { value = table.counter(); })) {
    value = drawings_->counter(kind);
  }
  return value;
}

// Keyed by id prefix, in the form raise_kind_counters reads. Counters at 0 are left out, as are
// sub-entities and bodies.
std::map<std::string, std::uint64_t> Document::kind_counters() const {
  std::map<std::string, std::uint64_t> counters;
  for (const EntityKindRow& row : kPrefixes) {
    if (row.sub_entity || row.kind == EntityKind::body) continue;
    if (const std::uint64_t value = counter(row.kind); value != 0) counters.emplace(row.prefix, value);
  }
  return counters;
}

namespace {

// Each numbered kind but bodies that `values` names by id prefix with a number other than 0, and
// that number.
template <typename Each>
void for_each_named_kind(const std::map<std::string, std::uint64_t>& values, Each&& each) {
  // Walking the known kinds rather than the map means an unknown prefix in the input is passed
  // over silently.
  for (const EntityKindRow& row : kPrefixes) {
    const auto value = values.find(std::string(row.prefix));
    if (value == values.end() || value->second == 0 || row.sub_entity || row.kind == EntityKind::body) continue;
    each(row.kind, value->second);
  }
}

}  // namespace

void Document::reserve_kind_numbers(const std::map<std::string, std::uint64_t>& first_numbers) {
  for_each_named_kind(first_numbers, [this](EntityKind kind, std::uint64_t from) {
    if (!visit_kind_table(*this, kind, [from](auto& table) { table.reserve_from(from); })) {
      drawings_->reserve_from(kind, from);
    }
    // Remembered so that clear_reserved_numbers can end this reservation.
    reserved_kinds_.push_back(kind);
  });
}

void Document::raise_kind_counters(const std::map<std::string, std::uint64_t>& counters) {
  for_each_named_kind(counters, [this](EntityKind kind, std::uint64_t at_least) {
    if (!visit_kind_table(*this, kind, [at_least](auto& table) { table.raise_counter(at_least); })) {
      drawings_->raise_counter(kind, at_least);
    }
  });
}

// Bodies are refused because next_body_number must also consult the reserved list and log what it
// issues.
std::uint64_t Document::take_number(EntityKind kind) {
  if (kind == EntityKind::body) throw std::logic_error("body numbers come from next_body_number");
  std::uint64_t number = 0;
  if (!visit_kind_table(*this, kind, [&number](auto& table) { number = table.take_number(); })) {
    number = drawings_->take_number(kind);
  }
  return number;
}

}  // namespace kelvo::doc
