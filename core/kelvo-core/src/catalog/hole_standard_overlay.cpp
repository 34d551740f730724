// What hole-standards.json may say about standards, sizes and threads. The overlay is forgiving in
// small pieces: each field is judged on its own, a rejected field is reported and left out while the
// rest of the element still applies, and a new record is added only when it carries everything a
// record of its kind needs. Every accepted value counts as a change, even one equal to the value it
// replaces, so a user who restates a number still sees that the row is theirs now.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "catalog/hole_standard_catalog.hpp"

namespace kelvo::catalog {

namespace {

// Takes the place of the shipped reference when numbers change and no standardRef is given, so
// that a published standard is not cited for a user's numbers.
const char* const hole_replaced_ref =
    "Your own hole-standards.json replaced these numbers, so no published standard is claimed for them. Add a "
    "standardRef beside them to name your own source.";
// Used for records that had no earlier version in the table, where nothing was replaced.
const char* const hole_names_no_ref =
    "Your own hole-standards.json, which names no published standard for these numbers. Add a standardRef beside "
    "them to name your own source.";

// ---- Field helpers ------------------------------------------------------------------------------

std::string check_countersink_angle(const json& value) {
  if (!value.is_number()) return "it is not a number.";
  const double angle = value.get<double>();
  // Both ends are excluded: 90 passes, 0 and 180 do not.
  if (!std::isfinite(angle) || angle <= 0.0 || angle >= 180.0) {
    return "it must be more than 0 and less than 180 degrees, which is what feature.hole accepts.";
  }
  return {};
}

// Stores the member when `check` accepts it; reports it at <path>.<key> otherwise. Whether it was set.
template <typename Target>
bool merge_checked_number(Target& target, const json& object, std::string_view key, std::string_view path,
                          Warnings& warnings, std::string (*check)(const json&)) {
  const json* value = find_member(object, key);
  // An absent member is not an error; the target keeps its value and nothing is reported.
  if (value == nullptr) return false;
  if (std::string reason = check(*value); !reason.empty()) {
    report_entry(warnings, entry_path(path, key), reason);
    return false;
  }
  // The assignment works for a plain double as well as for an optional one, which is why the
  // target type is a template parameter.
  target = value->get<double>();
  return true;
}

// Gives merge_checked_number a plain function of one json reference, the same shape as
// check_countersink_angle.
std::string check_positive_member(const json& value) { return check_positive_number(value); }

bool merge_number_field(double& target, const json& object, std::string_view key, std::string_view path,
                        Warnings& warnings) {
  return merge_checked_number(target, object, key, path, warnings, check_positive_member);
}

// An optional number once present cannot be removed: null is "not a number" like any other non-number.
bool merge_optional_number_field(std::optional<double>& target, const json& object, std::string_view key,
                                 std::string_view path, Warnings& warnings) {
  return merge_checked_number(target, object, key, path, warnings, check_positive_member);
}

bool merge_angle_field(double& target, const json& object, std::string_view key, std::string_view path,
                       Warnings& warnings) {
  return merge_checked_number(target, object, key, path, warnings, check_countersink_angle);
}

bool merge_text_field(std::string& target, const json& object, std::string_view key, std::string_view path,
                      Warnings& warnings) {
  // Presence is tested first because read_nonempty_text gives the same empty result for an absent
  // member and for an unusable one, and only the second deserves a warning.
  if (find_member(object, key) == nullptr) return false;
  if (std::optional<std::string> text = read_nonempty_text(object, key)) {
    target = std::move(*text);
    return true;
  }
  report_entry(warnings, entry_path(path, key), "it is not a non-empty string.");
  return false;
}

// A standardRef that is present but no usable text is not reported: the reference stays.
void apply_standard_ref(std::string& reference, const json& object, bool numbers_changed,
                        std::string_view default_text) {
  // A reference given by the user wins whether or not numbers changed. Without one, changed
  // numbers bring in the default text, and a change of label alone keeps the existing reference.
  if (std::optional<std::string> given = read_nonempty_text(object, "standardRef")) {
    reference = std::move(*given);
  } else if (numbers_changed) {
    reference = default_text;
  }
}

std::string new_record_ref(const json& object) {
  return read_nonempty_text(object, "standardRef").value_or(hole_names_no_ref);
}

// The merges count the presence of this member as a change, so an entry that only names a source
// still makes the record the user's.
bool has_standard_ref_member(const json& object) { return find_member(object, "standardRef") != nullptr; }

// Reports nothing, so that callers can give one message for the whole record. If `object` is not
// an object no key is found and the answer is false, which spares callers a separate type test.
bool all_positive_numbers(const json& object, std::initializer_list<std::string_view> keys) {
  return std::all_of(keys.begin(), keys.end(), [&](std::string_view key) {
    const json* value = find_member(object, key);
    return value != nullptr && check_positive_number(value).empty();
  });
}

// Dereferences without a test, so the key must already be known to exist and hold a number, as
// after all_positive_numbers.
double number_member(const json& object, std::string_view key) { return find_member(object, key)->get<double>(); }

// ---- Lists merged by id -------------------------------------------------------------------------

// The steps every id-keyed list of the table shares (sizes of each kind, threads): positional
// reports until an element's id is known, then a merge into the record of that id or a new record.
template <typename Record, typename Merge, typename Read>
bool merge_id_list(std::vector<Record>& list, const json& value, std::string_view path, std::string_view list_key,
                   Warnings& warnings, Merge merge, Read read) {
  const std::string list_path = entry_path(path, list_key);
  if (!value.is_array()) {
    report_entry(warnings, list_path, "it is not an array.");
    // The existing list is kept as it was; a value of the wrong type does not clear it.
    return false;
  }
  bool changed = false;
  for_each_keyed_entry(value, list_path, "id", warnings, [&](const std::string& id, const json& element) {
    // The list key is part of the path only while the position names the element. For a standard
    // `a` with a size `b`, a bad element is `a.sizes[1]`, but a bad label is `a.b.label`.
    const std::string record_path = entry_path(path, id);
    // merge_or_add has to stand to the left of `||`. The other way round, the first change would
    // short-circuit the rest and later elements would not be merged.
    changed = merge_or_add(
                  list, id, [](const Record& record) -> const std::string& { return record.id; },
                  [&](Record& record) { return merge(record, element, record_path, warnings); },
                  [&] { return read(id, element, record_path, warnings); }) ||
              changed;
  });
  return changed;
}

// ---- Records read member by member -------------------------------------------------------------

// The members of a kind of record (thread, insert, pilot or bearing size), in the order they are
// read and reported.
template <typename Record>
struct RecordMembers {
  // Texts and numbers are required in a new record, but each may be left out when an existing one
  // is merged. The pointers to members let the same two functions serve several record types.
  std::vector<std::pair<const char*, std::string Record::*>> texts;
  std::vector<std::pair<const char*, double Record::*>> numbers;
  // Optional numbers may be missing from a new record too.
  std::vector<std::pair<const char*, std::optional<double> Record::*>> optional_numbers;
  const char* incomplete;  // why a new record was not read
};

template <typename Record>
bool merge_record_members(const RecordMembers<Record>& members, Record& record, const json& object,
                          const std::string& path, Warnings& warnings) {
  // Text and number changes are tracked apart because only changed numbers cost the record its
  // reference. Both count towards the result.
  bool texts = false;
  for (const auto& [key, member] : members.texts) {
    // The merge comes before `|| texts` so that it runs for every member, even after one has
    // changed.
    texts = merge_text_field(record.*member, object, key, path, warnings) || texts;
  }
  bool numbers = false;
  for (const auto& [key, member] : members.numbers) {
    numbers = merge_number_field(record.*member, object, key, path, warnings) || numbers;
  }
  // These count as numbers as well: changing just an optional one replaces the reference unless
  // the entry gives its own.
  for (const auto& [key, member] : members.optional_numbers) {
    numbers = merge_optional_number_field(record.*member, object, key, path, warnings) || numbers;
  }
  // Must follow the number loops, whose outcome decides whether the old reference may stay.
  apply_standard_ref(record.standardRef, object, numbers, hole_replaced_ref);
  return texts || numbers || has_standard_ref_member(object);
}

// The required members first, all or nothing; then the optional numbers, each left out on its own.
template <typename Record>
std::optional<Record> read_record_members(const RecordMembers<Record>& members, const std::string& id,
                                          const json& object, const std::string& path, Warnings& warnings) {
  // This test is silent and covers all required members, so an incomplete record gets one message
  // listing what it needs instead of one for each missing field.
  const bool complete =
      std::all_of(members.texts.begin(), members.texts.end(),
                  [&](const auto& text) { return read_nonempty_text(object, text.first).has_value(); }) &&
      std::all_of(members.numbers.begin(), members.numbers.end(), [&](const auto& number) {
        const json* value = find_member(object, number.first);
        return value != nullptr && check_positive_number(value).empty();
      });
  if (!complete) {
    report_entry(warnings, path, members.incomplete);
    return std::nullopt;
  }
  Record record;
  record.id = id;
  // The dereference and the unchecked number reads after it rely on the completeness test above.
  for (const auto& [key, member] : members.texts) record.*member = *read_nonempty_text(object, key);
  for (const auto& [key, member] : members.numbers) record.*member = number_member(object, key);
  // An unusable optional number is reported under its own path and stays empty, while the record
  // is still returned. A new insert size with a boss of -1 is added without a boss.
  for (const auto& [key, member] : members.optional_numbers) {
    merge_optional_number_field(record.*member, object, key, path, warnings);
  }
  // The record is new, so the fallback text is the one that speaks of no replaced numbers.
  record.standardRef = new_record_ref(object);
  return record;
}

// ---- Threads ------------------------------------------------------------------------------------

const RecordMembers<ThreadEntry>& thread_members() {
  // Merging and reading share this table, so a member added here is accepted both in shipped
  // threads and in new ones, and becomes required for the new.
  static const RecordMembers<ThreadEntry> members{
      {{"label", &ThreadEntry::label}},
      {{"pitch", &ThreadEntry::pitch}, {"tapDrill", &ThreadEntry::tapDrill}},
      {},
      "a thread this build does not ship must carry a label, a pitch and a tapDrill, and each number must be greater "
      "than zero."};
  return members;
}

// This function and read_new_thread bind the member table, which gives merge_id_list the two
// callables it expects.
bool merge_thread(ThreadEntry& thread, const json& object, const std::string& path, Warnings& warnings) {
  return merge_record_members(thread_members(), thread, object, path, warnings);
}

std::optional<ThreadEntry> read_new_thread(const std::string& id, const json& object, const std::string& path,
                                           Warnings& warnings) {
  return read_record_members(thread_members(), id, object, path, warnings);
}

// `path` is that of the owning size, so a thread is reported under standard, size and thread id.
bool merge_threads(std::vector<ThreadEntry>& threads, const json& value, const std::string& path,
                   Warnings& warnings) {
  return merge_id_list(threads, value, path, "threads", warnings, merge_thread, read_new_thread);
}

// ---- Hardware -----------------------------------------------------------------------------------

std::optional<std::vector<double>> read_screw_lengths(const json& screw) {
  const json* lengths = find_member(screw, "lengths");
  // An empty list is refused like a missing one, so a screw that passes has at least one length.
  if (lengths == nullptr || !lengths->is_array() || lengths->empty()) return std::nullopt;
  std::vector<double> values;
  for (const json& length : *lengths) {
    // One bad length rejects the list as a whole; nothing is skipped silently.
    if (!check_positive_number(length).empty()) return std::nullopt;
    values.push_back(length.get<double>());
  }
  // Sorting must come first, because std::unique removes only equal neighbours: 10, 6, 10 becomes
  // 6, 10, 10 and then 6, 10.
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

// `had_part` picks the fallback text: the part either took the place of another or is the first of
// its kind for this size.
std::string hardware_standard_ref(const json& part, bool had_part) {
  return read_nonempty_text(part, "standardRef").value_or(had_part ? hole_replaced_ref : hole_names_no_ref);
}

// One part, replaced whole or not at all. `build` makes the part from an object that passed `complete`.
template <typename Part, typename Build>
bool replace_hardware_part(std::optional<Part>& part, const json& hardware, std::string_view key,
                           std::string_view path, std::string_view incomplete, Warnings& warnings,
                           bool (*complete)(const json&), Build build) {
  const json* object = find_member(hardware, key);
  // An absent key leaves the existing part alone; there is no way to remove a part through this
  // function.
  if (object == nullptr) return false;
  const std::string place = entry_path(path, key);
  if (!object->is_object()) {
    report_entry(warnings, place, "it is not an object.");
    return false;
  }
  // `complete` has to cover everything `build` reads, since `build` takes the members without
  // testing them.
  if (!complete(*object)) {
    report_entry(warnings, place, incomplete);
    return false;
  }
  // Noted before the assignment, after which the part would be present in every case.
  const bool had_part = part.has_value();
  part = build(*object, hardware_standard_ref(*object, had_part));
  return true;
}

bool screw_complete(const json& object) {
  // The lengths are read here just to test them and again when the part is built, so the
  // dereference there cannot meet an empty result.
  return all_positive_numbers(object, {"headDiameter", "headHeight", "socketAcrossFlats", "socketDepth"}) &&
         read_screw_lengths(object).has_value();
}
bool nut_complete(const json& object) { return all_positive_numbers(object, {"acrossFlats", "thickness"}); }
bool washer_complete(const json& object) {
  return all_positive_numbers(object, {"innerDiameter", "outerDiameter", "thickness"});
}

// Each part is judged alone: a bad washer is reported while a good nut beside it is still taken.
// The result is true when at least one part was replaced.
bool merge_hardware(FastenerHardware& hardware, const json& value, const std::string& path, Warnings& warnings) {
  if (!value.is_object()) {
    report_entry(warnings, path, "it is not an object.");
    return false;
  }
  bool changed = replace_hardware_part(
      hardware.socketHeadCapScrew, value, "socketHeadCapScrew", path,
      "a socketHeadCapScrew replaces the shipped one whole, so it must carry a headDiameter, a headHeight, a "
      "socketAcrossFlats, a socketDepth and a non-empty list of lengths, every number greater than zero.",
      warnings, screw_complete, [](const json& object, std::string reference) {
        return SocketHeadCapScrew{number_member(object, "headDiameter"), number_member(object, "headHeight"),
                                  number_member(object, "socketAcrossFlats"), number_member(object, "socketDepth"),
                                  *read_screw_lengths(object), std::move(reference)};
      });
  // The replacement stands before `|| changed` so that it is tried even when the screw was already
  // replaced.
  changed = replace_hardware_part(
                hardware.hexNut, value, "hexNut", path,
                "a hexNut replaces the shipped one whole, so it must carry an acrossFlats and a thickness, both "
                "greater than zero.",
                warnings, nut_complete,
                [](const json& object, std::string reference) {
                  return HexNut{number_member(object, "acrossFlats"), number_member(object, "thickness"),
                                std::move(reference)};
                }) ||
            changed;
  changed = replace_hardware_part(
                hardware.washer, value, "washer", path,
                "a washer replaces the shipped one whole, so it must carry an innerDiameter, an outerDiameter and a "
                "thickness, each greater than zero.",
                warnings, washer_complete,
                [](const json& object, std::string reference) {
                  return Washer{number_member(object, "innerDiameter"), number_member(object, "outerDiameter"),
                                number_member(object, "thickness"), std::move(reference)};
                }) ||
            changed;
  // Runs after the known parts so that a misspelt key is reported and not lost in silence. Keys
  // are case-sensitive, so "hexnut" ends up here. Such a key does not undo the parts already taken
  // and does not count as a change.
  for (const auto& [key, member] : value.items()) {
    if (key == "socketHeadCapScrew" || key == "hexNut" || key == "washer") continue;
    report_entry(warnings, entry_path(path, key),
                 "it is not a part this table knows - socketHeadCapScrew, hexNut or washer.");
  }
  return changed;
}

// ---- Fastener sizes -----------------------------------------------------------------------------

// A counterbore or countersink: its numbers merged where the size has one, or the whole record
// added where it has none and the object carries all it needs.
template <typename Part, typename MergeNumbers, typename Complete, typename Build>
bool merge_hole_part(std::optional<Part>& part, const json& size_object, std::string_view key, std::string_view path,
                     std::string_view ships_none, Warnings& warnings, MergeNumbers merge_numbers, Complete complete,
                     Build build) {
  const json* object = find_member(size_object, key);
  if (object == nullptr) return false;
  const std::string place = entry_path(path, key);
  if (!object->is_object()) {
    report_entry(warnings, place, "it is not an object.");
    return false;
  }
  // A size that has the part accepts any subset of its members, so an entry may give a depth
  // alone. This differs from hardware, where a part is replaced whole.
  if (part) {
    const bool numbers = merge_numbers(*part, *object, place, warnings);
    apply_standard_ref(part->standardRef, *object, numbers, hole_replaced_ref);
    // An entry that gives no accepted number and no standardRef leaves the part unchanged and
    // returns false.
    return numbers || has_standard_ref_member(*object);
  }
  // With no existing part there are no values to fall back on, so the object must bring all of
  // them.
  if (!complete(*object)) {
    report_entry(warnings, place, ships_none);
    return false;
  }
  part = build(*object);
  // `build` leaves the reference empty, so it has to be set here.
  part->standardRef = new_record_ref(*object);
  return true;
}

// Steps the merge and the reader share for the optional members of a size.
bool merge_size_parts(FastenerSize& size, const json& object, const std::string& path, Warnings& warnings) {
  // Works on an existing size and on one just being read. In the second case counterbore and
  // countersink are still empty, so both take the route that demands a complete object.
  bool changed = merge_hole_part(
      size.counterbore, object, "counterbore", path,
      "this build ships none for that size, so adding one needs both a diameter and a depth greater than zero.",
      warnings,
      [](Counterbore& counterbore, const json& part, const std::string& place, Warnings& reports) {
        // The first result is kept in a variable and the second merge is written first in the
        // return, so both fields are merged whatever the first one gave.
        const bool diameter = merge_number_field(counterbore.diameter, part, "diameter", place, reports);
        return merge_number_field(counterbore.depth, part, "depth", place, reports) || diameter;
      },
      [](const json& part) { return all_positive_numbers(part, {"diameter", "depth"}); },
      [](const json& part) { return Counterbore{number_member(part, "diameter"), number_member(part, "depth"), {}}; });
  changed = merge_hole_part(
                size.countersink, object, "countersink", path,
                "this build ships none for that size, so adding one needs both a diameter greater than zero and an "
                "angle between 0 and 180 degrees.",
                warnings,
                [](Countersink& countersink, const json& part, const std::string& place, Warnings& reports) {
                  const bool diameter = merge_number_field(countersink.diameter, part, "diameter", place, reports);
                  return merge_angle_field(countersink.angle, part, "angle", place, reports) || diameter;
                },
                [](const json& part) {
                  // The angle is tested apart from the diameter because being positive is not
                  // enough: 200 would pass all_positive_numbers.
                  const json* angle = find_member(part, "angle");
                  return all_positive_numbers(part, {"diameter"}) && angle != nullptr &&
                         check_countersink_angle(*angle).empty();
                },
                [](const json& part) {
                  return Countersink{number_member(part, "diameter"), number_member(part, "angle"), {}};
                }) ||
            changed;
  if (const json* threads = find_member(object, "threads")) {
    // merge_threads adds the word "threads" to the path itself, so the size's path goes in
    // unchanged.
    changed = merge_threads(size.threads, *threads, path, warnings) || changed;
  }
  if (const json* hardware = find_member(object, "hardware")) {
    // merge_hardware reports at the path it is given, so "hardware" is added here.
    changed = merge_hardware(size.hardware, *hardware, entry_path(path, "hardware"), warnings) || changed;
  }
  return changed;
}

// Each field is taken or refused by itself, so a bad label does not stop a good diameter. True
// means that at least one change was counted, in the size itself or in one of its parts.
bool merge_fastener_size(FastenerSize& size, const json& object, const std::string& path, Warnings& warnings) {
  bool changed = merge_text_field(size.label, object, "label", path, warnings);
  changed = merge_number_field(size.nominalDiameter, object, "nominalDiameter", path, warnings) || changed;
  if (const json* clearance = find_member(object, "clearance")) {
    const std::string place = entry_path(path, "clearance");
    if (!clearance->is_object()) {
      // A clearance of the wrong type costs only the clearance; the optional parts below are still
      // merged.
      report_entry(warnings, place, "it is not an object.");
    } else {
      bool numbers = merge_number_field(size.clearance.close, *clearance, "close", place, warnings);
      numbers = merge_number_field(size.clearance.normal, *clearance, "normal", place, warnings) || numbers;
      numbers = merge_number_field(size.clearance.loose, *clearance, "loose", place, warnings) || numbers;
      // The clearance carries its own reference. New clearance numbers replace that one and leave
      // the references of counterbore, countersink and hardware as they are.
      apply_standard_ref(size.clearance.standardRef, *clearance, numbers, hole_replaced_ref);
      changed = numbers || has_standard_ref_member(*clearance) || changed;
    }
  }
  // The call comes first so that the parts are merged even when label, diameter or clearance has
  // already changed.
  return merge_size_parts(size, object, path, warnings) || changed;
}

std::optional<FastenerSize> read_new_fastener_size(const std::string& id, const json& object, const std::string& path,
                                                   Warnings& warnings) {
  std::optional<std::string> label = read_nonempty_text(object, "label");
  const json* clearance = find_member(object, "clearance");
  // A clearance that is not an object fails the second test, because no key can be found in it.
  if (!label || !all_positive_numbers(object, {"nominalDiameter"}) || clearance == nullptr ||
      !all_positive_numbers(*clearance, {"close", "normal", "loose"})) {
    report_entry(warnings, path,
                 "a size this build does not ship must carry a label, a nominalDiameter and a clearance with all "
                 "three of close, normal and loose greater than zero.");
    return std::nullopt;
  }
  FastenerSize size;
  size.id = id;
  size.label = std::move(*label);
  size.nominalDiameter = number_member(object, "nominalDiameter");
  // The values are positional, in the order close, normal, loose and reference. The reference is
  // read from the clearance object, not from the size.
  size.clearance = {number_member(*clearance, "close"), number_member(*clearance, "normal"),
                    number_member(*clearance, "loose"), new_record_ref(*clearance)};
  // The result is ignored on purpose: the size is complete without its optional parts, and a
  // refused part has been reported and is simply left out.
  merge_size_parts(size, object, path, warnings);
  return size;
}

// ---- Insert, pilot and bearing sizes ------------------------------------------------------------

const RecordMembers<InsertSize>& insert_members() {
  // Boss and outerDiameter are optional, so a new insert size without them is still read; one
  // without a minHoleDepth is not.
  static const RecordMembers<InsertSize> members{
      {{"label", &InsertSize::label}, {"thread", &InsertSize::thread}},
      {{"nominalDiameter", &InsertSize::nominalDiameter},
       {"installDiameter", &InsertSize::installDiameter},
       {"insertLength", &InsertSize::insertLength},
       {"minHoleDepth", &InsertSize::minHoleDepth}},
      {{"boss", &InsertSize::boss}, {"outerDiameter", &InsertSize::outerDiameter}},
      "an insert size this build does not ship must carry a label, a thread, a nominalDiameter, an installDiameter, "
      "an insertLength and a minHoleDepth, and each number must be greater than zero."};
  return members;
}

const RecordMembers<PilotSize>& pilot_members() {
  // Boss and minEngagement may be missing from a new pilot size, while both diameters are
  // required.
  static const RecordMembers<PilotSize> members{
      {{"label", &PilotSize::label}, {"thread", &PilotSize::thread}},
      {{"nominalDiameter", &PilotSize::nominalDiameter}, {"pilotDiameter", &PilotSize::pilotDiameter}},
      {{"boss", &PilotSize::boss}, {"minEngagement", &PilotSize::minEngagement}},
      "a pilot size this build does not ship must carry a label, a thread, a nominalDiameter and a pilotDiameter, "
      "and each number must be greater than zero."};
  return members;
}

const RecordMembers<BearingSize>& bearing_members() {
  // Bearings have no thread and no optional numbers, so a new one is either complete or refused.
  static const RecordMembers<BearingSize> members{
      {{"label", &BearingSize::label}},
      {{"bore", &BearingSize::bore}, {"outerDiameter", &BearingSize::outerDiameter}, {"width", &BearingSize::width}},
      {},
      "a bearing size this build does not ship must carry a label, a bore, an outerDiameter and a width, and each "
      "number must be greater than zero."};
  return members;
}

// Like the thread pair, this and the similar functions below bind a member table to the signatures
// merge_id_list calls.
bool merge_insert_size(InsertSize& size, const json& object, const std::string& path, Warnings& warnings) {
  return merge_record_members(insert_members(), size, object, path, warnings);
}
std::optional<InsertSize> read_new_insert_size(const std::string& id, const json& object, const std::string& path,
                                               Warnings& warnings) {
  return read_record_members(insert_members(), id, object, path, warnings);
}
bool merge_pilot_size(PilotSize& size, const json& object, const std::string& path, Warnings& warnings) {
  return merge_record_members(pilot_members(), size, object, path, warnings);
}
std::optional<PilotSize> read_new_pilot_size(const std::string& id, const json& object, const std::string& path,
                                             Warnings& warnings) {
  return read_record_members(pilot_members(), id, object, path, warnings);
}
bool merge_bearing_size(BearingSize& size, const json& object, const std::string& path, Warnings& warnings) {
  return merge_record_members(bearing_members(), size, object, path, warnings);
}
std::optional<BearingSize> read_new_bearing_size(const std::string& id, const json& object, const std::string& path,
                                                 Warnings& warnings) {
  return read_record_members(bearing_members(), id, object, path, warnings);
}

// ---- Standards ----------------------------------------------------------------------------------

template <typename Size, typename Merge, typename Read>
bool merge_size_list(std::vector<Size>& sizes, const json& value, const std::string& path, Warnings& warnings,
                     Merge merge, Read read) {
  // The four kinds of size share the JSON key "sizes"; the kind of the standard, not the key,
  // decides which record type is read.
  return merge_id_list(sizes, value, path, "sizes", warnings, merge, read);
}

bool merge_fastener_sizes(std::vector<FastenerSize>& sizes, const json& value, const std::string& path,
                          Warnings& warnings) {
  return merge_size_list(sizes, value, path, warnings, merge_fastener_size, read_new_fastener_size);
}

// The sizes of the standard's own kind; a standard's sizes never move to another kind's list.
bool merge_sizes_of_kind(HoleStandardEntry& standard, const json& value, Warnings& warnings) {
  switch (standard.kind) {
    case HoleStandardKind::insert:
      return merge_size_list(standard.inserts, value, standard.id, warnings, merge_insert_size, read_new_insert_size);
    case HoleStandardKind::pilot:
      return merge_size_list(standard.pilots, value, standard.id, warnings, merge_pilot_size, read_new_pilot_size);
    case HoleStandardKind::bearing:
      return merge_size_list(standard.bearings, value, standard.id, warnings, merge_bearing_size,
                             read_new_bearing_size);
    case HoleStandardKind::fastener:
      // Fasteners leave the switch for the shared return at the end, which also gives the function
      // a result on every path.
      break;
  }
  return merge_fastener_sizes(standard.sizes, value, standard.id, warnings);
}

bool merge_hole_standard(HoleStandardEntry& standard, const json& element, Warnings& warnings) {
  // A reference is enough because nothing below changes the id.
  const std::string& path = standard.id;
  if (const json* kind = find_member(element, "kind")) {
    // Restating the same kind is accepted silently. A different one is reported, but the rest of
    // the entry still applies, and its sizes are read as the standard's existing kind.
    if (!kind->is_string() || kind->get_ref<const std::string&>() != standard_kind_name(standard.kind)) {
      report_entry(warnings, entry_path(path, "kind"), "a standard's kind cannot be changed.");
    }
  }
  bool changed = merge_text_field(standard.label, element, "label", path, warnings);
  if (const json* version = find_member(element, "version")) {
    if (is_whole_number(*version)) {
      // is_whole_number has confirmed the 32-bit range, so this cast loses nothing: 2.0 becomes 2.
      standard.version = static_cast<std::int32_t>(version->get<double>());
      changed = true;
    } else {
      report_entry(warnings, entry_path(path, "version"), "it is not a whole number.");
    }
  }
  if (const json* sizes = find_member(element, "sizes")) {
    // The sizes are merged even if label or version already changed, because the call stands
    // before `|| changed`.
    changed = merge_sizes_of_kind(standard, *sizes, warnings) || changed;
  }
  return changed;
}

std::optional<HoleStandardKind> kind_of_text(const json& kind) {
  if (!kind.is_string()) return std::nullopt;
  // The spellings come from standard_kind_name, so none are repeated here. A further kind must be
  // added to this list, or new standards of that kind are refused.
  for (HoleStandardKind candidate : {HoleStandardKind::fastener, HoleStandardKind::insert, HoleStandardKind::pilot,
                                     HoleStandardKind::bearing}) {
    if (kind.get_ref<const std::string&>() == standard_kind_name(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<HoleStandardEntry> read_new_hole_standard(const std::string& id, const json& element,
                                                        Warnings& warnings) {
  std::optional<std::string> label = read_nonempty_text(element, "label");
  const json* version = find_member(element, "version");
  const json* sizes = find_member(element, "sizes");
  // The sizes must be a non-empty array before anything is read, so a missing or empty list gets
  // this message and not the later one about unreadable sizes.
  if (!label || version == nullptr || !is_whole_number(*version) || sizes == nullptr || !sizes->is_array() ||
      sizes->empty()) {
    report_entry(warnings, id,
                 "a standard this build does not ship must carry a label, a whole-number version and at least one "
                 "size.");
    return std::nullopt;
  }
  // A new standard that names no kind is taken as a fastener standard.
  HoleStandardKind kind = HoleStandardKind::fastener;
  if (const json* given = find_member(element, "kind")) {
    std::optional<HoleStandardKind> known = kind_of_text(*given);
    // An unknown kind refuses the whole standard, because the kind determines which members its
    // sizes must have.
    if (!known) {
      report_entry(warnings, id, "its kind must be fastener, insert, pilot or bearing.");
      return std::nullopt;
    }
    kind = *known;
  }
  // All four size lists start empty, so the merge below treats the first element with a given id
  // as a new size, and a repeated id merges into the size read before it.
  HoleStandardEntry standard{id, std::move(*label), static_cast<std::int32_t>(version->get<double>()), kind,
                             {}, {},                {},                                            {},
                             EntrySource::user};
  // False means that not one size was accepted. With three sizes of which one is bad, that one is
  // reported and the standard is kept with the other two.
  if (!merge_sizes_of_kind(standard, *sizes, warnings)) {
    report_entry(warnings, id, "none of its sizes could be read.");
    return std::nullopt;
  }
  return standard;
}

}  // namespace

HoleStandardsLoad apply_hole_standards_overlay(const json& document) {
  // Begins with a fresh shipped catalog, so applying a document twice gives the same result as
  // applying it once.
  HoleStandardsLoad load{shipped_hole_standard_catalog(), {}};
  const auto apply_entry = [&](const std::string& id, const json& element) {
    // Standards follow the same route as their sizes: merge where the id exists, otherwise read a
    // new one. Entries added earlier in the file are in the list too, so a repeated id merges into
    // them.
    merge_or_add(
        load.entries, id, [](const HoleStandardEntry& standard) -> const std::string& { return standard.id; },
        [&](HoleStandardEntry& standard) { return merge_hole_standard(standard, element, load.warnings); },
        [&] { return read_new_hole_standard(id, element, load.warnings); });
  };
  apply_overlay_entries(document, hole_standards_overlay, load.warnings, apply_entry);
  return load;
}

}  // namespace kelvo::catalog
