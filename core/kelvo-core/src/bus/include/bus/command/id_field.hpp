#pragma once
// An argument naming one record of the open document by its id: the field writes the id's schema
// and resolves the text to the record, or to the refusal that names the id as sent and the query
// that lists the valid ones.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "bus/command/arguments.hpp"
#include "bus/command/outcome.hpp"
#include "bus/command/record_lookups.hpp"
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

// `Lookup` is the kind's own unless a command words its refusals its own way.
template <typename Record, typename Lookup = RecordLookup<Record>>
class IdField : public ArgumentField {
public:
  IdField(std::string name, std::string description, bool required = true)
      : ArgumentField(std::move(name), {{"type", "string"}, {"description", std::move(description)}}, required) {}

  // The id as sent; empty when the arguments lack it or hold no text there.
  std::string text(const json& args) const {
    const json* value = given(args);
    return value && value->is_string() ? value->get<std::string>() : std::string();
  }

  Found<Record> resolve(const doc::Document& document, const json& args) const {
    return find_record<Record, Lookup>(document, text(args));
  }
};

}  // namespace kelvo::bus
