#pragma once
// An argument naming one record of the open document by its id: the field writes the id's schema
// and resolves the text to the record, or to the refusal that names the id as sent and the query
// that lists the valid ones.
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/outcome.hpp"
#include "bus/command/record_lookups.hpp"
#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "document/joint_steps.hpp"

namespace kelvo::bus {

// How a record kind is found and refused: one specialisation per kind an argument names.
template <typename Record>
struct RecordLookup;

template <>
struct RecordLookup<doc::ConstructionPoint> {
  static const doc::ConstructionPoint* find(const doc::Document& document, std::string_view id) {
    return document.find_point(id);
  }
  static Outcome unknown(std::string_view id) { return unknown_construction_point_refusal(id); }
};

template <>
struct RecordLookup<doc::ConstructionAxis> {
  static const doc::ConstructionAxis* find(const doc::Document& document, std::string_view id) {
    return document.find_axis(id);
  }
  static Outcome unknown(std::string_view id) { return unknown_construction_axis_refusal(id); }
};

template <>
struct RecordLookup<doc::ConstructionPlane> {
  static const doc::ConstructionPlane* find(const doc::Document& document, std::string_view id) {
    return document.find_plane(id);
  }
  static Outcome unknown(std::string_view id) { return unknown_construction_plane_refusal(id); }
};

template <>
struct RecordLookup<doc::CoordinateSystem> {
  static const doc::CoordinateSystem* find(const doc::Document& document, std::string_view id) {
    return document.find_coordinate_system(id);
  }
  static Outcome unknown(std::string_view id) { return unknown_coordinate_system_refusal(id); }
};

template <>
struct RecordLookup<doc::Canvas> {
  static const doc::Canvas* find(const doc::Document& document, std::string_view id) { return document.find_canvas(id); }
  static Outcome unknown(std::string_view id) { return unknown_canvas_refusal(id); }
};

// The records found by the document's own finder and refused as every command that names them
// refuses them.
template <typename Record, doc::EntityKind Kind, const Record* (doc::Document::*Finder)(std::string_view) const>
struct DocumentRecordLookup {
  static const Record* find(const doc::Document& document, std::string_view id) { return (document.*Finder)(id); }
  static Outcome unknown(std::string_view id) { return unknown_record_refusal(Kind, id); }
};

template <>
struct RecordLookup<doc::ReferenceMesh>
    : DocumentRecordLookup<doc::ReferenceMesh, doc::EntityKind::reference_mesh, &doc::Document::find_reference_mesh> {};
template <>
struct RecordLookup<doc::Component>
    : DocumentRecordLookup<doc::Component, doc::EntityKind::component, &doc::Document::find_component> {};
template <>
struct RecordLookup<doc::Occurrence>
    : DocumentRecordLookup<doc::Occurrence, doc::EntityKind::occurrence, &doc::Document::find_occurrence> {};
template <>
struct RecordLookup<doc::Joint> {
  static const doc::Joint* find(const doc::Document& document, std::string_view id) {
    return doc::find_joint(document, id);
  }
  static Outcome unknown(std::string_view id) { return unknown_record_refusal(doc::EntityKind::joint, id); }
};
template <>
struct RecordLookup<doc::RigidGroup>
    : DocumentRecordLookup<doc::RigidGroup, doc::EntityKind::rigid_group, &doc::Document::find_rigid_group> {};
template <>
struct RecordLookup<doc::ExplodeState>
    : DocumentRecordLookup<doc::ExplodeState, doc::EntityKind::explode_state, &doc::Document::find_explode_state> {};
template <>
struct RecordLookup<doc::SectionState>
    : DocumentRecordLookup<doc::SectionState, doc::EntityKind::section_state, &doc::Document::find_section_state> {};
template <>
struct RecordLookup<doc::Folder> : DocumentRecordLookup<doc::Folder, doc::EntityKind::folder, &doc::Document::find_folder> {};
template <>
struct RecordLookup<doc::NamedView>
    : DocumentRecordLookup<doc::NamedView, doc::EntityKind::named_view, &doc::Document::find_named_view> {};
template <>
struct RecordLookup<doc::TimelineGroup>
    : DocumentRecordLookup<doc::TimelineGroup, doc::EntityKind::timeline_group, &doc::Document::find_timeline_group> {};

// For a command whose own words tell a text that is no id of the kind (`Words::wrong`, given the
// entities to name: the text when it is an id of another kind) from an id of the kind that names
// nothing (`Words::unknown`). With `whole`, an id with an owner part is no id of the kind either.
template <typename Record, doc::EntityKind Kind, typename Words, bool whole = false>
struct KindLookup {
  static const Record* find(const doc::Document& document, std::string_view id) {
    return RecordLookup<Record>::find(document, id);
  }
  static Outcome unknown(std::string_view id) {
    const std::string text(id);
    const std::optional<doc::EntityId> parsed = doc::parse_entity_id(text);
    if (!parsed || parsed->kind != Kind || (whole && parsed->owner)) {
      return Words::wrong(text, parsed ? std::vector<std::string>{text} : std::vector<std::string>{});
    }
    return Words::unknown(text);
  }
};

// Exactly one of the two is set.
template <typename Record>
struct Found {
  const Record* record = nullptr;
  std::optional<Outcome> refusal;
};

// The record a text names, or its refusal: what an id field resolves, and each entry of a list of ids.
template <typename Record, typename Lookup = RecordLookup<Record>>
Found<Record> find_record(const doc::Document& document, std::string_view id) {
  Found<Record> found;
  found.record = Lookup::find(document, id);
  if (!found.record) found.refusal = Lookup::unknown(id);
  return found;
}


// The kinds of id a field takes, and (with `malformed`) its refusal of a text that is none of them,
// given the argument's name when its sentence names it. `is_an_id` says whether the text is an id
// of another kind, which a refusal may name as an entity so that a client can point at it. A field
// without `malformed` leaves that refusal to a caller that words it at run time.
template <typename Words>
concept IdKinds = requires(const doc::EntityId& id) {
  { Words::takes(id) } -> std::same_as<bool>;
};
template <typename Words>
concept IdWords = IdKinds<Words> && requires(std::string_view argument, const std::string& text, bool is_an_id) {
  requires requires {
    { Words::malformed(text, is_an_id) } -> std::same_as<Outcome>;
  } || requires {
    { Words::malformed(argument, text, is_an_id) } -> std::same_as<Outcome>;
  };
};

// An id as sent, read once: `id` when it is one the field takes, else the refusal of the text
// (unless the field leaves that to its caller).
struct SentId {
  std::string text;
  std::optional<doc::EntityId> id;
  std::optional<Outcome> refusal;
  bool is_an_id = false;  // the text reads as an id of some kind, taken or not
};

template <IdKinds Words>
SentId read_sent_id(std::string_view argument, std::string text) {
  SentId sent;
  const std::optional<doc::EntityId> parsed = doc::parse_entity_id(text);
  sent.is_an_id = parsed.has_value();
  if (parsed && Words::takes(*parsed)) {
    sent.id = parsed;
  } else if constexpr (requires { Words::malformed(text, parsed.has_value()); }) {
    sent.refusal = Words::malformed(text, parsed.has_value());
  } else if constexpr (requires { Words::malformed(argument, text, parsed.has_value()); }) {
    sent.refusal = Words::malformed(argument, text, parsed.has_value());
  }
  sent.text = std::move(text);
  return sent;
}

// The text of a list's entry or of a member: empty for a value that holds no text.
inline std::string id_text_of(const json& value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}

// The text as an entity of a refusal only when it is an id of some kind.
inline std::vector<std::string> id_entities(const std::string& text, bool is_an_id) {
  if (!is_an_id) return {};
  return {text};
}

// The ids of one kind.
template <doc::EntityKind Kind>
struct OfKind {
  static bool takes(const doc::EntityId& id) { return id.kind == Kind; }
};

// The ids of timeline features, as a feature's number: "ft:0" names none.
struct FeatureIds {
  static bool takes(const doc::EntityId& id) { return id.kind == doc::EntityKind::feature && id.index != 0; }
};

// Ids of every kind, for a command that tells the kinds apart itself.
struct AnyKind {
  static bool takes(const doc::EntityId&) { return true; }
};

// Bodies found by the document's own finder, one that names none refused with `Hint` beside the one
// sentence for a missing body.
template <const MessageTemplate& Hint = unknown_body_held_hint>
struct NamedBodies : OfKind<doc::EntityKind::body> {
  static const doc::Body* find(const doc::Document& document, std::string_view id) { return document.find_body(id); }
  static Outcome unknown(std::string_view id) {
    return Outcome::failure(make_error_with_entities(ErrorCode::unknown_entity, unknown_body_message, Hint,
                                                     {{"id", id}}, {std::string(id)}));
  }
};

// The schema of an id member that is more than a described text (one that may be null, say).
struct IdSchema {
  json fragment;
};

// A member holding one id as text.
class IdArgument : public ArgumentField {
public:
  IdArgument(std::string name, std::string description, bool required = true)
      : ArgumentField(std::move(name), {{"type", "string"}, {"description", std::move(description)}}, required) {}
  IdArgument(std::string name, IdSchema schema, bool required = false)
      : ArgumentField(std::move(name), std::move(schema.fragment), required) {}

  // The member as given, whatever it holds; null when the arguments lack it.
  const json* find(const json& args) const { return given(args); }
  // The id as sent; empty when the arguments lack it or hold no text there.
  std::string text(const json& args) const {
    const json* value = given(args);
    return value ? id_text_of(*value) : std::string();
  }
  // The id as sent read as an id of any kind, for a command that answers some kinds apart.
  std::optional<doc::EntityId> any_id(const json& args) const { return doc::parse_entity_id(text(args)); }
};

// The record `id` names, found by `Lookup`; a lookup with `IdWords` refuses a text that is no id of
// its kinds before it looks.
template <typename Record, typename Lookup>
Found<Record> resolve_record_id(std::string_view argument, const doc::Document& document, const std::string& id) {
  Found<Record> found;
  if constexpr (IdWords<Lookup>) {
    SentId sent = read_sent_id<Lookup>(argument, id);
    if (sent.refusal) {
      found.refusal = std::move(sent.refusal);
      return found;
    }
  }
  found.record = Lookup::find(document, id);
  if (!found.record) found.refusal = Lookup::unknown(id);
  return found;
}

// `Lookup` is the kind's own unless a command words its refusals its own way.
template <typename Record, typename Lookup = RecordLookup<Record>>
class IdField : public IdArgument {
public:
  using IdArgument::IdArgument;

  Found<Record> resolve(const doc::Document& document, const json& args) const {
    return resolve_text(document, text(args));
  }

  // A text read elsewhere (the member's own value, a list's entry) resolved in this field's words.
  Found<Record> resolve_text(const doc::Document& document, const std::string& id) const {
    return resolve_record_id<Record, Lookup>(name(), document, id);
  }
};

// An argument naming an entity by an id of the kinds `Words` takes, read once to a typed id; what
// it names is the command's to look up (a face of a body, any record that can be renamed).
template <IdKinds Words>
class EntityIdField : public IdArgument {
public:
  using IdArgument::IdArgument;

  SentId read(const json& args) const { return read_text(text(args)); }
  SentId read_text(std::string text) const { return read_sent_id<Words>(name(), std::move(text)); }
};

// A list field (`List`, with its own schema) whose entries are ids in the words of `Words`.
template <typename List, IdKinds Words>
class IdsField : public List {
public:
  using List::List;
  IdsField(List list) : List(std::move(list)) {}

  SentId read_entry(const json& entry) const { return read_entry(id_text_of(entry)); }
  SentId read_entry(std::string text) const { return read_sent_id<Words>(this->name(), std::move(text)); }
  // For words that also find the record an entry names.
  auto resolve_entry(const doc::Document& document, const std::string& text) const {
    using Record = std::remove_cv_t<std::remove_pointer_t<decltype(Words::find(document, text))>>;
    return resolve_record_id<Record, Words>(this->name(), document, text);
  }
};

}  // namespace kelvo::bus
