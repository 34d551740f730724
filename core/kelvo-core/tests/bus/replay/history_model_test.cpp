// The safety net of the history: seeded random sessions of modelling commands, timeline edits,
// parameter changes and moves through the history, sent over a real bus, with the document checked
// after every step
//   (a) against a copy rebuilt from its recipe as saving and opening it would rebuild it,
//   (b) against the numbers its steps were first shown under, which never change meaning,
//   (c) for the redo a new step must have discarded, and
//   (d) against the journal the session wrote, replayed as crash recovery replays it, and
//   (e) against a twin document that gets every command too, with every rebuild of it replaying
//       the whole recipe: the states kept of earlier rebuilds change no reply and no document, and
//   (f) at random steps, as a crash leaves it: the journal file recovered by another session, where
//       every document then open (the model, its twin, the other documents the person opened,
//       copied, saved and worked in) must come back in its tab as it stands live, and roll forward
//       with every feature it holds back,
//   (g) against the part the same applied steps showed when they first stood applied, and
//   (h) after each move of the rollback marker, and each undo or redo across one, for a feature it
//       lost, whichever way the model entered the session: by its own commands, or (with its twin)
//       its file saved and opened, a copy of it, or a branch left and come back to, each of which
//       must leave it what it was.
// A refused command must leave everything as it was. New commands join by a row in `generators()`.
// KELVO_HISTORY_SEQUENCES, KELVO_HISTORY_STEPS and KELVO_HISTORY_SEED run more, longer or other
// sessions; a failure names the seed of its session, which KELVO_HISTORY_SEED with
// KELVO_HISTORY_SEQUENCES=1 runs again alone.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <ctime>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <cmath>

#include "base/base64.hpp"
#include "base/journal.hpp"
#include "base/platform.hpp"
#include "bus/command/ai_control.hpp"
#include "bus/bus_server.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "commands/command_families.hpp"
#include "core_runner.hpp"
#include "document/assembly.hpp"
#include "document/drawing_records.hpp"
#include "document/organisation.hpp"
#include "document/recipe_json.hpp"
#include "geometry_test_commands.hpp"
#include "kernel/exact_exchange.hpp"
#include "kernel/geometry_digest.hpp"
#include "kernel/kernel.hpp"
#include "kernel/mesh_exchange.hpp"
#include "kernel/primitives.hpp"
#include "modelling/record_json.hpp"
#include "picture_files.hpp"
#include "replay/branch_replay.hpp"
#include "replay/rebuild_document.hpp"
#include "bus/session/document_road.hpp"
#include "replay/rebuild_cache.hpp"
#include "replay/session_recovery.hpp"
#include "test_support.hpp"
#include "ws_client.hpp"

namespace kelvo::bus {
namespace {

std::uint64_t setting(const char* name, std::uint64_t fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::strtoull(value, nullptr, 10) : fallback;
}

// One command as the session sends it. A command that names what an earlier one of its step made
// takes its arguments from the replies before it instead.
using Replies = std::vector<json>;
struct Sent {
  std::string command;
  json args;
  std::function<json(const Replies&)> args_from = nullptr;
  // The twin gets the person's commands on its own document: a move between the person's
  // documents is the person's alone, and never refused.
  bool mirrored = true;
  // The twin's arguments, when they are not the person's (a file of its own to save to).
  std::function<json(const json&)> for_twin = nullptr;
  // Whether the twin's reply must be the person's: a close answers with the tabs it leaves, which
  // the twin's, coming second, leaves one fewer of.
  bool same_reply = true;
  // Sent by a second connection of the step's own, not the person's: it must be accepted, and the
  // twin gets nothing of it.
  bool by_beside = false;
};

// A text of an earlier reply's result; empty when that command was refused.
std::string replied(const json& reply, const char* key) {
  const json result = reply.value("result", json::object());
  return result.is_object() ? result.value(key, std::string()) : std::string();
}

// A mesh body's triangles told apart bit for bit: FNV-1a over its coordinates' bits and its indices.
std::string mesh_digest(const kelvo::mesh::Triangles& triangles) {
  std::uint64_t hash = 14695981039346656037ull;
  const auto mix = [&](std::uint64_t value) {
    for (int byte = 0; byte < 8; ++byte) {
      hash ^= (value >> (8 * byte)) & 0xff;
      hash *= 1099511628211ull;
    }
  };
  for (double coordinate : triangles.positions) mix(std::bit_cast<std::uint64_t>(coordinate));
  for (std::uint32_t index : triangles.triangles) mix(index);
  return std::to_string(triangles.triangles.size() / 3) + ":" + std::to_string(hash);
}

// What a document says beside its geometry: its own metadata, the notes on features and parameters
// and the colours of bodies and their faces. A note's date is left out: the twin writes its own.
json part_facts_state(const doc::Document& document) {
  const auto note = [](const std::optional<doc::IntentNote>& intent) {
    return intent ? json{intent->note, intent->author_kind, intent->entities} : json();
  };
  json notes = json::array();
  for (const doc::Feature& feature : document.features()) notes.push_back(note(feature.intent));
  for (const doc::DocumentParameter& parameter : document.parameters()) notes.push_back(note(parameter.intent));
  json colours = json::array();
  for (const doc::Body& body : document.bodies()) {
    json faces = json::object();
    for (const auto& [face, colour] : body.face_appearances) faces[std::to_string(face)] = doc::colour_to_json(colour);
    colours.push_back({body.appearance ? doc::colour_to_json(*body.appearance) : json(), std::move(faces)});
  }
  return {{"metadata",
      doc::metadata_to_json(document.metadata())}, {"notes", std::move(notes)}, {"colours", std::move(colours)}};
}

// Folders and what is filed in them, timeline groups and their members, and the saved pictures.
json organisation_state(const doc::Document& document) {
  json folders = json::array();
  for (const doc::Folder& folder : document.folders()) folders.push_back({id_text(folder), folder.name, folder.parent.value});
  json filed = json::array();
  for (const doc::Body& body : document.bodies()) filed.push_back({body.id, body.folder});
  for (const sketch::Sketch& sketch : document.sketches()) filed.push_back({sketch::sketch_id_text(sketch), sketch.folder});
  json groups = json::array();
  for (const doc::TimelineGroup& group : document.timeline_groups()) groups.push_back({{"id", id_text(group)}, {"name", group.name}});
  json members = json::array();
  for (const doc::Feature& feature : document.features()) members.push_back({feature.number, feature.group_index});
  json sections = json::array();
  for (const doc::SectionState& state : document.section_states()) {
    sections.push_back({{"id", id_text(state)}, {"name", state.name},
                        {"plane", {state.origin.x, state.origin.y, state.origin.z, state.normal.x, state.normal.y,
                                   state.normal.z}}});
  }
  json views = json::array();
  for (const doc::NamedView& view : document.named_views()) {
    views.push_back({{"id", doc::id_text(view)}, {"name", view.name}, {"azimuth", view.camera.azimuth},
                     {"section", view.section.value}, {"explode", view.explode.value}, {"hidden", view.hidden_ids}});
  }
  return {{"folders", std::move(folders)}, {"filed", std::move(filed)}, {"groups", std::move(groups)},
          {"members", std::move(members)}, {"sections", std::move(sections)}, {"views", std::move(views)}};
}

// Components, placements and the placement that holds each body: what making and inserting
// components change besides geometry.
json components_state(const doc::Document& document) {
  json components = json::array();
  for (const doc::Component& component : document.components()) {
    components.push_back({{"id", doc::id_text(component)},
                          {"name", component.name},
                          {"recipe", doc::recorded_json(component.source).dump()},
                          {"metadata", doc::metadata_to_json(component.metadata)}});
  }
  json placements = json::array();
  for (const doc::Occurrence& occurrence : document.occurrences()) {
    placements.push_back({doc::id_text(occurrence), occurrence.component.value, occurrence.parent.value, occurrence.grounded});
  }
  json owners = json::array();
  for (const doc::Body& body : document.bodies()) owners.push_back({body.id, body.occurrence});
  return {{"components", std::move(components)}, {"placements", std::move(placements)}, {"owners", std::move(owners)}};
}

// The document as the checks compare it. Nothing is measured: the digest of the exact geometry
// tells every body's shape apart.
// A view's dimensions in list order, every stored member.
json dimensions_state(const doc::View& view) {
  json dimensions = json::array();
  for (const doc::DrawingDimension& d : view.dimensions) {
    dimensions.push_back({doc::id_of(d), static_cast<int>(d.kind), d.entities, d.x, d.y,
                          {static_cast<int>(d.tolerance.kind), d.tolerance.upper, d.tolerance.lower,
                           d.tolerance.designation},
                          d.precision ? json(*d.precision) : json(), d.dualUnits, d.unresolved});
  }
  return dimensions;
}

// The notes, marks and balloons of a view and its hole charts, as their commands set them.
json annotations_state(const doc::View& view) {
  json notes = json::array();
  for (const doc::Annotation& note : view.annotations) {
    notes.push_back({doc::id_of(note), static_cast<int>(note.kind), note.text, note.entities, note.x, note.y, note.unresolved});
  }
  return notes;
}

json hole_tables_state(const doc::View& view) {
  json tables = json::array();
  for (const doc::HoleTable& table : view.holeTables) {
    tables.push_back(
        {doc::id_of(table), table.origin, table.x, table.y, static_cast<int>(table.direction), table.placedByDefault});
  }
  return tables;
}

// A view's GD&T symbols in list order, every stored field (a datum's unseen frame fields too).
json gdt_state(const doc::View& view) {
  json symbols = json::array();
  for (const doc::GdtSymbol& symbol : view.gdt) {
    json datums = json::array();
    for (const doc::DatumReference& datum : symbol.datums) datums.push_back({datum.label, static_cast<int>(datum.modifier)});
    symbols.push_back({doc::id_of(symbol), static_cast<int>(symbol.kind), symbol.entities, symbol.x, symbol.y, symbol.label,
                       static_cast<int>(symbol.characteristic), symbol.tolerance, symbol.diameter,
                       static_cast<int>(symbol.modifier), std::move(datums)});
  }
  return symbols;
}

// Each view of a sheet in order, with the recipe it is drawn from.
json views_state(const doc::Sheet& sheet) {
  json views = json::array();
  for (const doc::View& view : sheet.views) {
    json detail = view.detail ? json{view.detail->x, view.detail->y, view.detail->radius} : json();
    json hinge = view.auxiliary ? json{view.auxiliary->face, view.auxiliary->angle} : json();
    json broken = view.broken ? json{view.broken->axis, view.broken->from, view.broken->to, view.broken->gap} : json();
    json breakout =
        view.breakout ? json{view.breakout->x, view.breakout->y, view.breakout->radius, view.breakout->depth} : json();
    views.push_back({{"id", doc::id_of(view)},
                     {"name", view.name},
                     {"parent", view.parent.value},
                     {"bodies", doc::id_texts(view.bodies)},
                     {"place", {static_cast<int>(view.direction), view.x, view.y, static_cast<int>(view.side),
                                view.offset, view.placedByDefault}},
                     {"scale", view.scale ? json(*view.scale) : json()},
                     {"lines", {view.hiddenLines, view.tangentEdges}},
                     {"section", view.section ? json(*view.section) : json()},
                     {"detail", std::move(detail)},
                     {"auxiliary", std::move(hinge)},
                     {"broken", std::move(broken)},
                     {"breakout", std::move(breakout)},
                     {"flatPattern", view.flatPattern},
                     {"dimensions", dimensions_state(view)},
                     {"annotations", annotations_state(view)},
                     {"holeTables", hole_tables_state(view)},
                     {"gdt", gdt_state(view)}});
  }
  return views;
}

// What is placed on a sheet beside its views: its parts lists, revision tables with their rows,
// its title block's place and words, and the bend charts of its views.
json sheet_tables_state(const doc::Sheet& sheet) {
  json boms = json::array();
  for (const doc::BomTable& table : sheet.boms) {
    boms.push_back({doc::id_of(table), table.x, table.y, static_cast<int>(table.mode), static_cast<int>(table.direction),
                    table.columns, table.placedByDefault});
  }
  json revisions = json::array();
  for (const doc::RevisionTable& table : sheet.revisionTables) {
    json rows = json::array();
    for (const doc::RevisionRow& row : table.rows) rows.push_back({row.zone, row.rev, row.description, row.date, row.approved});
    revisions.push_back({doc::id_of(table), table.x, table.y, static_cast<int>(table.direction), std::move(rows),
                         table.placedByDefault});
  }
  json block;
  if (const std::optional<doc::TitleBlock>& held = sheet.titleBlock) {
    block = {doc::id_of(*held), held->x,       held->y,        held->company,         held->drawn,
             held->checked,     held->approved, held->date,    held->placedByDefault};
  }
  json bends = json::array();
  for (const doc::View& view : sheet.views) {
    for (const doc::BendTable& table : view.bendTables) {
      bends.push_back({doc::id_of(view), doc::id_of(table), table.x, table.y, static_cast<int>(table.direction),
                       table.placedByDefault});
    }
  }
  return {{"boms", std::move(boms)}, {"revisionTables", std::move(revisions)}, {"titleBlock", std::move(block)},
          {"bendTables", std::move(bends)}};
}

// Each drawing with its sheets in order, as far as the drawing commands set them.
json drawings_state(const doc::Document& document) {
  json drawings = json::array();
  for (const doc::Drawing& drawing : document.drawings()) {
    json sheets = json::array();
    for (const doc::Sheet& sheet : drawing.sheets) {
      sheets.push_back({{"id", doc::id_of(sheet)},
                        {"name", sheet.name},
                        {"size", {sheet.width, sheet.height, sheet.scale}},
                        {"views", views_state(sheet)},
                        {"tables", sheet_tables_state(sheet)}});
    }
    drawings.push_back({{"id", doc::id_of(drawing)},
                        {"name", drawing.name},
                        {"standard", static_cast<int>(drawing.standard)},
                        {"projection", static_cast<int>(drawing.projection)},
                        {"sheets", std::move(sheets)}});
  }
  return drawings;
}

// The pairs left out of interference reports and each explode state's rows, in their stored order.
json interference_and_explode_state(const doc::Document& document) {
  json explode = json::array();
  for (const doc::ExplodeState& state : document.explode_states()) {
    json rows = json::array();
    for (const doc::ExplodeOffset& row : state.offsets) {
      rows.push_back({row.body.value, row.offset.x, row.offset.y, row.offset.z});
    }
    explode.push_back({{"id", doc::id_text(state)}, {"name", state.name}, {"rows", std::move(rows)}});
  }
  return {{"ignored", document.ignored_interference_pairs()}, {"explode", std::move(explode)}};
}

json document_state(const DocumentSlot& slot) {
  if (!slot.document) return nullptr;
  const doc::Document& document = *slot.document;
  json features = json::array();
  for (const doc::Feature& feature : document.features()) {
    // A fold an unbend kept for its rebend is rebuilt with the feature.
    json transform;
    if (const std::optional<doc::StepTransform>& kept = feature.transform) {
      transform = {kept->motion.linear, {kept->motion.offset.x, kept->motion.offset.y, kept->motion.offset.z},
                   kept->numbers, kept->text};
    }
    features.push_back(
        {feature.number, feature.command, feature.label, doc::recorded_json(feature.arguments), feature.suppressed,
         std::move(transform)});
  }
  json bodies = json::array();
  std::vector<kernel::Shape> exact;
  for (const doc::Body& body : document.bodies()) {
    json row = {{"id", body.id},
                {"name", body.name},
                {"shown", {body.visible, body.opacity}},
                {"feature", body.feature_number},
                {"material", body.material ? doc::material_to_json(*body.material) : json()},
                {"sheetMetalRule", body.sheet_metal_rule ? doc::sheet_metal_rule_to_json(*body.sheet_metal_rule) : json()}};
    if (const kelvo::mesh::Triangles* triangles = body.mesh_triangles()) row["mesh"] = mesh_digest(*triangles);
    if (const std::vector<doc::FieldNodeRecord>* nodes = body.field_nodes()) {
      json list = json::array();
      for (const doc::FieldNodeRecord& node : *nodes) list.push_back({node.type, node.numbers, node.inputs});
      row["field"] = {{"nodes", list}, {"segments", body.segments}};
    }
    if (const doc::Cage* cage = body.cage_part()) {
      json edges = json::array();
      for (const doc::CageEdge& edge : cage->edges) edges.push_back({edge.a, edge.b});
      json creases = json::array();
      // The state crosses the bus as JSON, which has no infinity: a crease for good is named.
      for (const doc::CageCrease& crease : cage->creases) {
        creases.push_back(
            {crease.from, crease.to, std::isinf(crease.sharpness) ? json("infinite") : json(crease.sharpness)});
      }
      json symmetry;
      if (const std::optional<doc::CageSymmetry>& kept = cage->symmetry) {
        symmetry = {kept->type, kept->origin.x, kept->origin.y, kept->origin.z, kept->direction.x,
                    kept->direction.y, kept->direction.z, kept->count};
      }
      row["cage"] = {{"points", cage->points}, {"faces", cage->faces}, {"edges", edges},
                     {"creases", creases}, {"symmetry", symmetry}, {"segments", body.segments}};
    }
    // What the generators name elements of a body by, and whether it is a sheet the surface
    // commands take.
    if (const kernel::Solid* solid = body.find_brep_solid()) {
      row["elements"] = {solid->shape.face_count(), solid->shape.edge_count(), solid->shape.vertex_count()};
      if (solid->shape.is_sheet()) row["sheet"] = true;
    }
    bodies.push_back(std::move(row));
    if (const kernel::Solid* solid = body.find_brep_solid()) exact.push_back(solid->shape);
  }
  // Each sketch's plane and curves, exactly, with the link of a linked curve.
  json sketches = json::array();
  for (const sketch::Sketch& sketch : document.sketches()) {
    json curves = json::array();
    for (const sketch::SketchCurve& curve : sketch.curves) {
      curves.push_back({{"id", sketch::curve_id(sketch, curve.number)},
                        {"kind", sketch::curve_kind_name(curve.kind)},
                        {"params", curve.params},
                        {"link", curve.projected_from}});
      // What the construction, centerline and spline edits set.
      json& row = curves.back();
      row["flags"] = {curve.construction, curve.centerline};
      if (curve.spline) {
        json handles = json::array();
        for (const sketch::FitTangent& handle : curve.spline->fit_tangents) {
          handles.push_back({handle.index, handle.tangent.x, handle.tangent.y,
                             handle.curvature ? json(*handle.curvature) : json()});
        }
        row["spline"] = {curve.spline->fit_points, std::move(handles)};
      }
    }
    json constraints = json::array();
    for (const sketch::SketchConstraint& constraint : sketch.constraints) {
      json points = json::array();
      for (const sketch::PointRef& point : constraint.points) {
        points.push_back({point.curve, sketch::point_selector_name(point.which)});
      }
      constraints.push_back({constraint.number, sketch::constraint_kind_name(constraint.kind), std::move(points),
                             constraint.curves, constraint.value, constraint.driving, constraint.expression});
    }
    json row = {{"id", sketch::sketch_id_text(sketch)},
                {"name", sketch.name},
                {"visible", sketch.visible},
                {"plane", sketch::base_plane_name(sketch.support.plane)},
                {"next", sketch.next_curve_number},
                {"curves", std::move(curves)},
                {"constraints", std::move(constraints)}};
    // A sketch on a construction plane moves with the plane's edits.
    if (!sketch.support.construction_plane.empty()) {
      const kelvo::PlaneFrame& frame = sketch.support.frame;
      row["on"] = {sketch.support.construction_plane, frame.origin.x, frame.origin.y, frame.origin.z,
                   frame.normal.x, frame.normal.y, frame.normal.z};
    }
    sketches.push_back(std::move(row));
  }
  json canvases = json::array();
  for (const doc::Canvas& canvas : document.canvases()) {
    const doc::CanvasFrame& placement = canvas.placement;
    canvases.push_back({{"id", id_text(canvas)},
                        {"name", canvas.name},
                        {"bytes", canvas.picture.size()},
                        {"placement",
                         {placement.mm_per_pixel, placement.calibration, sketch::base_plane_name(placement.support.plane),
                          placement.origin_u, placement.origin_v, placement.rotation, placement.flip}}});
  }
  json references = json::array();
  for (const doc::ReferenceMesh& mesh : document.reference_meshes()) {
    references.push_back({id_text(mesh), mesh.name, mesh_digest({mesh.positions, mesh.triangles})});
  }
  // A plane edit moves what stands on the plane, and the plane itself must land where its recipe puts it.
  json planes = json::array();
  for (const doc::ConstructionPlane& plane : document.planes()) {
    const kelvo::PlaneFrame& frame = plane.frame;
    planes.push_back({{"id", id_text(plane)},
                      {"name", plane.name},
                      {"type", plane.type},
                      {"distance", plane.distance ? json(*plane.distance) : json()},
                      {"visible", plane.visible},
                      {"frame", {frame.origin.x, frame.origin.y, frame.origin.z, frame.normal.x, frame.normal.y, frame.normal.z}}});
  }
  // The other construction geometry, as its constructions and renames leave it.
  const auto xyz = [](const Vec3& v) { return json{v.x, v.y, v.z}; };
  json construction = json::array();
  for (const doc::ConstructionAxis& axis : document.axes()) {
    construction.push_back({id_text(axis), axis.name, axis.type, axis.cylinder, xyz(axis.origin), xyz(axis.direction),
                            axis.visible});
  }
  for (const doc::ConstructionPoint& point : document.points()) {
    construction.push_back({id_text(point), point.name, point.type, point.entity, xyz(point.position), point.visible});
  }
  for (const doc::CoordinateSystem& system : document.coordinate_systems()) {
    construction.push_back({id_text(system), system.name, system.type, xyz(system.origin), xyz(system.x_axis),
                            xyz(system.y_axis), system.visible});
  }
  json steps = json::array();
  for (const doc::UndoStep& step : document.undo_steps()) {
    steps.push_back({{"step", step.step}, {"command", step.command}, {"label", step.label}});
  }
  kernel::KernelError failure;
  std::string digest = kernel::brep_digest(exact, failure);
  json facts = part_facts_state(document);
  return {{"facts", std::move(facts)},
          {"features", std::move(features)},
          {"bodies", std::move(bodies)},
          {"digest", failure.reports_failure() ? failure.message : std::move(digest)},
          {"sketches", std::move(sketches)},
          {"canvases", std::move(canvases)},
          {"planes", std::move(planes)},
          {"construction", std::move(construction)},
          {"units", document.units()},
          {"references", std::move(references)},
          {"steps", std::move(steps)},
          {"undoPosition", document.undo_position()},
          {"revision", document.revision()},
          {"recipe", slot.timeline.size()},
          {"drawings", drawings_state(document)},
          {"interference", interference_and_explode_state(document)},
          {"organisation", organisation_state(document)},
          {"components", components_state(document)}};
}

// A test-only reader of the caller's document, on the command thread.
CommandDef reading_command(std::string name, std::function<json(const DocumentSlot& slot)> read) {
  return {.name = std::move(name),
          .summary = "Test only.",
          .schema = json::object(),
          .readOnly = true,
          .handler = [read = std::move(read)](Context& context) {
            return Outcome::success(read(context.document_slot()));
          },
          .command_class = CommandClass::other,
          .road = Road::tabs};
}

// The same over the bus, for the documents the test holds no reference to.
CommandDef document_state_command() { return reading_command("query.test_document_state", document_state); }

// The caller's document's marks as a client meets them: read-only, and holding unsaved work.
CommandDef document_marks_command() {
  return reading_command("query.test_document_marks", [](const DocumentSlot& slot) {
    return json{{"readOnly", !slot.lock.document_path().empty() && !slot.lock.held()},
                {"unsaved", !slot.unsaved_authors.empty()}};
  });
}

// Whether the caller's document stands as the kept state of its recipe: its changes' live states
// were kept as their records' since it was made.
CommandDef stands_kept_command() {
  return reading_command("query.test_stands_kept", [](const DocumentSlot& slot) {
    const DocumentRoad* road = road_of(slot);
    return json{{"standsKept", road && road->live.kept_at == standing_of(slot)}};
  });
}

// Turns the session's rebuild cache off and on, so that the twin's rebuilds replay every record.
CommandDef rebuild_cache_command() {
  return {.name = "test.set_rebuild_cache",
          .summary = "Test only.",
          .schema = json::object(),
          .readOnly = true,
          .handler =
              [](Context& context) {
                const bool enabled = context.args.value("enabled", true);
                if (context.session->roads) context.session->roads->enabled = enabled;
                if (context.session->rebuild_cache) context.session->rebuild_cache->enabled = enabled;
                return Outcome::success(json::object());
              },
          .command_class = CommandClass::other,
          .road = Road::session};
}

// What an idle core does between commands: keeps the states the next edit's rebuild starts from.
CommandDef keep_states_ahead_command() {
  return {.name = "test.keep_states_ahead",
          .summary = "Test only.",
          .schema = json::object(),
          .readOnly = true,
          .handler =
              [](Context& context) {
                keep_rebuild_states(*context.session, context.document_slot(), *context.registry);
                return Outcome::success(json::object());
              },
          .command_class = CommandClass::other,
          .road = Road::session};
}

// The numbers of the steps a document's state stands with applied, oldest first.
json applied_steps(const json& model) {
  json applied = json::array();
  for (std::size_t i = 0; i < model["undoPosition"].get<std::size_t>(); ++i) applied.push_back(model["steps"][i]["step"]);
  return applied;
}

// The parts of a document's state that differ between two looks at it, each with both sides.
std::string changed_parts(const json& before, const json& after) {
  std::string parts;
  for (const auto& [part, was] : before.items()) {
    const json now = after.value(part, json());
    if (now != was) parts += "\n  " + part + ": " + was.dump() + " -> " + now.dump();
  }
  return parts;
}

// Drops what names the document, the client or the moment rather than the model, at every depth.
void drop_own_names(json& value) {
  if (value.is_object()) {
    for (const char* key : {"documentId", "sourceDocumentId", "clientId", "author", "at"}) value.erase(key);
  }
  if (value.is_structured()) {
    for (json& item : value) drop_own_names(item);
  }
}

// A reply as the twin's must match it: the request id, the document's and the client's own names
// apart, and how many of the records a move stands on it ran and how many it took from kept
// states, which the twin keeps none of: it runs them all.
json comparable(json reply) {
  reply.erase("id");
  drop_own_names(reply);
  if (reply.contains("result") && reply["result"].is_object()) {
    reply["result"].erase("ran");
    reply["result"].erase("reused");
  }
  // A save's backup is named for the second it was made in, which the twin's save can fall past.
  if (reply.contains("result") && reply["result"].is_object()) {
    json& result = reply["result"];
    const json path = result.value("path", json());
    const json backup = result.value("backup", json());
    if (path.is_string() && backup.is_string() && backup.get<std::string>().starts_with(path.get<std::string>() + ".")) {
      result["backup"] = path.get<std::string>() + ".<when>.bak";
    }
  }
  return reply;
}

// A rebuild's reply says which of the records it made again ran and which came from kept states,
// together all of them; the twin, which keeps none, ran every one.
void expect_rebuild_counts(const json& reply, const json& twin) {
  const json result = reply.value("result", json::object());
  if (!result.is_object() || !result.contains("ran")) return;
  EXPECT_EQ(result["ran"].get<std::uint64_t>() + result["reused"].get<std::uint64_t>(), result["replayed"]) << reply;
  const json by_twin = twin.value("result", json::object());
  ASSERT_TRUE(by_twin.contains("ran")) << twin;
  EXPECT_EQ(by_twin["reused"], 0) << twin;
  EXPECT_EQ(by_twin["ran"], by_twin["replayed"]) << twin;
}

// What the generators see of the document before each step.
struct View {
  json features;    // query.features
  json parameters;  // query.parameters
  json model;       // document_state
  json bends = json::object();  // query.bends of each sheet-metal body, by its id
  std::uint64_t names = 0;  // for fresh parameter and configuration names
  std::string model_document;               // the person's document, which every step ends on
  std::string twin_document;                 // the twin's, which gets the person's commands
  std::vector<std::string> other_documents;  // the person's other open documents
  std::string folder;                        // where documents may be saved
};

using Rng = std::mt19937_64;

std::uint64_t pick(Rng& rng, std::uint64_t count) { return std::uniform_int_distribution<std::uint64_t>(0, count - 1)(rng); }
// A row of a table, each as likely as its weight.
template <typename Row>
const Row& pick_weighted(const std::vector<Row>& rows, Rng& rng) {
  std::uint64_t total = 0;
  for (const Row& row : rows) total += row.weight;
  std::uint64_t at = pick(rng, total);
  for (const Row& row : rows) {
    if (at < row.weight) return row;
    at -= row.weight;
  }
  return rows.front();
}
double size(Rng& rng) { return static_cast<double>(1 + pick(rng, 4)); }
json origin(Rng& rng) { return {{"x", 6.0 * static_cast<double>(pick(rng, 8))}, {"y", 0}, {"z", 0}}; }

// The rows of the features a command may name: live ones, and with `held` the rolled-back ones.
std::vector<json> feature_rows(const View& view, bool held) {
  std::vector<json> rows;
  for (const json& row : view.features["features"]) {
    if (held || !row.value("rolledBack", false)) rows.push_back(row);
  }
  return rows;
}

std::optional<json> any_of(const std::vector<json>& rows, Rng& rng) {
  if (rows.empty()) return std::nullopt;
  return rows[pick(rng, rows.size())];
}

std::optional<std::string> any_parameter(const View& view, Rng& rng) {
  const std::optional<json> row = any_of(view.parameters["parameters"].get<std::vector<json>>(), rng);
  return row ? std::optional<std::string>((*row)["name"]) : std::nullopt;
}

// An element id of any body, by a number below `below`, and of an exact body below one past its
// count of such elements: most name an element, some name none.
std::optional<std::string> any_element(const View& view, Rng& rng, const char* prefix, std::uint64_t below) {
  const std::optional<json> body = any_of(view.model["bodies"].get<std::vector<json>>(), rng);
  if (!body) return std::nullopt;
  if (const json& counts = body->value("elements", json()); counts.is_array()) {
    const std::size_t kind = std::string_view(prefix) == "fc:" ? 0 : std::string_view(prefix) == "eg:" ? 1 : 2;
    below = std::min<std::uint64_t>(below, counts[kind].get<std::uint64_t>() + 1);
  }
  return prefix + (*body)["id"].get<std::string>().substr(3) + "." + std::to_string(pick(rng, below));
}

std::vector<json> mesh_bodies(const View& view) {
  std::vector<json> meshes;
  for (const json& body : view.model["bodies"]) {
    if (body.contains("mesh")) meshes.push_back(body);
  }
  return meshes;
}

std::vector<json> field_bodies(const View& view) {
  std::vector<json> fields;
  for (const json& body : view.model["bodies"]) {
    if (body.contains("field")) fields.push_back(body);
  }
  return fields;
}

// Mesh bodies of at most `most` triangles: a lattice of a larger one would take the test minutes.
std::vector<json> small_mesh_bodies(const View& view, std::uint64_t most) {
  std::vector<json> small;
  for (const json& body : mesh_bodies(view)) {
    const std::string digest = body["mesh"];
    if (std::stoull(digest.substr(0, digest.find(':'))) <= most) small.push_back(body);
  }
  return small;
}

json field_sphere(double x, double r) {
  return {{"type", "sphere"}, {"center", {{"x", x}, {"y", 0}, {"z", 0}}}, {"radius", r}};
}

std::vector<json> caged_bodies(const View& view) {
  std::vector<json> caged;
  for (const json& body : view.model["bodies"]) {
    if (body.contains("cage")) caged.push_back(body);
  }
  return caged;
}

// body.test_mesh's arguments for a closed block of 12 outward triangles, `side` square and
// `height` high, its lowest corner at (x, 0, z).
json block_mesh(double x, double z, double side, double height) {
  json positions = json::array();
  for (int i = 0; i < 8; ++i) {
    positions.insert(positions.end(), {x + side * (i & 1), side * ((i >> 1) & 1), z + height * ((i >> 2) & 1)});
  }
  const json triangles = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                          2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
  return {{"positions", positions}, {"triangles", triangles}};
}

// The ids of the newest body whose name starts with `second` and of the body made just before it:
// the pair one generator made together, which later steps may have changed or moved apart.
std::optional<json> made_pair(const std::vector<json>& bodies, std::string_view second) {
  for (std::size_t i = bodies.size(); i-- > 1;) {
    if (bodies[i]["name"].get<std::string>().starts_with(second)) return json{bodies[i - 1]["id"], bodies[i]["id"]};
  }
  return std::nullopt;
}

// Two blocks `side` wide, the upper standing on the lower, for the joints between two pieces.
std::vector<Sent> stacked_boxes(const json& at, double side) {
  json lower = {{"width", side}, {"depth", side}, {"height", 4}, {"origin", at}, {"name", "Lower"}};
  json upper = lower;
  upper["origin"]["z"] = 4;
  upper["name"] = "Upper";
  return {{"body.box", lower}, {"body.box", upper}};
}

// A flat plate and an upright one standing on its near edge, for the finger joints.
std::vector<Sent> corner_plates(const json& at, double length) {
  json flat = {{"width", length}, {"depth", 5}, {"height", 1}, {"origin", at}, {"name", "Flat"}};
  json upright = {{"width", length}, {"depth", 1}, {"height", 4}, {"origin", at}, {"name", "Upright"}};
  upright["origin"]["z"] = 1;
  return {{"body.box", flat}, {"body.box", upright}};
}

json box_args(Rng& rng) {
  return {{"width", size(rng)}, {"depth", size(rng)}, {"height", size(rng)}, {"origin", origin(rng)}};
}

// A line of any sketch, with its sketch's id; `linked` asks for a linked curve of any kind instead.
struct PickedCurve {
  std::string sketch;
  json curve;
};
std::optional<PickedCurve> any_curve(const View& view, Rng& rng, bool linked = false) {
  std::vector<PickedCurve> found;
  for (const json& sketch : view.model["sketches"]) {
    for (const json& curve : sketch["curves"]) {
      if (linked ? !curve["link"].get<std::string>().empty() : curve["kind"] == "line") found.push_back({sketch["id"], curve});
    }
  }
  if (found.empty()) return std::nullopt;
  return found[pick(rng, found.size())];
}
// The bodies that carry a sheet-metal rule.
std::vector<json> sheet_metal_bodies(const View& view) {
  std::vector<json> folded;
  for (const json& body : view.model["bodies"]) {
    if (!body["sheetMetalRule"].is_null()) folded.push_back(body);
  }
  return folded;
}
std::optional<std::string> any_sketch(const View& view, Rng& rng) {
  const std::optional<json> sketch = any_of(view.model["sketches"].get<std::vector<json>>(), rng);
  return sketch ? std::optional<std::string>((*sketch)["id"]) : std::nullopt;
}
// The point a fraction t along a line's parameters.
json along(const json& line, double t) {
  const std::vector<double> p = line["params"];
  return {{"x", p[0] + t * (p[2] - p[0])}, {"y", p[1] + t * (p[3] - p[1])}};
}
// Two different lines of one sketch, with that sketch's id.
std::optional<std::pair<PickedCurve, PickedCurve>> two_lines(const View& view, Rng& rng) {
  const std::optional<PickedCurve> first = any_curve(view, rng);
  if (!first) return std::nullopt;
  std::vector<PickedCurve> others;
  for (const json& sketch : view.model["sketches"]) {
    if (sketch["id"] != first->sketch) continue;
    for (const json& curve : sketch["curves"]) {
      if (curve["kind"] == "line" && curve["id"] != first->curve["id"]) others.push_back({sketch["id"], curve});
    }
  }
  if (others.empty()) return std::nullopt;
  return std::make_pair(*first, others[pick(rng, others.size())]);
}
json sketch_line_args(double x0, double y0, double x1, double y1) {
  return {{"type", "line"}, {"start", {{"x", x0}, {"y", y0}}}, {"end", {{"x", x1}, {"y", y1}}}};
}

// Files and clipboard bytes the imports and the paste are sent, base64: a STEP file of two boxes, the
// clipboard of the same two, and a binary STL of one box. Made once by the kernel.
struct ImportFixtures {
  std::string step;
  std::string iges;
  std::string copy;
  std::string stl;
  // The other formats the imports read, of the same two boxes (the picture a small colour ramp).
  std::string obj;
  std::string three_mf;
  std::string jpeg;
};
const ImportFixtures& import_fixtures() {
  static const ImportFixtures fixtures = [] {
    kernel::KernelError error;
    const std::vector<kernel::Shape> boxes = {kernel::make_box({0, 0, 0}, 2, 3, 4, error).shape,
                                              kernel::make_box({6, 0, 0}, 1, 1, 1, error).shape};
    ImportFixtures made;
    made.step = base64url_encode(kernel::write_step(boxes, {"a", "b"}, kernel::StepSchema::ap214, error));
    made.iges = base64url_encode(kernel::write_iges(boxes, error));
    made.copy = base64url_encode(kernel::copy_bodies(boxes, error));
    made.stl = base64url_encode(kernel::write_stl({boxes[0]}, 0.1, kernel::StlEncoding::binary, error).bytes);
    made.obj = base64url_encode(kernel::write_obj(boxes, {"a", "b"}, 0.1, error).bytes);
    made.three_mf = base64url_encode(kernel::write_3mf(boxes, {"a", "b"}, {}, {}, 0.1, error).bytes);
    made.jpeg = base64url_encode(kelvo::test::ramp_jpeg(6, 4));
    if (error.reports_failure()) throw std::runtime_error("import fixtures: " + error.message);
    return made;
  }();
  return fixtures;
}

// Two small documents on disk that derives read, embedded or linked, and that relinks swap: one
// box each, of different widths. Written once for the whole program.
std::string one_box_document(double width);
struct DeriveFixtures {
  test::TempDir folder;
  std::string first = (folder / "first.kelvo").string();
  std::string second = (folder / "second.kelvo").string();
  std::string first_content = base64url_encode(one_box_document(3));
};
std::string one_box_document(double width) {
  const json file = {{"kelvo", 1},
                     {"generator", "kelvo-core test"},
                     {"savedAt", "2026-01-01T00:00:00.000Z"},
                     {"operations",
                      {{{"command", "doc.new"}, {"args", json::object()}},
                       {{"command", "body.box"},
                        {"args", {{"width", width}, {"depth", 2}, {"height", 2}, {"name", "Part"}}}}}}};
  return file.dump();
}
const DeriveFixtures& derive_fixtures() {
  static const DeriveFixtures fixtures;
  static const bool written = [] {
    test::write_text(fixtures.first, one_box_document(3));
    test::write_text(fixtures.second, one_box_document(5));
    return true;
  }();
  (void)written;
  return fixtures;
}
// The stored paths of the linked derives among the live features.
std::vector<json> linked_paths(const View& view) {
  std::vector<json> paths;
  for (const json& row : feature_rows(view, false)) {
    const json& arguments = row["arguments"];
    if (row["command"] == "body.derive" && arguments.value("link", false)) paths.push_back(arguments["path"]);
  }
  return paths;
}

// The commands of one step, and what made them.
struct Step {
  std::string made_by;
  std::vector<Sent> commands;
  bool must_be_accepted = false;  // a fixed session's command no document state excuses refusing
};

// The generator of moves through the history that come back where they started.
constexpr const char* kThereAndBack = "move through the history and back";
// The generator of a box made at a moved marker: two undos take back the box and whatever stood
// below it, and two redos must find both again, a box standing on nothing that could refuse it.
constexpr const char* kBuiltAtTheMarker = "build at a moved marker and cross the move both ways";

// The generator of a crash: the journal as it stands is recovered, and every open document compared.
constexpr const char* kCrash = "kill the core and recover every open document";

// The generator of the model coming into the session another way than by its own commands: its
// file saved and opened in its tab, copied into a tab of its own (the one copied closed), or left
// for a branch and switched back to; often rolled back first and moved after, as a person rolls a
// document forward that came back rolled back.
constexpr const char* kEnterAnotherWay = "the model enters another way, rolled back or not";
// A fixed session's step that opens a file in the model's tab: the model enters as that file's
// document, which need not be what it was.
constexpr const char* kOpenedInItsPlace = "a file opened in the model's place";

// The person's moves among documents, each ending on the model again.
Sent to_document(const std::string& id) { return {"core.switch_document", {{"document", id}}, nullptr, false}; }
Sent alone(std::string command, json args) { return {std::move(command), std::move(args), nullptr, false}; }
constexpr std::size_t kMostOtherDocuments = 3;

// One of the two files the model is saved to, by `which`.
std::string model_file(const View& view, std::uint64_t which) {
  std::string stem = view.model_document + (which == 0 ? "-a" : "-b");
  std::replace(stem.begin(), stem.end(), ':', '-');
  return view.folder + "/" + stem + ".kelvo";
}

// A generator makes the commands of one step, or nothing when the document offers nothing for it.
struct Generator {
  const char* name;
  std::uint64_t weight;
  std::function<std::vector<Sent>(View&, Rng&)> make;
};

// The views of every sheet that draw the model rather than a blank, as the model lists them.
std::vector<json> drawn_views(const json& model) {
  std::vector<json> views;
  for (const json& drawing : model["drawings"]) {
    for (const json& sheet : drawing["sheets"]) {
      for (const json& placed : sheet["views"]) {
        if (!placed["flatPattern"].get<bool>()) views.push_back(placed);
      }
    }
  }
  return views;
}

// ---- Steps that make what their command acts on --------------------------------------------
// A command that needs something the document may not hold yet (a sheet, a view, a parameter, a
// sheet body, a cage) has it made first, in the same step, when the document lacks it: otherwise
// the command is met only in the few sessions that made that thing earlier by chance, and its
// undo, rebuild and recovery go unchecked.

// A member of a command's arguments: known when the step is made, or read from the replies of
// the commands before it in the step.
using Ref = std::function<json(const Replies&)>;
Ref known(json value) {
  return [value = std::move(value)](const Replies&) { return value; };
}
// A text of the reply to the step's command at `at`; empty when it was refused.
Ref reply_text(std::size_t at, std::string key) {
  return [at, key = std::move(key)](const Replies& replies) { return json(replied(replies[at], key.c_str())); };
}
// The item at `index` of a list in that reply; empty when there is none.
Ref reply_item(std::size_t at, std::string key, std::size_t index) {
  return [at, key = std::move(key), index](const Replies& replies) {
    const json result = replies[at].value("result", json::object());
    const json list = result.is_object() ? result.value(key, json::array()) : json::array();
    return list.is_array() && index < list.size() ? list[index] : json("");
  };
}
// A list of one member.
Ref one_of(Ref member) {
  return [member = std::move(member)](const Replies& replies) { return json::array({member(replies)}); };
}
// The element `prefix` + number of the body (or sketch) `owner` names, "fc:3.2" of "bd:3"; of no
// body when `owner` is empty.
Ref element_of(Ref owner, std::string prefix, std::uint64_t number) {
  return [owner = std::move(owner), prefix = std::move(prefix), number](const Replies& replies) {
    const std::string id = owner(replies).get<std::string>();
    return json(prefix + (id.size() > 3 ? id.substr(3) : std::string("0")) + "." + std::to_string(number));
  };
}

// The commands of one step, any of whose members may be read from the replies before it.
struct Chain {
  std::vector<Sent> sent;

  // Appends the command with `args`, each of `members` set from the replies; its place in the step.
  std::size_t add(std::string command, json args, std::vector<std::pair<std::string, Ref>> members = {}) {
    if (members.empty()) {
      sent.push_back({std::move(command), std::move(args)});
    } else {
      sent.push_back({std::move(command), json(), [args = std::move(args), members = std::move(members)](const Replies& r) {
                        json filled = args;
                        for (const auto& [key, member] : members) filled[key] = member(r);
                        return filled;
                      }});
    }
    return sent.size() - 1;
  }
};

std::vector<json> sheet_ids(const View& view) {
  std::vector<json> sheets;
  for (const json& drawing : view.model["drawings"]) {
    for (const json& sheet : drawing["sheets"]) sheets.push_back(sheet["id"]);
  }
  return sheets;
}

// A sheet of the document's drawings, or a new drawing's first sheet.
Ref some_sheet(const View& view, Rng& rng, Chain& chain) {
  if (const std::optional<json> sheet = any_of(sheet_ids(view), rng)) return known(*sheet);
  const std::size_t made = chain.add("drawing.create", {{"standard", pick(rng, 2) == 0 ? "iso" : "asme"}});
  return reply_text(chain.add("drawing.add_sheet", json::object(), {{"drawing", reply_text(made, "drawing")}}), "sheet");
}

// A view that draws the model, or one placed on some sheet.
Ref some_drawn_view(const View& view, Rng& rng, Chain& chain) {
  if (const std::optional<json> placed = any_of(drawn_views(view.model), rng)) return known((*placed)["id"]);
  const Ref sheet = some_sheet(view, rng, chain);
  return reply_text(chain.add("drawing.place_view", json::object(), {{"sheet", sheet}}), "view");
}

// An exact body of the document, or a new box.
Ref some_exact_body(const View& view, Rng& rng, Chain& chain) {
  std::vector<json> exact;
  for (const json& body : view.model["bodies"]) {
    if (body.contains("elements") && !body.contains("sheet")) exact.push_back(body["id"]);
  }
  if (const std::optional<json> body = any_of(exact, rng); body && pick(rng, 3) != 0) return known(*body);
  return reply_text(chain.add("body.box", box_args(rng)), "bodyId");
}

// A sheet-metal plate 20 x 10 from (x, 40), bent about a line across its middle when `bent`.
Ref sheet_metal_plate(Rng& rng, Chain& chain, double x, bool bent, double thickness) {
  const json rule = {{"thickness", thickness}, {"bendRadius", 1}, {"kFactor", 0.42},
                     {"relief", {{"type", "rectangular"}, {"width", 1}, {"depth", 2}}}};
  const std::size_t sketch = chain.add("sketch.new", {{"plane", "XY"}});
  chain.add("sketch.draw",
            {{"curves", {{{"type", "rectangle"}, {"start", {{"x", x}, {"y", 40}}}, {"end", {{"x", x + 20}, {"y", 50}}}}}}},
            {{"sketchId", reply_text(sketch, "sketchId")}});
  const Ref plate = reply_text(
      chain.add("feature.base_flange", {{"rule", rule}}, {{"profile", element_of(reply_text(sketch, "sketchId"), "pr:", 0)}}),
      "bodyId");
  if (!bent) return plate;
  const std::size_t across = chain.add("sketch.new", {{"plane", "XY"}});
  chain.add("sketch.draw", {{"curves", {sketch_line_args(x + 10, 38, x + 10, 52)}}},
            {{"sketchId", reply_text(across, "sketchId")}});
  // A base flange's second face is its top.
  chain.add("feature.bend", {{"angle", 45.0 * static_cast<double>(1 + pick(rng, 3))}},
            {{"face", element_of(plate, "fc:", 1)}, {"line", element_of(reply_text(across, "sketchId"), "cu:", 0)}});
  return plate;
}

// A body with a sheet-metal rule and bends, or a new plate bent once.
Ref some_folded_body(const View& view, Rng& rng, Chain& chain) {
  std::vector<json> folded;
  for (const auto& [body, bends] : view.bends.items()) {
    if (!bends.empty()) folded.push_back(body);
  }
  if (const std::optional<json> body = any_of(folded, rng); body && pick(rng, 2) == 0) return known(*body);
  return sheet_metal_plate(rng, chain, 30.0 * static_cast<double>(pick(rng, 4)), true, size(rng) / 4);
}

// A flat-pattern view, or one laid out on some sheet of a folded body.
Ref some_flat_view(const View& view, Rng& rng, Chain& chain) {
  std::vector<json> blanks;
  for (const json& drawing : view.model["drawings"]) {
    for (const json& sheet : drawing["sheets"]) {
      for (const json& placed : sheet["views"]) {
        if (placed["flatPattern"].get<bool>()) blanks.push_back(placed["id"]);
      }
    }
  }
  if (const std::optional<json> blank = any_of(blanks, rng)) return known(*blank);
  const Ref sheet = some_sheet(view, rng, chain);
  const Ref body = some_folded_body(view, rng, chain);
  return reply_text(chain.add("drawing.flat_pattern_view", json::object(), {{"sheet", sheet}, {"body", body}}), "view");
}

// A parameter's name, or that of a new one.
std::string some_parameter(View& view, Rng& rng, Chain& chain) {
  if (const std::optional<std::string> name = any_parameter(view, rng)) return *name;
  const std::string name = "p" + std::to_string(++view.names);
  chain.add("param.create", {{"name", name}, {"expression", std::to_string(1 + pick(rng, 5))}});
  return name;
}

// A sketch, or a new one on a base plane.
Ref some_sketch(const View& view, Rng& rng, Chain& chain) {
  if (const std::optional<std::string> sketch = any_sketch(view, rng)) return known(*sketch);
  return reply_text(chain.add("sketch.new", {{"plane", pick(rng, 3) == 0 ? "XZ" : "XY"}}), "sketchId");
}

// The sketch and the ids of `curves` drawn into some sketch.
struct Drawn {
  Ref sketch;
  std::vector<Ref> curves;
};
Drawn draw_in_some_sketch(const View& view, Rng& rng, Chain& chain, const json& curves) {
  const Ref sketch = some_sketch(view, rng, chain);
  const std::size_t drawn = chain.add("sketch.draw", {{"curves", curves}}, {{"sketchId", sketch}});
  Drawn made{sketch, {}};
  for (std::size_t i = 0; i < curves.size(); ++i) made.curves.push_back(reply_item(drawn, "curveIds", i));
  return made;
}

// A line of any sketch, or one drawn into some sketch.
struct SomeLine {
  Ref sketch;
  Ref curve;
  json start;  // where it starts, and a point a fraction t along it
  std::function<json(double t)> along;
};
SomeLine some_line(const View& view, Rng& rng, Chain& chain) {
  if (const std::optional<PickedCurve> line = any_curve(view, rng); line && pick(rng, 3) != 0) {
    const json curve = line->curve;
    return {known(line->sketch), known(curve["id"]), along(curve, 0), [curve](double t) { return along(curve, t); }};
  }
  const double x = 6.0 * static_cast<double>(pick(rng, 8)), y = size(rng), length = 2 + size(rng);
  const json drawn = sketch_line_args(x, y, x + length, y);
  const Drawn made = draw_in_some_sketch(view, rng, chain, {drawn});
  const json args = {{"params", {x, y, x + length, y}}};
  return {made.sketch, made.curves[0], along(args, 0), [args](double t) { return along(args, t); }};
}

// A sheet body (a face with no material behind it), or the faces of a new box taken apart, one of
// which is named; `faces` the whole set when they were made here.
struct SomeSheet {
  Ref body;
  std::optional<std::size_t> unstitched;  // the step's unstitch, whose reply lists the six faces' bodies
};
SomeSheet some_sheet_body(const View& view, Rng& rng, Chain& chain) {
  std::vector<json> sheets;
  for (const json& body : view.model["bodies"]) {
    if (body.contains("sheet")) sheets.push_back(body["id"]);
  }
  if (const std::optional<json> sheet = any_of(sheets, rng); sheet && pick(rng, 2) == 0) return {known(*sheet), std::nullopt};
  const std::size_t box = chain.add("body.box", box_args(rng));
  const std::size_t apart = chain.add("feature.unstitch", json::object(), {{"body", reply_text(box, "bodyId")}});
  return {reply_item(apart, "bodyIds", pick(rng, 6)), apart};
}

// A mesh body of at most `most` triangles, or a new closed block of twelve.
Ref some_mesh(const View& view, Rng& rng, Chain& chain, std::uint64_t most) {
  if (const std::optional<json> body = any_of(small_mesh_bodies(view, most), rng); body && pick(rng, 2) == 0) {
    return known((*body)["id"]);
  }
  const double x = 6.0 * static_cast<double>(pick(rng, 8));
  return reply_text(chain.add("body.test_mesh", block_mesh(x, 0, 2 + size(rng), 1 + size(rng))), "bodyId");
}

// A caged body and the numbers of its cage's parts: of a cage the document holds, from the model;
// of a new freeform box, from its shape (one face across: 16 faces, 18 points, 32 edges, the
// first face and the sixth apart, and no rim).
struct SomeCage {
  Ref body;
  std::uint64_t faces = 16;
  std::uint64_t points = 18;
  std::uint64_t edges = 32;
  std::pair<std::uint64_t, std::uint64_t> apart{0, 5};  // two faces that share no point
  std::vector<std::uint64_t> rim;                         // the edges of one face
  Ref face(Rng& rng) const { return element_of(body, "cf:", pick(rng, faces)); }
  Ref point(Rng& rng) const { return element_of(body, "cx:", pick(rng, points)); }
  Ref edge(Rng& rng) const { return element_of(body, "ce:", pick(rng, edges)); }
};
SomeCage some_cage(const View& view, Rng& rng, Chain& chain, std::uint64_t most_faces = 400) {
  std::vector<json> small;
  for (const json& body : caged_bodies(view)) {
    if (body["cage"]["faces"].size() <= most_faces) small.push_back(body);
  }
  if (const std::optional<json> body = any_of(small, rng); body && pick(rng, 2) == 0) {
    const json& cage = (*body)["cage"];
    SomeCage made{known((*body)["id"]), cage["faces"].size(), cage["points"].size() / 3, cage["edges"].size(), {0, 1}, {}};
    std::map<std::pair<std::uint64_t, std::uint64_t>, int> uses;
    for (const json& face : cage["faces"]) {
      for (std::size_t i = 0; i < face.size(); ++i) {
        const std::uint64_t a = face[i], b = face[(i + 1) % face.size()];
        ++uses[std::minmax(a, b)];
      }
    }
    for (std::size_t i = 0; i < cage["edges"].size(); ++i) {
      const std::uint64_t a = cage["edges"][i][0], b = cage["edges"][i][1];
      if (uses[std::minmax(a, b)] == 1) made.rim.push_back(i);
    }
    for (int attempt = 0; attempt < 8 && made.faces > 1; ++attempt) {
      const std::uint64_t first = pick(rng, made.faces), second = pick(rng, made.faces);
      const json& one = cage["faces"][first];
      const json& other = cage["faces"][second];
      const bool shared = std::any_of(one.begin(), one.end(),
                                      [&other](const json& point) { return std::find(other.begin(), other.end(), point) != other.end(); });
      if (first != second && !one.empty() && !other.empty() && !shared) {
        made.apart = {first, second};
        break;
      }
    }
    return made;
  }
  const double s = size(rng);
  return {reply_text(chain.add("body.subdiv_box", {{"width", s}, {"depth", 2 * s}, {"height", s}, {"widthFaces", 1}}), "bodyId")};
}

// A box without its top, one triangle wound the wrong way: what a scan leaves to repair.
json scan_with_a_hole(double s) {
  json positions = json::array();
  for (int i = 0; i < 8; ++i) positions.insert(positions.end(), {s * (i & 1), s * ((i >> 1) & 1), s * ((i >> 2) & 1)});
  const json triangles = {0, 3, 2, 0, 3, 1, 0, 1, 5, 0, 5, 4, 2, 7, 3, 2, 6, 7, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
  return {{"positions", positions}, {"triangles", triangles}};
}

// Two lines of one sketch, or two drawn into some sketch meeting at a corner, with a point a
// fraction t along each.
struct SomeLines {
  Ref sketch;
  Ref first;
  Ref second;
  std::function<json(double t)> along_first;
  std::function<json(double t)> along_second;
};
SomeLines some_two_lines(const View& view, Rng& rng, Chain& chain) {
  if (const auto lines = two_lines(view, rng); lines && pick(rng, 3) != 0) {
    const json first = lines->first.curve, second = lines->second.curve;
    return {known(lines->first.sketch), known(first["id"]), known(second["id"]),
            [first](double t) { return along(first, t); }, [second](double t) { return along(second, t); }};
  }
  const double x = 6.0 * static_cast<double>(pick(rng, 8)), y = size(rng), length = 3 + size(rng);
  const json first = {{"params", {x, y, x + length, y}}}, second = {{"params", {x, y, x, y + length}}};
  const Drawn drawn = draw_in_some_sketch(view, rng, chain,
                                          {sketch_line_args(x, y, x + length, y), sketch_line_args(x, y, x, y + length)});
  return {drawn.sketch, drawn.curves[0], drawn.curves[1], [first](double t) { return along(first, t); },
          [second](double t) { return along(second, t); }};
}

// A canvas whose picture decodes (the header-only ones, named "Header", do not), or a small
// picture imported first.
Ref some_picture(const View& view, Rng& rng, Chain& chain) {
  std::vector<json> pictures;
  for (const json& canvas : view.model["canvases"]) {
    if (canvas["name"] != "Header") pictures.push_back(canvas["id"]);
  }
  if (const std::optional<json> canvas = any_of(pictures, rng); canvas && pick(rng, 3) != 0) return known(*canvas);
  const std::string png = kelvo::test::GreyDrawing(12, 8).disc(6, 4, 2.0 + static_cast<double>(pick(rng, 5))).png();
  return reply_text(chain.add("import.png", {{"content", base64url_encode(png)}, {"support", {{"plane", "XY"}}}}), "canvasId");
}

// Mostly the newest stacked pair, made first when there is none; now and then any two bodies.
Ref some_stacked_pair(const std::vector<json>& bodies, Rng& rng, Chain& chain) {
  if (const std::optional<json> made = made_pair(bodies, "Upper"); made && pick(rng, 2) == 0) return known(*made);
  if (bodies.size() >= 2 && pick(rng, 4) == 0) {
    // Two picks in this order, as the seeds' sessions were made with them.
    const json first = (*any_of(bodies, rng))["id"];
    const json second = (*any_of(bodies, rng))["id"];
    return known(json{first, second});
  }
  for (const Sent& box : stacked_boxes(origin(rng), 6 + size(rng))) chain.sent.push_back(box);
  const std::size_t upper = chain.sent.size() - 1;
  return [upper](const Replies& r) { return json{replied(r[upper - 1], "bodyId"), replied(r[upper], "bodyId")}; };
}

const std::vector<Generator>& generators() {
  static const std::vector<Generator> table = {
      {"box", 4, [](View&, Rng& rng) { return std::vector<Sent>{{"body.box", box_args(rng)}}; }},
      {"open another document and work in it", 4,
       [](View& view, Rng& rng) {
         if (view.other_documents.size() >= kMostOtherDocuments) return std::vector<Sent>{};
         return std::vector<Sent>{alone("doc.new", {{"name", "Side"}, {"keepCurrent", true}}),
                                  alone("body.box", box_args(rng)), to_document(view.model_document)};
       }},
      {"work in another open document", 4,
       [](View& view, Rng& rng) {
         if (view.other_documents.empty()) return std::vector<Sent>{};
         const std::string& other = view.other_documents[pick(rng, view.other_documents.size())];
         return std::vector<Sent>{to_document(other), alone("body.cylinder", {{"radius", size(rng)}, {"height", size(rng)}, {"origin", origin(rng)}}),
                                  to_document(view.model_document)};
       }},
      {"copy the model and change the copy", 3,
       [](View& view, Rng& rng) {
         if (view.other_documents.size() >= kMostOtherDocuments) return std::vector<Sent>{};
         return std::vector<Sent>{alone("core.duplicate_document", {{"name", "Variant"}}), alone("body.box", box_args(rng)),
                                  to_document(view.model_document)};
       }},
      {"save another document and change it after", 2,
       [](View& view, Rng& rng) {
         if (view.other_documents.empty()) return std::vector<Sent>{};
         const std::string& other = view.other_documents[pick(rng, view.other_documents.size())];
         std::string stem = view.model_document + "-" + std::to_string(++view.names);
         std::replace(stem.begin(), stem.end(), ':', '-');
         const std::string path = view.folder + "/" + stem + ".kelvo";
         return std::vector<Sent>{to_document(other), alone("doc.save", {{"path", path}}),
                                  alone("body.box", box_args(rng)), to_document(view.model_document)};
       }},
      {"close another document", 2,
       [](View& view, Rng& rng) {
         if (view.other_documents.empty()) return std::vector<Sent>{};
         const std::string& other = view.other_documents[pick(rng, view.other_documents.size())];
         return std::vector<Sent>{alone("doc.close", {{"document", other}})};
       }},
      // The model saved, over the file it was last saved to or to the other: a file holds its recipe,
      // never the undo history the steps after the save run against.
      {"save the model", 2,
       [](View& view, Rng& rng) {
         // The twin saves its own document to a file of the same name, so both take that name.
         const auto beside = [folder = view.folder](const json& args) {
           json twin = args;
           twin["path"] = folder + "/twin" + args["path"].get<std::string>().substr(folder.size());
           return twin;
         };
         return std::vector<Sent>{{"doc.save", {{"path", model_file(view, pick(rng, 2))}}, nullptr, true, beside}};
       }},
      // A file the model was saved to opened in a tab of its own and worked in: what is opened is what
      // a recovery must open again, whatever the model saves over the file afterwards.
      {"open a file of the model's beside it and work in it", 2,
       [](View& view, Rng& rng) {
         const std::string file = model_file(view, pick(rng, 2));
         if (view.other_documents.size() >= kMostOtherDocuments || !std::filesystem::exists(file)) {
           return std::vector<Sent>{};
         }
         return std::vector<Sent>{alone("doc.new", {{"name", "Opened"}, {"keepCurrent", true}}),
                                  alone("doc.open", {{"path", file}}), alone("body.box", box_args(rng)),
                                  to_document(view.model_document)};
       }},
      {kCrash, 8, [](View&, Rng&) { return std::vector<Sent>{}; }},
      {kEnterAnotherWay, 2,
       [](View& view, Rng& rng) {
         std::vector<Sent> sent;
         // Beside a second connection that made a document and closed it, and so landed on a tab
         // beside by its index without choosing the document there: where the model goes, and
         // what it reuses, is as the twin's, which no such connection stands beside.
         if (pick(rng, 2) == 0) {
           sent.push_back({"doc.new", {{"name", "Beside"}, {"keepCurrent", true}}, nullptr, false, nullptr, true, true});
           const std::size_t made = sent.size() - 1;
           sent.push_back({"doc.close", {},
                           [made](const Replies& r) { return json{{"document", replied(r[made], "documentId")}}; },
                           false, nullptr, true, true});
         }
         const std::vector<json> rows = feature_rows(view, true);
         std::optional<std::size_t> back_to;
         if (!rows.empty() && pick(rng, 2) == 0) {
           back_to = pick(rng, rows.size());
           sent.push_back({"feature.set_rollback", {{"to", rows[*back_to]["featureId"]}}});
         }
         switch (pick(rng, 3)) {
           case 0: {
             const json path = {{"path", model_file(view, pick(rng, 2))}};
             const auto beside = [folder = view.folder](const json& args) {
               return json{{"path", folder + "/twin" + args["path"].get<std::string>().substr(folder.size())}};
             };
             sent.push_back({"doc.save", path, nullptr, true, beside});
             sent.push_back({"doc.open", path, nullptr, true, beside});
             break;
           }
           case 1: {
             sent.push_back({"core.duplicate_document", json::object()});
             sent.push_back({"doc.close", {{"document", view.model_document}}, nullptr, true,
                             [twin = view.twin_document](const json&) { return json{{"document", twin}}; }, false});
             break;
           }
           default: {
             const std::string name = "b" + std::to_string(++view.names);
             sent.push_back({"doc.branch", {{"name", name}}});
             sent.push_back({"doc.switch_branch", {{"name", name}}});
             if (pick(rng, 2) == 0) {
               const std::size_t left = sent.size() - 1;
               sent.push_back({"doc.switch_branch", {},
                               [left](const Replies& r) { return json{{"name", replied(r[left], "from")}}; }});
             }
           }
         }
         switch (pick(rng, 4)) {
           case 0: break;
           case 1: sent.push_back({"feature.set_rollback", {{"to", "end"}}}); break;
           case 2: {
             // A feature the marker holds, or the end.
             json to = "end";
             if (back_to && *back_to + 1 < rows.size()) {
               to = rows[*back_to + 1 + pick(rng, rows.size() - *back_to - 1)]["featureId"];
             }
             sent.push_back({"feature.set_rollback", {{"to", to}}});
             break;
           }
           default:
             sent.push_back({"feature.set_rollback", {{"to", "end"}}});
             sent.push_back({"doc.undo", json::object()});
             sent.push_back({"doc.redo", json::object()});
         }
         return sent;
       }},
      {"cylinder", 1,
       [](View&, Rng& rng) {
         return std::vector<Sent>{{"body.cylinder", {{"radius", size(rng)}, {"height", size(rng)}, {"origin", origin(rng)}}}};
       }},
      {"box on a parameter", 2,
       [](View& view, Rng& rng) {
         Chain chain;
         const std::string name = some_parameter(view, rng, chain);
         json args = box_args(rng);
         args["expressions"] = {{"width", name}, {"height", name + " / 2 + 1"}};
         chain.add("body.box", args);
         return chain.sent;
       }},
      {"two boxes as one step", 1,
       [](View& view, Rng& rng) {
         const std::string group = "g" + std::to_string(++view.names);
         json first = box_args(rng);
         json second = box_args(rng);
         first["group"] = group;
         second["group"] = group;
         return std::vector<Sent>{{"body.box", first}, {"body.box", second}};
       }},
      {"move a body", 1,
       [](View& view, Rng& rng) {
         const std::optional<json> body = any_of(view.model["bodies"].get<std::vector<json>>(), rng);
         if (!body) return std::vector<Sent>{};
         return std::vector<Sent>{{"feature.move",
                                   {{"type", "translate"},
                                    {"bodies", {(*body)["id"]}},
                                    {"delta", {{"x", 0}, {"y", size(rng)}, {"z", 0}}}}}};
       }},
      {"fillet or chamfer an edge", 2,
       [](View& view, Rng& rng) {
         const std::optional<std::string> edge = any_element(view, rng, "eg:", 12);
         if (!edge) return std::vector<Sent>{};
         const double size_mm = size(rng) / 4;
         if (pick(rng, 2) == 0) return std::vector<Sent>{{"feature.fillet", {{"edges", {{{"edge", *edge}, {"radius", size_mm}}}}}}};
         return std::vector<Sent>{{"feature.chamfer", {{"edges", {{{"edge", *edge}, {"distance", size_mm}}}}}}};
       }},
      {"press-pull or delete a face", 2,
       [](View& view, Rng& rng) {
         if (pick(rng, 3) == 0) {
           // Mostly a round's face on a new block, which the faces beside it close over; now and
           // then any face, most of which cannot be closed over.
           if (const std::optional<std::string> face = any_element(view, rng, "fc:", 8); face && pick(rng, 3) == 0) {
             return std::vector<Sent>{{"feature.delete_face", {{"faces", {*face}}}}};
           }
           Chain chain;
           const Ref block = reply_text(chain.add("body.box", {{"width", 4}, {"depth", 4}, {"height", 4}, {"origin", origin(rng)}}),
                                        "bodyId");
           chain.add("feature.fillet", json::object(), {{"edges", [edge = element_of(block, "eg:", pick(rng, 12))](const Replies& r) {
                                                            return json::array({{{"edge", edge(r)}, {"radius", 1}}});
                                                          }}});
           // A block's round is its seventh face.
           chain.add("feature.delete_face", json::object(), {{"faces", one_of(element_of(block, "fc:", 6))}});
           return chain.sent;
         }
         const std::optional<std::string> face = any_element(view, rng, "fc:", 8);
         if (!face) return std::vector<Sent>{};
         return std::vector<Sent>{{"feature.press_pull",
                                   {{"faces", {*face}}, {"distance", size(rng) / 2}, {"side", pick(rng, 2) ? "front" : "back"}}}};
       }},
      {"combine two bodies", 2,
       [](View& view, Rng& rng) {
         const std::vector<json> bodies = view.model["bodies"].get<std::vector<json>>();
         const std::optional<json> target = any_of(bodies, rng);
         const std::optional<json> tool = any_of(bodies, rng);
         if (!target || !tool) return std::vector<Sent>{};
         const char* operation = pick(rng, 3) == 0 ? "join" : pick(rng, 2) ? "cut" : "intersect";
         json args = {{"target", (*target)["id"]}, {"tools", {(*tool)["id"]}}, {"operation", operation}};
         if (pick(rng, 4) == 0) args["keepTools"] = true;
         return std::vector<Sent>{{"feature.combine", args}};
       }},
      // Two blocks that meet face to face, as exact bodies or as meshes, for the dowels below.
      {"two stacked blocks", 1,
       [](View&, Rng& rng) {
         const json at = origin(rng);
         const double side = 6 + size(rng);
         if (pick(rng, 3) == 0) {
           std::vector<Sent> meshes;
           for (double z : {0.0, 4.0}) {
             meshes.push_back({"body.test_mesh", block_mesh(at["x"].get<double>(), z, side, 4)});
           }
           return meshes;
         }
         return stacked_boxes(at, side);
       }},
      {"dowel two bodies", 2,
       [](View& view, Rng& rng) {
         const std::vector<json> bodies = view.model["bodies"].get<std::vector<json>>();
         // Mostly the newest stacked pair, made first when there is none; now and then any two.
         Chain chain;
         const Ref pair = some_stacked_pair(bodies, rng, chain);
         const double diameters[] = {0.5, 1, 2};
         json args = {{"diameter", diameters[pick(rng, 3)]}, {"depth", 0.5 + static_cast<double>(pick(rng, 3))},
                      {"count", 1 + pick(rng, 3)}};
         if (pick(rng, 2) == 0) args["clearance"] = 0;
         chain.add("feature.dowel", args, {{"bodyIds", pair}});
         return chain.sent;
       }},
      // A dovetail small enough for the stacked blocks, mostly between the newest such pair (made
      // first when there is none).
      {"dovetail two bodies", 2,
       [](View& view, Rng& rng) {
         const std::vector<json> bodies = view.model["bodies"].get<std::vector<json>>();
         Chain chain;
         const Ref pair = some_stacked_pair(bodies, rng, chain);
         json args = {{"width", 1 + static_cast<double>(pick(rng, 2))},
                      {"depth", 0.5 + 0.5 * static_cast<double>(pick(rng, 2))},
                      {"angle", 5 + 5 * static_cast<double>(pick(rng, 4))}};
         if (pick(rng, 2) == 0) {
           args["direction"] = pick(rng, 2) ? json{{"x", 1}, {"y", 0}, {"z", 0}} : json{{"x", 0}, {"y", -1}, {"z", 0}};
         }
         if (pick(rng, 3) == 0) args["clearance"] = 0;
         chain.add("feature.dovetail", args, {{"bodyIds", pair}});
         return chain.sent;
       }},
      {"two plates at a corner", 1, [](View&, Rng& rng) { return corner_plates(origin(rng), 6 + size(rng)); }},
      {"finger joint two plates", 2,
       [](View& view, Rng& rng) {
         const std::vector<json> bodies = view.model["bodies"].get<std::vector<json>>();
         // Mostly the newest corner pair's upright, then the plate under it, made first when there
         // is none.
         Chain chain;
         Ref pair;
         if (const std::optional<json> made = made_pair(bodies, "Upright"); made && pick(rng, 2) == 0) {
           pair = known(json{(*made)[1], (*made)[0]});
         } else if (bodies.size() >= 2 && pick(rng, 4) == 0) {
           pair = known(json{(*any_of(bodies, rng))["id"], (*any_of(bodies, rng))["id"]});
         } else {
           for (const Sent& plate : corner_plates(origin(rng), 6 + size(rng))) chain.sent.push_back(plate);
           const std::size_t upright = chain.sent.size() - 1;
           pair = [upright](const Replies& r) { return json{replied(r[upright], "bodyId"), replied(r[upright - 1], "bodyId")}; };
         }
         json args = json::object();
         if (const std::uint64_t division = pick(rng, 3); division == 1) {
           args["fingers"] = 3 + 2 * static_cast<std::int64_t>(pick(rng, 2));
         } else if (division == 2) {
           args["fingerWidth"] = 1.5 + static_cast<double>(pick(rng, 3));
         }
         if (pick(rng, 2) == 0) args["clearance"] = 0.1 * static_cast<double>(pick(rng, 3));
         chain.add("feature.finger_joint", args, {{"bodyIds", pair}});
         return chain.sent;
       }},
      // A small beam on a face of any body, now and then with another body as its catch.
      {"snap fit on a face", 2,
       [](View& view, Rng& rng) {
         const std::vector<json> bodies = view.model["bodies"].get<std::vector<json>>();
         const std::optional<std::string> face = any_element(view, rng, "fc:", 6);
         if (!face) return std::vector<Sent>{};
         json args = {{"faceId", *face},
                      {"length", 1 + static_cast<double>(pick(rng, 3))},
                      {"thickness", 0.4 + 0.2 * static_cast<double>(pick(rng, 3))},
                      {"width", 0.5 + 0.25 * static_cast<double>(pick(rng, 3))},
                      {"hook", 0.1 + 0.1 * static_cast<double>(pick(rng, 3))}};
         if (pick(rng, 3) == 0) args["retainAngle"] = 45;
         if (pick(rng, 3) == 0) args["direction"] = pick(rng, 2) ? json{{"x", 1}, {"y", 0}, {"z", 0}} : json{{"x", 0}, {"y", 1}, {"z", 0}};
         if (pick(rng, 4) == 0) args["catchBodyId"] = (*any_of(bodies, rng))["id"];
         return std::vector<Sent>{{"feature.snap_fit", args}};
       }},
      // A hinge along an edge of the newest stacked pair (made first when there is none), which
      // retires the upper block; most edges are not on the rim and are refused.
      // A hinge along an edge of the face a stacked pair shares (made first when there is none),
      // which retires the upper block: the lower block's top edges are its last four, the upper's
      // bottom edges its first four. Now and then another edge, which is refused.
      {"living hinge two bodies", 2,
       [](View& view, Rng& rng) {
         const std::vector<json> bodies = view.model["bodies"].get<std::vector<json>>();
         Chain chain;
         Ref lower, upper;
         if (const std::optional<json> made = made_pair(bodies, "Upper"); made && pick(rng, 2) == 0) {
           lower = known((*made)[0]);
           upper = known((*made)[1]);
         } else {
           for (const Sent& box : stacked_boxes(origin(rng), 6 + size(rng))) chain.sent.push_back(box);
           lower = reply_text(chain.sent.size() - 2, "bodyId");
           upper = reply_text(chain.sent.size() - 1, "bodyId");
         }
         const bool on_lower = pick(rng, 2) == 0;
         const std::uint64_t edge = pick(rng, 5) == 0 ? pick(rng, 12) : (on_lower ? 8 : 0) + pick(rng, 4);
         json args = json::object();
         if (pick(rng, 2) == 0) args["thickness"] = 0.4 + 0.4 * static_cast<double>(pick(rng, 2));
         if (pick(rng, 2) == 0) args["length"] = 1 + static_cast<double>(pick(rng, 2));
         chain.add("feature.living_hinge", args,
                   {{"bodyIds", [lower, upper](const Replies& r) { return json::array({lower(r), upper(r)}); }},
                    {"edgeId", element_of(on_lower ? lower : upper, "eg:", edge)}});
         return chain.sent;
       }},
      {"pattern a body", 2,
       [](View& view, Rng& rng) {
         const std::optional<json> body = any_of(view.model["bodies"].get<std::vector<json>>(), rng);
         if (!body) return std::vector<Sent>{};
         json args = {{"body", (*body)["id"]}, {"count", 2 + pick(rng, 3)}};
         if (pick(rng, 2) == 0) {
           args.update({{"type", "rectangular"}, {"direction", {{"x", 0}, {"y", 1}, {"z", 0}}}, {"spacing", size(rng) * 2}});
         } else {
           args.update({{"type", "circular"}, {"axis", {{"direction", {{"x", 0}, {"y", 0}, {"z", 1}}}}}, {"angle", 45}});
         }
         const std::uint64_t operation = pick(rng, 3);
         if (operation == 1) args["operation"] = "join";
         if (operation == 2) args["operation"] = "cut";
         return std::vector<Sent>{{"feature.pattern", args}};
       }},
      {"mirror a body", 1,
       [](View& view, Rng& rng) {
         const std::optional<json> body = any_of(view.model["bodies"].get<std::vector<json>>(), rng);
         if (!body) return std::vector<Sent>{};
         json args = {{"body", (*body)["id"]}, {"plane", pick(rng, 2) ? "YZ" : "XZ"}};
         if (pick(rng, 2) == 0) args["operation"] = "join";
         return std::vector<Sent>{{"feature.mirror", args}};
       }},
      {"join curves into a wire", 1,
       [](View& view, Rng& rng) {
         Chain chain;
         const SomeLine line = some_line(view, rng, chain);
         std::vector<Ref> curves = {line.curve};
         if (const std::optional<std::string> edge = any_element(view, rng, "eg:", 12); edge && pick(rng, 2)) {
           curves.push_back(known(*edge));
         }
         chain.add("body.composite_curve", json::object(), {{"curves", [curves](const Replies& r) {
                                                               json ids = json::array();
                                                               for (const Ref& curve : curves) ids.push_back(curve(r));
                                                               return ids;
                                                             }}});
         return chain.sent;
       }},
      {"hollow or shell", 2,
       [](View& view, Rng& rng) {
         const char* side = pick(rng, 3) == 0 ? "outward" : pick(rng, 2) ? "inward" : "middle";
         const double thickness = size(rng) / 8;
         if (pick(rng, 2) == 0) {
           // A mesh body's hollow has a generator of its own, which keeps its grid coarse.
           std::vector<json> bodies;
           for (const json& body : view.model["bodies"]) {
             if (!body.contains("mesh")) bodies.push_back(body);
           }
           const std::optional<json> body = any_of(bodies, rng);
           if (!body) return std::vector<Sent>{};
           return std::vector<Sent>{{"feature.hollow", {{"body", (*body)["id"]}, {"thickness", thickness}, {"side", side}}}};
         }
         const std::optional<std::string> face = any_element(view, rng, "fc:", 8);
         if (!face) return std::vector<Sent>{};
         return std::vector<Sent>{{"feature.shell", {{"faces", {*face}}, {"thickness", thickness}, {"side", side}}}};
       }},
      // Most of these meet a solid and are refused until an unstitch has made sheets of one.
      // Sheets: a body's faces taken apart, sewn, flipped, thickened, filled, extended; a sheet from
      // a new block's faces taken apart when the document has none at hand.
      {"surface toolset", 3,
       [](View& view, Rng& rng) {
         Chain chain;
         const double distance = size(rng) / 4;
         switch (pick(rng, 7)) {
           case 0: chain.add("feature.unstitch", json::object(), {{"body", some_exact_body(view, rng, chain)}}); break;
           case 1: {
             // Two faces of one block meet, unless they are opposite (the first two never are).
             const SomeSheet sheet = some_sheet_body(view, rng, chain);
             const Ref other = sheet.unstitched ? reply_item(*sheet.unstitched, "bodyIds", 1)
                                                : known((*any_of(view.model["bodies"].get<std::vector<json>>(), rng))["id"]);
             const Ref first = sheet.unstitched ? reply_item(*sheet.unstitched, "bodyIds", 0) : sheet.body;
             chain.add("feature.stitch", {{"surface", pick(rng, 2) == 0}}, {{"bodies", [first, other](const Replies& r) {
                                                                               return json::array({first(r), other(r)});
                                                                             }}});
             break;
           }
           case 2: chain.add("feature.flip_normal", json::object(), {{"body", some_sheet_body(view, rng, chain).body}}); break;
           case 3:
             chain.add("feature.thicken", {{"thickness", distance}, {"side", pick(rng, 2) ? "front" : "middle"}},
                       {{"body", some_sheet_body(view, rng, chain).body}});
             break;
           case 4: {
             // The six faces of a block taken apart bound it again; one of them alone bounds nothing.
             const SomeSheet sheet = some_sheet_body(view, rng, chain);
             const std::optional<std::size_t> apart = sheet.unstitched;
             chain.add("feature.boundary_fill", json::object(), {{"bodies", [apart, body = sheet.body](const Replies& r) {
                                                                    if (!apart) return json::array({body(r)});
                                                                    const json result = r[*apart].value("result", json::object());
                                                                    const json all = result.is_object() ? result.value("bodyIds", json()) : json();
                                                                    return all.is_array() && !all.empty() ? all : json::array({""});
                                                                  }}});
             break;
           }
           case 5: {
             const SomeSheet sheet = some_sheet_body(view, rng, chain);
             chain.add("feature.extend", {{"distance", distance}}, {{"edges", one_of(element_of(sheet.body, "eg:", pick(rng, 4)))}});
             break;
           }
           default: {
             const std::optional<std::string> face = any_element(view, rng, "fc:", 6);
             if (!face) return std::vector<Sent>{};
             chain.add("feature.offset", {{"faces", {*face}}, {"distance", distance}, {"side", pick(rng, 2) ? "front" : "back"}});
           }
         }
         return chain.sent;
       }},
      // A block drilled through, its faces taken apart: the two it was drilled through have a hole
      // an untrim closes.
      {"untrim a drilled sheet", 1,
       [](View& view, Rng& rng) {
         std::vector<json> sheets;
         for (const json& body : view.model["bodies"]) {
           if (body.contains("sheet")) sheets.push_back(body["id"]);
         }
         if (const std::optional<json> sheet = any_of(sheets, rng); sheet && pick(rng, 3) == 0) {
           return std::vector<Sent>{{"feature.untrim", {{"body", *sheet}}}};
         }
         Chain chain;
         const json at = origin(rng);
         const double x = at["x"];
         const Ref block = reply_text(chain.add("body.box", {{"width", 4}, {"depth", 4}, {"height", 2}, {"origin", at}}), "bodyId");
         const Ref drill = reply_text(
             chain.add("body.cylinder", {{"radius", 1}, {"height", 4}, {"origin", {{"x", x + 2}, {"y", 2}, {"z", -1}}}}), "bodyId");
         chain.add("feature.combine", {{"operation", "cut"}}, {{"target", block}, {"tools", one_of(drill)}});
         chain.add("feature.unstitch", json::object(), {{"body", block}});
         // The block keeps the first of its faces, which the drill went through.
         chain.add("feature.untrim", json::object(), {{"body", block}});
         return chain.sent;
       }},
      // Bodies divided along a tool; the sheets they trim, patch and imprint come from the surface
      // toolset's unstitch.
      // Bodies divided along a plane, and sheets trimmed, patched and imprinted: mostly a new block
      // across the plane, or the faces of one taken apart, and now and then what the document holds.
      {"divide along a tool", 2,
       [](View& view, Rng& rng) {
         const char* plane = pick(rng, 2) ? "YZ" : "XZ";
         const bool own = pick(rng, 3) != 0;
         const json across = {{"width", 4}, {"depth", 4}, {"height", 2},
                              {"origin", {{"x", -2}, {"y", -2}, {"z", 3.0 * static_cast<double>(pick(rng, 4))}}}};
         Chain chain;
         const auto solid = [&]() -> Ref {
           if (!own) return some_exact_body(view, rng, chain);
           return reply_text(chain.add("body.box", across), "bodyId");
         };
         const auto sheet = [&](std::size_t face) -> Ref {
           if (!own) return some_sheet_body(view, rng, chain).body;
           const std::size_t block = chain.add("body.box", across);
           return reply_item(chain.add("feature.unstitch", json::object(), {{"body", reply_text(block, "bodyId")}}), "bodyIds", face);
         };
         switch (pick(rng, 5)) {
           case 0: chain.add("feature.split", {{"plane", plane}}, {{"body", solid()}}); break;
           case 1: chain.add("feature.split_face", {{"plane", plane}}, {{"faces", one_of(element_of(solid(), "fc:", 2 + pick(rng, 4)))}}); break;
           case 2: {
             // The faces of the block across the plane that it divides are all but the third and sixth.
             const json point = {{"x", 1}, {"y", 1}, {"z", across["origin"]["z"].get<double>() + 1}};
             const std::size_t faces[] = {0, 1, 3, 4};
             chain.add("feature.trim", {{"plane", "YZ"}, {"remove", {point}}}, {{"body", sheet(faces[pick(rng, 4)])}});
             break;
           }
           case 3: {
             // A face on its own is bounded by its four edges.
             const Ref body = sheet(pick(rng, 6));
             chain.add("feature.patch", json::object(), {{"edges", [body](const Replies& r) {
                                                            json edges = json::array();
                                                            for (std::uint64_t edge = 0; edge < 4; ++edge) edges.push_back(element_of(body, "eg:", edge)(r));
                                                            return edges;
                                                          }}});
             break;
           }
           default: {
             // A line across the block's floor and roof (its third and fourth faces), seen from above.
             const Ref body = sheet(2 + pick(rng, 2));
             const Ref sketch = reply_text(chain.add("sketch.new", {{"plane", "XY"}}), "sketchId");
             const std::size_t drawn = chain.add("sketch.draw", {{"curves", {sketch_line_args(-3, -1, 3, 1)}}}, {{"sketchId", sketch}});
             chain.add("feature.project_curve", json::object(), {{"body", body}, {"curves", one_of(reply_item(drawn, "curveIds", 0))}});
           }
         }
         return chain.sent;
       }},
      {"create a parameter", 2,
       [](View& view, Rng& rng) {
         return std::vector<Sent>{
             {"param.create", {{"name", "p" + std::to_string(++view.names)}, {"expression", std::to_string(1 + pick(rng, 5))}}}};
       }},
      {"set a parameter", 2,
       [](View& view, Rng& rng) {
         Chain chain;
         const bool fresh = view.parameters["parameters"].empty();
         const std::string name = some_parameter(view, rng, chain);
         // A new parameter gets a box standing on it, so that its change rebuilds the part.
         if (fresh) {
           json args = box_args(rng);
           args["expressions"] = {{"width", name}};
           chain.add("body.box", args);
         }
         chain.add("param.set", {{"name", name}, {"expression", std::to_string(1 + pick(rng, 5))}});
         return chain.sent;
       }},
      {"delete a parameter", 1,
       [](View& view, Rng& rng) {
         Chain chain;
         chain.add("param.delete", {{"name", some_parameter(view, rng, chain)}});
         return chain.sent;
       }},
      {"configuration", 1,
       [](View& view, Rng& rng) {
         Chain chain;
         const std::string name = some_parameter(view, rng, chain);
         chain.add("feature.configuration", {{"name", "c" + std::to_string(++view.names)},
                                             {"inputs", {{{"name", name}, {"expression", std::to_string(1 + pick(rng, 5))}}}}});
         return chain.sent;
       }},
      {"edit a feature", 3,
       [](View& view, Rng& rng) {
         std::vector<json> boxes;
         for (const json& row : feature_rows(view, false)) {
           if (row["command"] == "body.box" && !row["suppressed"].get<bool>()) boxes.push_back(row);
         }
         const std::optional<json> row = any_of(boxes, rng);
         if (!row) return std::vector<Sent>{};
         json arguments = (*row)["arguments"];
         arguments["depth"] = size(rng);
         return std::vector<Sent>{{"feature.edit", {{"feature", (*row)["featureId"]}, {"arguments", arguments}}}};
       }},
      {"suppress or unsuppress", 2,
       [](View& view, Rng& rng) {
         const std::optional<json> row = any_of(feature_rows(view, false), rng);
         if (!row) return std::vector<Sent>{};
         return std::vector<Sent>{
             {"feature.suppress", {{"feature", (*row)["featureId"]}, {"suppressed", !(*row)["suppressed"].get<bool>()}}}};
       }},
      {"reorder", 2,
       [](View& view, Rng& rng) {
         const std::vector<json> rows = feature_rows(view, false);
         const std::optional<json> moved = any_of(rows, rng);
         if (!moved) return std::vector<Sent>{};
         json args = {{"feature", (*moved)["featureId"]}};
         if (const std::optional<json> after = any_of(rows, rng); after && pick(rng, 4) != 0) {
           args["after"] = (*after)["featureId"];
         }
         return std::vector<Sent>{{"feature.reorder", args}};
       }},
      {"roll back or forward", 2,
       [](View& view, Rng& rng) {
         const std::optional<json> row = any_of(feature_rows(view, true), rng);
         const std::uint64_t place = pick(rng, 4);
         const json to = place == 0 ? json("start") : place == 1 || !row ? json("end") : (*row)["featureId"];
         return std::vector<Sent>{{"feature.set_rollback", {{"to", to}}}};
       }},
      // An offset plane, an edit of one, or a sketch standing on one, so that a plane edit moves what is built on it.
      {"make, edit or sketch on an offset plane", 2,
       [](View& view, Rng& rng) {
         const std::optional<json> plane = any_of(view.model["planes"].get<std::vector<json>>(), rng);
         const std::uint64_t choice = plane ? pick(rng, 3) : 0;
         if (choice == 0) {
           return std::vector<Sent>{
               {"construct.plane", {{"type", "offset"}, {"plane", pick(rng, 2) ? "XY" : "XZ"}, {"distance", size(rng)}}}};
         }
         if (choice == 1) {
           return std::vector<Sent>{{"construct.edit", {{"planeId", (*plane)["id"]}, {"distance", size(rng) + 0.5}}}};
         }
         return std::vector<Sent>{{"sketch.new", {{"constructionPlane", (*plane)["id"]}}}};
       }},
      {"sketch", 1,
       [](View&, Rng& rng) {
         return std::vector<Sent>{{"sketch.new", {{"plane", pick(rng, 3) == 0 ? "XZ" : "XY"}}}};
       }},
      {"draw crossing lines", 2,
       [](View& view, Rng& rng) {
         const std::optional<std::string> sketch = any_sketch(view, rng);
         if (!sketch) return std::vector<Sent>{};
         const double y = size(rng), a = size(rng), b = 5 + size(rng);
         return std::vector<Sent>{{"sketch.draw",
                                   {{"sketchId", *sketch},
                                    {"curves",
                                     {sketch_line_args(0, y, 10, y), sketch_line_args(a, -5, a, 15),
                                      sketch_line_args(b, -5, b, 15)}}}}};
       }},
      {"trim", 2,
       [](View& view, Rng& rng) {
         Chain chain;
         const SomeLine line = some_line(view, rng, chain);
         chain.add("sketch.trim", {{"at", line.along(0.5)}}, {{"sketchId", line.sketch}, {"curve", line.curve}});
         return chain.sent;
       }},
      {"break", 1,
       [](View& view, Rng& rng) {
         Chain chain;
         const SomeLine line = some_line(view, rng, chain);
         json args = json::object();
         const std::uint64_t where = pick(rng, 3);
         args["where"] = where == 0 ? "crossing" : where == 1 ? "point" : "all";
         if (where != 2) args["at"] = line.along(0.375);
         chain.add("sketch.break", args, {{"sketchId", line.sketch}, {"curve", line.curve}});
         return chain.sent;
       }},
      {"extend", 1,
       [](View& view, Rng& rng) {
         Chain chain;
         if (const std::optional<PickedCurve> line = any_curve(view, rng); line && pick(rng, 3) == 0) {
           chain.add("sketch.extend", {{"sketchId", line->sketch}, {"curve", line->curve["id"]}, {"at", along(line->curve, 0.75)}});
           return chain.sent;
         }
         // A line that stops short of one across its way.
         const double x = 6.0 * static_cast<double>(pick(rng, 8)), y = size(rng);
         const Drawn drawn = draw_in_some_sketch(view, rng, chain,
                                                 {sketch_line_args(x, y, x + 3, y), sketch_line_args(x + 4, y - 2, x + 4, y + 2)});
         chain.add("sketch.extend", {{"at", {{"x", x + 2.5}, {"y", y}}}}, {{"sketchId", drawn.sketch}, {"curve", drawn.curves[0]}});
         return chain.sent;
       }},
      {"project a face or section a body", 2,
       [](View& view, Rng& rng) {
         const std::optional<std::string> sketch = any_sketch(view, rng);
         const std::optional<json> body = any_of(view.model["bodies"].get<std::vector<json>>(), rng);
         if (!sketch || !body) return std::vector<Sent>{};
         const std::string id = (*body)["id"];
         if (pick(rng, 2) == 0) return std::vector<Sent>{{"sketch.section", {{"sketchId", *sketch}, {"bodies", {id}}}}};
         const std::string face = "fc:" + id.substr(3) + "." + std::to_string(pick(rng, 6));
         return std::vector<Sent>{{"sketch.project", {{"sketchId", *sketch}, {"entities", {face}}}}};
       }},
      {"unlink", 1,
       [](View& view, Rng& rng) {
         if (const std::optional<PickedCurve> linked = any_curve(view, rng, true); linked && pick(rng, 2) == 0) {
           return std::vector<Sent>{{"sketch.unlink", {{"sketchId", linked->sketch}, {"curves", {linked->curve["id"]}}}}};
         }
         // An edge of a body projected into a sketch first.
         Chain chain;
         const Ref sketch = some_sketch(view, rng, chain);
         const Ref body = some_exact_body(view, rng, chain);
         const std::size_t projected = chain.add("sketch.project", json::object(),
                                                 {{"sketchId", sketch}, {"entities", one_of(element_of(body, "eg:", pick(rng, 4)))}});
         chain.add("sketch.unlink", json::object(), {{"sketchId", sketch}, {"curves", one_of(reply_item(projected, "curveIds", 0))}});
         return chain.sent;
       }},
      {"fillet or chamfer a corner", 2,
       [](View& view, Rng& rng) {
         Chain chain;
         const SomeLines lines = some_two_lines(view, rng, chain);
         json args = {{"at", {lines.along_first(0.875), lines.along_second(0.875)}}};
         const std::vector<std::pair<std::string, Ref>> members = {
             {"sketchId", lines.sketch}, {"curves", [first = lines.first, second = lines.second](const Replies& r) {
                                            return json::array({first(r), second(r)});
                                          }}};
         if (pick(rng, 2) == 0) {
           args["radius"] = 1;
           chain.add("sketch.fillet", args, members);
         } else {
           args["distances"] = {1, 2};
           chain.add("sketch.chamfer", args, members);
         }
         return chain.sent;
       }},
      {"mirror a line", 1,
       [](View& view, Rng& rng) {
         Chain chain;
         const SomeLines lines = some_two_lines(view, rng, chain);
         chain.add("sketch.mirror", json::object(),
                   {{"sketchId", lines.sketch}, {"curves", one_of(lines.first)}, {"axis", lines.second}});
         return chain.sent;
       }},
      {"offset lines", 1,
       [](View& view, Rng& rng) {
         Chain chain;
         const SomeLines lines = some_two_lines(view, rng, chain);
         json args = {{"distance", pick(rng, 2) == 0 ? 1 : -1}};
         if (pick(rng, 2) == 0) args["chain"] = true;
         chain.add("sketch.offset", args,
                   {{"sketchId", lines.sketch}, {"curves", [first = lines.first, second = lines.second](const Replies& r) {
                                                   return json::array({first(r), second(r)});
                                                 }}});
         return chain.sent;
       }},
      {"move a line", 1,
       [](View& view, Rng& rng) {
         Chain chain;
         const SomeLine line = some_line(view, rng, chain);
         json args = json::object();
         if (pick(rng, 2) == 0) {
           args.update({{"type", "translate"}, {"delta", {{"x", size(rng)}, {"y", 0}}}});
         } else {
           args.update({{"type", "rotate"}, {"center", {{"x", 0}, {"y", 0}}}, {"angle", 90}});
         }
         chain.add("sketch.move", args, {{"sketchId", line.sketch}, {"curves", one_of(line.curve)}});
         return chain.sent;
       }},
      {"pattern a line", 1,
       [](View& view, Rng& rng) {
         Chain chain;
         const SomeLine line = some_line(view, rng, chain);
         chain.add("sketch.pattern",
                   {{"type", "rectangular"}, {"count", 2 + pick(rng, 3)}, {"spacing", size(rng)}, {"direction", 90}},
                   {{"sketchId", line.sketch}, {"curves", one_of(line.curve)}});
         return chain.sent;
       }},
      {"reattach", 1,
       [](View& view, Rng& rng) {
         Chain chain;
         const Ref sketch = some_sketch(view, rng, chain);
         const char* planes[] = {"XY", "XZ", "YZ"};
         chain.add("sketch.reattach", {{"plane", planes[pick(rng, 3)]}}, {{"sketchId", sketch}});
         return chain.sent;
       }},
      {"assign or clear a material", 2,
       [](View& view, Rng& rng) {
         const std::optional<json> body = any_of(view.model["bodies"].get<std::vector<json>>(), rng);
         if (!body) return std::vector<Sent>{};
         const std::uint64_t pick_one = pick(rng, 3);
         const json material = pick_one == 0 ? json() : json{{"name", "m" + std::to_string(pick_one)}, {"density", size(rng)}};
         return std::vector<Sent>{{"doc.set_material", {{"entities", {(*body)["id"]}}, {"material", material}}}};
       }},
      {"set or clear a sheet-metal rule", 1,
       [](View& view, Rng& rng) {
         const std::optional<json> body = any_of(view.model["bodies"].get<std::vector<json>>(), rng);
         if (!body) return std::vector<Sent>{};
         const json rule = pick(rng, 3) == 0 ? json()
                                             : json{{"thickness", size(rng)},
                                                    {"bendRadius", 1},
                                                    {"kFactor", 0.42},
                                                    {"relief", {{"type", "tear"}}}};
         return std::vector<Sent>{{"doc.set_sheet_metal_rule", {{"entities", {(*body)["id"]}}, {"rule", rule}}}};
        }},
      {"draw a rectangle", 1,
       [](View& view, Rng& rng) {
         const std::optional<std::string> sketch = any_sketch(view, rng);
         if (!sketch) return std::vector<Sent>{};
         const double x = size(rng), y = size(rng);
         return std::vector<Sent>{{"sketch.draw",
                                   {{"sketchId", *sketch},
                                    {"curves",
                                     {{{"type", "rectangle"},
                                       {"start", {{"x", x}, {"y", y}}},
                                       {"end", {{"x", x + 10}, {"y", y + 5}}}}}}}}};
       }},
      {"base or contour flange", 2,
       [](View& view, Rng& rng) {
         const json rule = {{"thickness", size(rng) / 2}, {"bendRadius", 1}, {"kFactor", 0.42},
                            {"relief", {{"type", "rectangular"}, {"width", 1}, {"depth", 2}}}};
         if (pick(rng, 2) == 0) {
           const std::optional<std::string> sketch = any_sketch(view, rng);
           if (!sketch) return std::vector<Sent>{};
           const std::string profile = "pr:" + sketch->substr(3) + "." + std::to_string(pick(rng, 3));
           return std::vector<Sent>{{"feature.base_flange", {{"profile", profile}, {"rule", rule}}}};
         }
         const std::optional<PickedCurve> line = any_curve(view, rng);
         if (!line) return std::vector<Sent>{};
         return std::vector<Sent>{
             {"feature.contour_flange", {{"spine", {line->curve["id"]}}, {"rule", rule}, {"length", size(rng)}}}};
       }},
      {"fold or hem a rim", 2,
       [](View& view, Rng& rng) {
         // Mostly a new plate, whose rim edges are the first four and the last four of its twelve.
         Chain chain;
         const std::optional<json> ruled = any_of(sheet_metal_bodies(view), rng);
         const bool own = !ruled || pick(rng, 2) == 0;
         const Ref body = own ? sheet_metal_plate(rng, chain, 30.0 * static_cast<double>(pick(rng, 4)), false, size(rng) / 4)
                              : known((*ruled)["id"]);
         const std::uint64_t rims[] = {0, 1, 2, 3, 8, 9, 10, 11};
         const std::uint64_t edge = own ? rims[pick(rng, 8)] : pick(rng, 12);
         json args = {{"height", size(rng)}};
         if (pick(rng, 3) == 0) args["width"] = size(rng);
         chain.add(pick(rng, 3) == 0 ? "feature.hem" : "feature.edge_flange", args, {{"edges", one_of(element_of(body, "eg:", edge))}});
         return chain.sent;
       }},
      {"rip an edge", 1,
       [](View& view, Rng& rng) {
         const std::optional<std::string> edge = any_element(view, rng, "eg:", 12);
         if (!edge) return std::vector<Sent>{};
         return std::vector<Sent>{{"feature.rip", {{"edges", {*edge}}, {"gap", size(rng) * (pick(rng, 2) ? 0.2 : 2)}}}};
       }},
      {"relieve or close a corner", 1,
       [](View& view, Rng& rng) {
         const char* types[] = {"overlap", "underlap", "butt"};
         const auto close = [&rng, &types](Chain& chain, Ref first, Ref second) {
           const Ref faces = [first, second](const Replies& r) { return json::array({first(r), second(r)}); };
           if (pick(rng, 2) == 0) {
             chain.add("feature.corner_relief", json::object(), {{"faces", faces}});
           } else {
             chain.add("feature.close_corner", {{"type", types[pick(rng, 3)]}}, {{"faces", faces}});
           }
         };
         Chain chain;
         if (const std::optional<json> body = any_of(sheet_metal_bodies(view), rng); body && pick(rng, 3) == 0) {
           const std::string prefix = "fc:" + (*body)["id"].get<std::string>().substr(3) + ".";
           close(chain, known(prefix + std::to_string(pick(rng, 24))), known(prefix + std::to_string(pick(rng, 24))));
           return chain.sent;
         }
         // A plate whose rims along y = 40 and x = x0 are folded up: the two flanges' ends at the
         // corner are its fourth and twelfth faces.
         const Ref plate = sheet_metal_plate(rng, chain, 30.0 * static_cast<double>(pick(rng, 4)), false, size(rng) / 4);
         chain.add("feature.edge_flange", {{"height", 4}}, {{"edges", one_of(element_of(plate, "eg:", 8))}});
         chain.add("feature.edge_flange", {{"height", 4}}, {{"edges", one_of(element_of(plate, "eg:", 9))}});
         close(chain, element_of(plate, "fc:", 3), element_of(plate, "fc:", 11));
         return chain.sent;
       }},
      {"bend or jog a wall", 1,
       [](View& view, Rng& rng) {
         // Mostly a new plate's top (its second face) across a line over its middle.
         Chain chain;
         const std::optional<json> ruled = any_of(sheet_metal_bodies(view), rng);
         const bool own = !ruled || pick(rng, 3) != 0;
         const double x = 30.0 * static_cast<double>(pick(rng, 4));
         const Ref body = own ? sheet_metal_plate(rng, chain, x, false, size(rng) / 4) : known((*ruled)["id"]);
         const std::size_t across = chain.add("sketch.new", {{"plane", "XY"}});
         const std::size_t drawn = chain.add("sketch.draw", {{"curves", {sketch_line_args(x + 10, 38, x + 10, 52)}}},
                                             {{"sketchId", reply_text(across, "sketchId")}});
         json args = json::object();
         if (pick(rng, 2)) args["fixedSide"] = "right";
         if (pick(rng, 3) == 0) args["direction"] = "down";
         const std::vector<std::pair<std::string, Ref>> members = {
             {"face", element_of(body, "fc:", own ? 1 : pick(rng, 8))}, {"line", reply_item(drawn, "curveIds", 0)}};
         if (pick(rng, 2) == 0) {
           args["angle"] = 30 * (1 + pick(rng, 4));
           chain.add("feature.bend", args, members);
         } else {
           args["height"] = size(rng) * 3;
           chain.add("feature.jog", args, members);
         }
         return chain.sent;
       }},
      {"a plate bent about a line across it, then sometimes unbent", 1,
       [](View&, Rng& rng) {
         const double x = 30.0 * static_cast<double>(pick(rng, 4)), angle = 45.0 * static_cast<double>(1 + pick(rng, 3));
         const json rule = {{"thickness", size(rng) / 2}, {"bendRadius", 1}, {"kFactor", 0.42}, {"relief", {{"type", "tear"}}}};
         const json plate = {{{"type", "rectangle"}, {"start", {{"x", x}, {"y", 40}}}, {"end", {{"x", x + 20}, {"y", 50}}}}};
         const json across = {sketch_line_args(x + 10, 38, x + 10, 52)};
         const bool unbent = pick(rng, 3) != 0;
         const std::uint64_t wall = pick(rng, 2);
         std::vector<Sent> sent = {
             {"sketch.new", {{"plane", "XY"}}},
             {"sketch.draw", {}, [plate](const Replies& r) { return json{{"sketchId", replied(r[0], "sketchId")}, {"curves", plate}}; }},
             {"feature.base_flange", {},
              [rule](const Replies& r) {
                return json{{"profile", "pr:" + replied(r[0], "sketchId").substr(3) + ".0"}, {"rule", rule}};
              }},
             {"sketch.new", {{"plane", "XY"}}},
             {"sketch.draw", {}, [across](const Replies& r) { return json{{"sketchId", replied(r[3], "sketchId")}, {"curves", across}}; }},
             // A base flange's second face is its top.
             {"feature.bend", {},
              [angle](const Replies& r) {
                return json{{"face", "fc:" + replied(r[2], "bodyId").substr(3) + ".1"},
                            {"line", "cu:" + replied(r[3], "sketchId").substr(3) + ".0"},
                            {"angle", angle}};
              }},
         };
         if (!unbent) return sent;
         sent.push_back({"query.bends", {}, [](const Replies& r) { return json{{"bodyId", replied(r[2], "bodyId")}}; }});
         sent.push_back({"feature.unbend", {}, [wall](const Replies& r) {
                           const json bends = r[6].value("result", json::object()).value("bends", json::array());
                           if (bends.empty() || bends[0]["walls"].size() <= wall) return json{{"bend", "fc:0.0"}, {"face", "fc:0.0"}};
                           return json{{"bend", bends[0]["innerFace"]}, {"face", bends[0]["walls"][wall]}};
                         }});
         if (pick(rng, 2) == 0) {
           sent.push_back({"feature.rebend", {}, [](const Replies& r) { return json{{"feature", replied(r[7], "featureId")}}; }});
         }
         return sent;
       }},
      {"unbend a bend", 2,
       [](View& view, Rng& rng) {
         std::vector<json> bends;
         for (const auto& [body, listed] : view.bends.items()) {
           for (const json& bend : listed) bends.push_back(bend);
         }
         const std::optional<json> bend = any_of(bends, rng);
         if (!bend) return std::vector<Sent>{};
         // Mostly a wall of the bend, sometimes any face of its body.
         const std::string inner = (*bend)["innerFace"];
         const std::string prefix = inner.substr(0, inner.find('.') + 1);
         const std::optional<json> wall = any_of((*bend)["walls"].get<std::vector<json>>(), rng);
         const std::string face = wall && pick(rng, 4) != 0 ? wall->get<std::string>() : prefix + std::to_string(pick(rng, 16));
         json args = {{"bend", (*bend)[pick(rng, 2) == 0 ? "innerFace" : "outerFace"]}, {"face", face}};
         if (pick(rng, 3) == 0) args["kFactor"] = 0.5;
         return std::vector<Sent>{{"feature.unbend", args}};
       }},
      {"rebend an unbend", 3,
       [](View& view, Rng& rng) {
         std::vector<json> unbends;
         for (const json& row : feature_rows(view, false)) {
           if (row["command"] == "feature.unbend") unbends.push_back(row);
         }
         // Now and then a feature of another kind, or one already folded back.
         const std::optional<json> row = pick(rng, 5) == 0 ? any_of(feature_rows(view, true), rng) : any_of(unbends, rng);
         if (!row) return std::vector<Sent>{};
         return std::vector<Sent>{{"feature.rebend", {{"feature", (*row)["featureId"]}}}};
       }},
      {"mesh a body", 1,
       [](View& view, Rng& rng) {
         const std::optional<json> body = any_of(view.model["bodies"].get<std::vector<json>>(), rng);
         if (!body) return std::vector<Sent>{};
         return std::vector<Sent>{{"body.to_mesh", {{"body", (*body)["id"]}, {"tolerance", 0.5}}}};
       }},
      {"convert a mesh to a solid", 1,
       [](View& view, Rng& rng) {
         Chain chain;
         json args = {{"tolerance", 0.05}};
         if (pick(rng, 2) == 0) args["partial"] = true;
         chain.add("body.from_mesh", args, {{"body", some_mesh(view, rng, chain, 20000)}});
         return chain.sent;
       }},
      {"a scan with a hole", 1,
       [](View&, Rng& rng) { return std::vector<Sent>{{"body.test_mesh", scan_with_a_hole(size(rng))}}; }},
      // Mostly a scan with a hole, which is mended; a closed mesh has nothing to mend.
      {"repair a mesh", 2,
       [](View& view, Rng& rng) {
         Chain chain;
         const Ref body = pick(rng, 3) == 0 ? some_mesh(view, rng, chain, 20000)
                                            : reply_text(chain.add("body.test_mesh", scan_with_a_hole(size(rng))), "bodyId");
         json args = json::object();
         if (pick(rng, 3) == 0) args["maxHoleEdges"] = 3;
         chain.add("feature.repair_mesh", args, {{"body", body}});
         return chain.sent;
       }},
      // A meshed post has triangles to spare; a block's twelve are all it needs.
      {"decimate a mesh", 1,
       [](View& view, Rng& rng) {
         Chain chain;
         Ref body;
         if (pick(rng, 3) == 0) {
           body = some_mesh(view, rng, chain, 20000);
         } else {
           const std::size_t post = chain.add("body.cylinder", {{"radius", size(rng)}, {"height", size(rng)}, {"origin", origin(rng)}});
           body = reply_text(chain.add("body.to_mesh", {{"tolerance", 0.5}}, {{"body", reply_text(post, "bodyId")}}), "bodyId");
         }
         json args = json::object();
         if (pick(rng, 2) == 0) {
           args["ratio"] = 0.5;
         } else {
           args["targetTriangles"] = 4 + pick(rng, 20);
         }
         chain.add("feature.decimate_mesh", args, {{"body", body}});
         return chain.sent;
       }},
      {"even out a mesh", 1,
       [](View& view, Rng& rng) {
         Chain chain;
         json args = {{"iterations", 1 + pick(rng, 2)}};
         if (pick(rng, 2) == 0) args["creaseAngle"] = 180;
         chain.add("feature.remesh_mesh", args, {{"body", some_mesh(view, rng, chain, 20000)}});
         return chain.sent;
       }},
      {"combine or split mesh bodies", 2,
       [](View& view, Rng& rng) {
         const std::vector<json> meshes = mesh_bodies(view);
         if (pick(rng, 3) == 0) {
           // Mostly a new block across the plane x = 0, which the split divides.
           const std::optional<json> target = any_of(meshes, rng);
           Chain chain;
           const Ref body = target && pick(rng, 3) == 0
                                ? known((*target)["id"])
                                : reply_text(chain.add("body.test_mesh", block_mesh(-3, 3.0 * static_cast<double>(pick(rng, 4)), 6, 2)), "bodyId");
           chain.add("feature.split", {{"plane", "YZ"}}, {{"body", body}});
           return chain.sent;
         }
         const std::optional<json> target = any_of(meshes, rng);
         if (!target) return std::vector<Sent>{};
         // Not two finely hollowed meshes lying on each other (a body and its mirror copy): the
         // library spends minutes intersecting their tens of thousands of coplanar triangles.
         const std::vector<json> small = small_mesh_bodies(view, 20000);
         const std::optional<json> operand = any_of(small, rng);
         if (!operand) return std::vector<Sent>{};
         const std::optional<json> tool = any_of(small, rng);
         if (!tool) return std::vector<Sent>{};
         const char* operation = pick(rng, 3) == 0 ? "join" : pick(rng, 2) ? "cut" : "intersect";
         json args = {{"target", (*operand)["id"]}, {"tools", {(*tool)["id"]}}, {"operation", operation}};
         if (pick(rng, 4) == 0) args["keepTools"] = true;
         return std::vector<Sent>{{"feature.combine", args}};
       }},
      {"a chain along a line or an edge", 2,
       [](View& view, Rng& rng) {
         std::optional<std::string> along;
         if (pick(rng, 2) == 0) {
           if (const std::optional<PickedCurve> line = any_curve(view, rng)) along = line->curve["id"];
         } else {
           along = any_element(view, rng, "eg:", 12);
         }
         if (!along) return std::vector<Sent>{};
         json args = {{"path", {*along}}, {"joint", "ball"}, {"ballDiameter", 1}, {"clearance", 0.1}, {"pitch", 2}};
         if (pick(rng, 3) == 0) {
           args.erase("ballDiameter");
           args["joint"] = "hinge";
           args["pinDiameter"] = 0.5;
           args["pitch"] = 2.5;
         }
         if (pick(rng, 4) == 0) args["preview"] = true;
         return std::vector<Sent>{{"body.chain", args}};
       }},
      {"make a mesh body flexible", 3,
       [](View& view, Rng& rng) {
         // A bar from x = 100 round the x axis, a sketch to draw its spine in (a line along the x axis
         // of either base plane), then the cut, each in a step of its own as the document lacks it.
         std::vector<json> bars;
         for (const json& body : mesh_bodies(view)) {
           if (body["mesh"].get<std::string>().starts_with("12:")) bars.push_back(body);
         }
         const std::optional<json> body = any_of(bars, rng);
         if (!body) {
           const double end = 116 + 4 * static_cast<double>(pick(rng, 3));
           json positions = json::array();
           for (int i = 0; i < 8; ++i) {
             positions.insert(positions.end(), {i & 1 ? end : 100.0, i & 2 ? 3.0 : -3.0, i & 4 ? 5.0 : -5.0});
           }
           const json triangles = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                                   2, 7, 3, 2, 6, 7, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
           return std::vector<Sent>{{"body.test_mesh", {{"positions", positions}, {"triangles", triangles}}}};
         }
         const std::optional<std::string> sketch_id = any_sketch(view, rng);
         if (!sketch_id) return std::vector<Sent>{{"sketch.new", {{"plane", pick(rng, 2) == 0 ? "XZ" : "XY"}}}};
         std::uint64_t next = 0;
         for (const json& sketch : view.model["sketches"]) {
           if (sketch["id"] == *sketch_id) next = sketch["next"];
         }
         const std::string spine = "cu:" + sketch_id->substr(3) + "." + std::to_string(next);
         json args = {{"body", (*body)["id"]}, {"path", {spine}}, {"pitch", 8}};
         switch (pick(rng, 3)) {
           case 0: args["ballDiameter"] = 2; break;
           case 1:
             args["ballDiameter"] = 2.5;
             args["fitBalls"] = true;
             break;
           default:
             args["joint"] = "hinge";
             args["pinDiameter"] = 1;
         }
         if (pick(rng, 4) == 0) args["preview"] = true;
         return std::vector<Sent>{{"sketch.draw", {{"sketchId", *sketch_id}, {"curves", {sketch_line_args(102, 0, 114, 0)}}}},
                                  {"feature.flexify", args}};
       }},
      {"hollow a mesh body", 1,
       [](View& view, Rng& rng) {
         Chain chain;
         const Ref body = some_mesh(view, rng, chain, 20000);
         const char* side = pick(rng, 3) == 0 ? "outward" : pick(rng, 2) ? "inward" : "middle";
         const double thickness = size(rng) / 2;
         json args = {{"thickness", thickness}, {"side", side}, {"edgeLength", thickness / 2}};
         if (pick(rng, 6) == 0) args["preview"] = true;
         chain.add("feature.hollow", args, {{"body", body}});
         return chain.sent;
       }},
      {"a brush stroke", 1,
       [](View& view, Rng& rng) {
         Chain chain;
         const Ref body = some_mesh(view, rng, chain, 20000);
         const char* brushes[] = {"grab", "smooth", "inflate", "crease"};
         const json from = {{"x", 0}, {"y", 0}, {"z", 0}}, to = {{"x", size(rng)}, {"y", 0}, {"z", 0}};
         chain.add("feature.sculpt_mesh", {{"brush", brushes[pick(rng, 4)]}, {"points", {from, to}}, {"radius", 4 * size(rng)}},
                   {{"body", body}});
         return chain.sent;
       }},
      {"press a texture in", 1,
       [](View& view, Rng& rng) {
         Chain chain;
         const Ref body = some_mesh(view, rng, chain, 20000);
         const char* patterns[] = {"knurl", "ribs", "scales", "leather"};
         chain.add("feature.texture_mesh",
                   {{"pattern", patterns[pick(rng, 4)]}, {"size", 60}, {"depth", 0.5}, {"mode", pick(rng, 2) == 0 ? "cut" : "raise"}},
                   {{"body", body}});
         return chain.sent;
       }},
      {"import a picture", 1,
       [](View&, Rng& rng) {
         // The import reads the header alone: a PNG's signature and header chunk are a whole picture to it.
         const auto be32 = [](std::uint64_t value) {
           return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                              static_cast<char>(value >> 8), static_cast<char>(value)};
         };
         const std::string header = std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(1 + pick(rng, 400)) +
                                    be32(1 + pick(rng, 300)) + std::string("\x08\x02\0\0\0", 5) + be32(0);
         json args = {{"content", base64url_encode(header)}, {"support", {{"plane", pick(rng, 2) == 0 ? "XY" : "XZ"}}},
                      {"name", "Header"}};
         if (pick(rng, 2) == 0) args["mmPerPixel"] = 0.25 * size(rng);
         return std::vector<Sent>{{"import.png", args}};
       }},
      {"place a canvas", 2,
       [](View& view, Rng& rng) {
         Chain chain;
         const std::optional<json> held = any_of(view.model["canvases"].get<std::vector<json>>(), rng);
         const Ref canvas = held && pick(rng, 3) != 0 ? known((*held)["id"]) : some_picture(view, rng, chain);
         json args = json::object();
         switch (pick(rng, 4)) {
           case 0: args["rotation"] = 15.0 * static_cast<double>(pick(rng, 3)); break;
           case 1: args["flip"] = pick(rng, 2) == 0; break;
           case 2: args["mmPerPixel"] = size(rng); break;
           default: args["support"] = {{"plane", pick(rng, 2) == 0 ? "YZ" : "XY"}}; args["origin"] = {size(rng), 0}; break;
         }
         if (pick(rng, 3) == 0) args["group"] = "canvas";
         chain.add("doc.set_canvas_frame", args, {{"canvas", canvas}});
         return chain.sent;
       }},
      {"import a small picture", 1,
       [](View&, Rng& rng) {
         // Decodable, unlike the header-only pictures above, so a lithophane of it is built.
         const std::string png = kelvo::test::GreyDrawing(12, 8).disc(6, 4, 2.0 + static_cast<double>(pick(rng, 5))).png();
         return std::vector<Sent>{{"import.png", {{"content", base64url_encode(png)}, {"support", {{"plane", "XY"}}}}}};
       }},
      {"a lithophane or relief of a canvas", 2,
       [](View& view, Rng& rng) {
         Chain chain;
         const std::optional<json> held = any_of(view.model["canvases"].get<std::vector<json>>(), rng);
         // Now and then any canvas, a header-only one among them, which is refused.
         const Ref canvas = held && pick(rng, 4) == 0 ? known((*held)["id"]) : some_picture(view, rng, chain);
         const double width = 4 * size(rng);
         json args = {{"width", width}, {"resolution", width / 6}};
         if (pick(rng, 2) == 0) args["frame"] = size(rng) / 4;
         if (pick(rng, 3) == 0) {
           args["plane"] = pick(rng, 2) == 0 ? "XY" : "XZ";
           if (pick(rng, 2) == 0) args["raise"] = "dark";
           chain.add("body.relief", args, {{"canvas", canvas}});
           return chain.sent;
         }
         const std::uint64_t shape = pick(rng, 3);
         if (shape > 0) args["shape"] = shape == 1 ? "cylinder" : "dome";
         if (shape > 0 && pick(rng, 2) == 0) args["angle"] = 45.0 * static_cast<double>(1 + pick(rng, 4));
         chain.add("body.lithophane", args, {{"canvas", canvas}});
         return chain.sent;
       }},
      {"import a STEP file", 1,
       [](View&, Rng& rng) {
         json args = {{"content", import_fixtures().step}};
         if (pick(rng, 2) == 0) args["name"] = "hub";
         return std::vector<Sent>{{"import.step", args}};
       }},
      {"import an IGES file", 1,
       [](View&, Rng& rng) {
         json args = {{"content", import_fixtures().iges}};
         if (pick(rng, 2) == 0) args["name"] = "plate";
         return std::vector<Sent>{{"import.iges", args}};
       }},
      {"import a DXF drawing", 1,
       [](View&, Rng& rng) {
         // A line, a bulged polyline and a guide on the construction layer, in inches.
         static const std::string drawing = base64url_encode(
             "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n1\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
             "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n2\n21\n0\n"
             "0\nLWPOLYLINE\n8\n0\n90\n3\n70\n0\n10\n2\n20\n0\n42\n0.5\n10\n2\n20\n1\n10\n0\n20\n1\n"
             "0\nLINE\n8\nCONSTRUCTION\n10\n0\n20\n0\n11\n2\n21\n1\n0\nENDSEC\n0\nEOF\n");
         json args = {{"content", drawing}, {"plane", pick(rng, 2) == 0 ? "XY" : "XZ"}};
         if (pick(rng, 2) == 0) args["name"] = "outline";
         if (pick(rng, 3) == 0) args["constructionLayers"] = json::array();
         return std::vector<Sent>{{"import.dxf", args}};
       }},
      {"import a mesh file", 1,
       [](View&, Rng& rng) {
         return std::vector<Sent>{{"import.stl", {{"content", import_fixtures().stl}, {"scale", size(rng)}}}};
       }},
      {"a body of a reference mesh", 1,
       [](View& view, Rng& rng) {
         Chain chain;
         const std::optional<json> mesh = any_of(view.model["references"].get<std::vector<json>>(), rng);
         const Ref from = mesh ? known((*mesh)[0])
                               : reply_text(chain.add("import.stl", {{"content", import_fixtures().stl}, {"scale", size(rng)}}), "meshId");
         chain.add("body.from_reference_mesh", json::object(), {{"mesh", from}});
         return chain.sent;
       }},
      {"paste", 1,
       [](View&, Rng& rng) {
         json args = {{"content", import_fixtures().copy}};
         if (pick(rng, 2) == 0) args["names"] = {"left", "right"};
         return std::vector<Sent>{{"feature.paste", args}};
       }},
      {"fit a freeform body to a scan", 1,
       [](View& view, Rng& rng) {
         // Not a strut lattice of a whole bar: its tens of thousands of triangles take the fit minutes.
         Chain chain;
         const Ref body = some_mesh(view, rng, chain, 20000);
         json args = {{"faces", 48 + 2 * pick(rng, 8)}};
         if (pick(rng, 3) == 0) args["name"] = "fitted";
         chain.add("body.subdiv_from_mesh", args, {{"body", body}});
         return chain.sent;
       }},
      {"a field body", 2,
       [](View&, Rng& rng) {
         const double r = size(rng);
         json nodes = json::array({field_sphere(0, r)});
         switch (pick(rng, 3)) {
           case 0: break;
           case 1:
             nodes.push_back(field_sphere(r, r / 2));
             nodes.push_back({{"type", "union"}, {"of", {0, 1}}, {"blend", r / 4}});
             break;
           default:
             nodes.push_back({{"type", "box"}, {"center", {{"x", r}, {"y", 0}, {"z", 0}}}, {"size", {{"x", r}, {"y", r}, {"z", r}}}});
             nodes.push_back({{"type", "subtract"}, {"of", {0, 1}}});
             break;
         }
         json args = {{"nodes", nodes}, {"segments", 8 + 8 * pick(rng, 2)}};
         if (pick(rng, 3) == 0) args["name"] = "blob";
         return std::vector<Sent>{{"body.field", args}};
       }},
      {"a field body's mesh", 2,
       [](View& view, Rng& rng) {
         Chain chain;
         const std::optional<json> field = any_of(field_bodies(view), rng);
         const Ref body = field ? known((*field)["id"])
                                : reply_text(chain.add("body.field", {{"nodes", {field_sphere(0, size(rng))}}, {"segments", 8}}), "bodyId");
         json args = json::object();
         if (pick(rng, 2) == 0) args["edgeLength"] = 0.5;
         if (pick(rng, 3) == 0) args["name"] = "sampled";
         if (pick(rng, 4) == 0) args["preview"] = true;
         chain.add("body.from_field", args, {{"body", body}});
         return chain.sent;
       }},
      {"a strut lattice of a mesh", 1,
       [](View& view, Rng& rng) {
         Chain chain;
         const Ref body = some_mesh(view, rng, chain, 100);
         json args = {{"pattern", pick(rng, 2) == 0 ? "wireframe" : "voronoi"}, {"strutDiameter", 0.2}};
         if (pick(rng, 3) == 0) args["nodeDiameter"] = 0.3;
         // Cells of a few millimetres: finer ones over a large block make thousands of struts, and
         // every rebuild and replay of the session unites them again.
         if (pick(rng, 4) == 0) args["cellSize"] = 4.0;
         if (pick(rng, 4) == 0) args["preview"] = true;
         chain.add("feature.lattice", args, {{"body", body}});
         return chain.sent;
       }},
      {"a freeform primitive", 2,
       [](View&, Rng& rng) {
         const double s = size(rng);
         const json made[] = {
             {{"width", s}, {"depth", 2 * s}, {"height", s}, {"widthFaces", 1 + pick(rng, 3)}},
             {{"radius", s}, {"faces", 1 + pick(rng, 2)}},
             {{"radius", s}, {"height", 2 * s}, {"origin", {{"x", s}}}},
             {{"radius", s}, {"longitudeFaces", 3 + pick(rng, 3)}, {"segments", 8}},
             {{"majorRadius", 3 * s}, {"minorRadius", s}},
             {{"width", s}, {"depth", s}, {"name", "sheet"}},
         };
         const char* commands[] = {"body.subdiv_box",    "body.subdiv_quadball", "body.subdiv_cylinder",
                                   "body.subdiv_sphere", "body.subdiv_torus",    "body.subdiv_plane"};
         const std::uint64_t which = pick(rng, 6);
         return std::vector<Sent>{{commands[which], made[which]}};
       }},
      {"a freeform cage edit", 2,
       [](View& view, Rng& rng) {
         Chain chain;
         const SomeCage cage = some_cage(view, rng, chain);
         switch (pick(rng, 4)) {
           case 0:
             // Every primitive is centred on y = 0, so this mirror always finds partners.
             chain.add("feature.symmetry_cage", {{"type", "mirror"}, {"plane", {{"normal", {{"x", 0}, {"y", 1}, {"z", 0}}}}}},
                       {{"body", cage.body}});
             break;
           case 1: chain.add("feature.symmetry_cage", {{"type", "none"}}, {{"body", cage.body}}); break;
           case 2:
             chain.add("feature.move_cage", {{"type", "translate"}, {"delta", {{"x", 0}, {"y", size(rng)}, {"z", size(rng)}}}},
                       {{"entities", [point = cage.point(rng), face = cage.face(rng)](const Replies& r) {
                          return json::array({point(r), face(r)});
                        }}});
             break;
           default:
             chain.add("feature.extrude_cage", {{"distance", pick(rng, 2) == 0 ? size(rng) : -size(rng)}},
                       {{"faces", one_of(cage.face(rng))}});
         }
         return chain.sent;
       }},
      {"a freeform cage rebuild", 2,
       [](View& view, Rng& rng) {
         Chain chain;
         switch (pick(rng, 5)) {
           case 4: {
             // A rim matched to a body's edge: a cage with a rim, a freeform sheet's when there is none.
             SomeCage cage = some_cage(view, rng, chain);
             if (cage.rim.empty()) {
               const double s = size(rng);
               cage = {reply_text(chain.add("body.subdiv_plane", {{"width", s}, {"depth", s}}), "bodyId"), 4, 9, 12, {0, 3}, {0}};
             }
             const Ref target = some_exact_body(view, rng, chain);
             chain.add("feature.match_cage", json::object(),
                       {{"edges", one_of(element_of(cage.body, "ce:", cage.rim[pick(rng, cage.rim.size())]))},
                        {"target", one_of(element_of(target, "eg:", pick(rng, 12)))}});
             break;
           }
           case 0: {
             const double sharpness[] = {10, 0, 2.5};
             const SomeCage cage = some_cage(view, rng, chain);
             chain.add("feature.crease_cage", {{"sharpness", sharpness[pick(rng, 3)]}}, {{"edges", one_of(cage.edge(rng))}});
             break;
           }
           case 1:
             // A fine cage takes long to refine again, and the model test is about the history, not the size.
             chain.add("feature.subdivide_cage", json::object(), {{"body", some_cage(view, rng, chain, 100).body}});
             break;
           case 2: chain.add("feature.delete_cage", json::object(), {{"faces", one_of(some_cage(view, rng, chain).face(rng))}}); break;
           default: {
             // Mostly two faces apart, which a tube joins; now and then any two.
             const SomeCage cage = some_cage(view, rng, chain);
             const bool apart = pick(rng, 4) != 0;
             const Ref from = apart ? element_of(cage.body, "cf:", cage.apart.first) : cage.face(rng);
             const Ref to = apart ? element_of(cage.body, "cf:", cage.apart.second) : cage.face(rng);
             chain.add("feature.bridge_cage", {{"faces", 1 + pick(rng, 3)}}, {{"from", one_of(from)}, {"to", one_of(to)}});
           }
         }
         return chain.sent;
       }},
      {"a freeform body made exact", 1,
       [](View& view, Rng& rng) {
         // The fit of a fine cage takes long, and the model test is about the history, not the fit.
         Chain chain;
         const SomeCage cage = some_cage(view, rng, chain, 100);
         // Loose tolerances stop the ladder early; a cage they cannot fit is refused all the same.
         json args = {{"tolerance", 1}, {"angularTolerance", 10}};
         if (pick(rng, 3) == 0) args["name"] = "exact";
         if (pick(rng, 4) == 0) args["preview"] = true;
         chain.add("body.from_subdiv", args, {{"body", cage.body}});
         return chain.sent;
       }},
      // A box named for draining, hollowed and drilled through its floor, or made a mesh and
      // drilled; the floor's centre comes from the box's own recorded arguments (a moved box is
      // refused where the point no longer lies on it).
      {"drain a hollow box", 2,
       [](View& view, Rng& rng) {
         const std::vector<json> bodies = view.model["bodies"].get<std::vector<json>>();
         const auto made_by = [&view](const json& body) -> json {
           for (const json& row : view.model["features"]) {
             if (row[0] == body["feature"]) return row;
           }
           return nullptr;
         };
         std::optional<json> drained;
         json box;
         for (std::size_t i = bodies.size(); i-- > 0 && !drained;) {
           if (!bodies[i]["name"].get<std::string>().starts_with("Drain")) continue;
           json row = made_by(bodies[i]);
           // A mesh made of the box: its size is the box's.
           if (!row.is_null() && row[1] == "body.to_mesh") {
             for (const json& source : bodies) {
               if (source["id"] == row[3].value("body", "")) row = made_by(source);
             }
           }
           if (row.is_null() || row[1] != "body.box") continue;
           drained = bodies[i];
           box = row[3];
         }
         // Mostly a fresh box, hollowed and drilled at once, as an exact body or as a mesh.
         if (!drained || pick(rng, 2) == 0) {
           const double side = 8 + 2 * size(rng);
           const json at = origin(rng);
           const double x = at["x"].get<double>() + side / 2;
           std::vector<Sent> sent = {
               {"body.box", {{"width", side}, {"depth", side}, {"height", side}, {"origin", at}, {"name", "Drain"}}},
               {"feature.hollow", json(), [](const Replies& replies) {
                  return json{{"body", replied(replies[0], "bodyId")}, {"thickness", 1.0}};
                }}};
           const bool as_mesh = pick(rng, 3) == 0;
           if (as_mesh) {
             sent.push_back({"body.to_mesh", json(), [](const Replies& replies) {
                               return json{{"body", replied(replies[0], "bodyId")}, {"tolerance", 0.5}};
                             }});
           }
           json args = {{"points", {{{"x", x}, {"y", side / 2}, {"z", 0}}}}};
           if (pick(rng, 2) == 0) args["points"].push_back({{"x", x + side / 4}, {"y", side / 4}, {"z", 0}});
           if (pick(rng, 2) == 0) args["diameter"] = 1 + static_cast<double>(pick(rng, 3));
           sent.push_back({"feature.drain_hole", json(), [args, as_mesh](const Replies& replies) {
                             json drilled = args;
                             drilled["body"] = replied(replies[as_mesh ? 2 : 0], "bodyId");
                             return drilled;
                           }});
           return sent;
         }
         const std::string id = (*drained)["id"];
         const double side = box["width"];
         const double x = box["origin"]["x"].get<double>() + side / 2;
         std::vector<Sent> sent;
         bool hollowed = false;
         for (const json& row : view.model["features"]) {
           hollowed = hollowed || (row[1] == "feature.hollow" && row[3].value("body", "") == id);
         }
         if ((!hollowed || pick(rng, 6) == 0) && !drained->contains("mesh")) {
           sent.push_back({"feature.hollow", {{"body", id}, {"thickness", 1.0}}});
         }
         json points = {{{"x", x}, {"y", side / 2}, {"z", 0}}};
         if (pick(rng, 2) == 0) points.push_back({{"x", x + side / 4}, {"y", side / 4}, {"z", 0}});
         const double diameters[] = {1, 2, 3};
         json args = {{"body", id}, {"points", points}};
         if (pick(rng, 2) == 0) args["diameter"] = diameters[pick(rng, 3)];
         if (pick(rng, 5) == 0) {
           sent.push_back({"body.to_mesh", {{"body", id}, {"tolerance", 0.5}}});
           return sent;
         }
         sent.push_back({"feature.drain_hole", args});
         return sent;
       }},
      // The core idle: the next edit's rebuild starts from states kept before it.
      {"idle", 2, [](View&, Rng&) { return std::vector<Sent>{{"test.keep_states_ahead", json::object()}}; }},
      {"undo", 4, [](View&, Rng&) { return std::vector<Sent>{{"doc.undo", json::object()}}; }},
      {"redo", 3, [](View&, Rng&) { return std::vector<Sent>{{"doc.redo", json::object()}}; }},
      {"jump to a step", 2,
       [](View& view, Rng& rng) {
         const json& steps = view.model["steps"];
         const std::uint64_t at = pick(rng, steps.size() + 1);
         return std::vector<Sent>{{"doc.set_step", {{"step", at == steps.size() ? json(0) : steps[at]["step"]}}}};
       }},
      // A box made at a moved marker, then the history crossed back over the marker move and
      // forward again: by undo and redo, or by jumps (see kBuiltAtTheMarker).
      {kBuiltAtTheMarker, 3,
       [](View& view, Rng& rng) {
         const std::optional<json> row = any_of(feature_rows(view, true), rng);
         const json to = !row || pick(rng, 4) == 0 ? json(pick(rng, 2) == 0 ? "start" : "end") : (*row)["featureId"];
         std::vector<Sent> sent = {{"feature.set_rollback", {{"to", to}}}, {"body.box", box_args(rng)}};
         const Sent undo{"doc.undo", json::object()};
         const Sent redo{"doc.redo", json::object()};
         switch (pick(rng, 3)) {
           case 0: sent.insert(sent.end(), {undo, undo, redo, redo}); break;
           case 1:
             sent.push_back({"doc.set_step", {{"step", 0}}});
             sent.push_back({"doc.set_step", json::object(), [](const Replies& replies) {
                               return json{{"step", replies[0].value("result", json::object()).value("step", 0)}};
                             }});
             sent.push_back(redo);
             break;
           default:
             sent.insert(sent.end(), {undo, undo});
             sent.push_back({"doc.set_step", json::object(), [](const Replies& replies) {
                               return json{{"step", replies[0].value("result", json::object()).value("step", 0)}};
                             }});
             sent.push_back(redo);
             break;
         }
         return sent;
       }},
      // Moves through the history and back again, across marker moves, edits and relinks alike:
      // what they come back to is what they left (see there_and_back).
      {kThereAndBack, 2,
       [](View& view, Rng& rng) {
         const json& steps = view.model["steps"];
         const std::uint64_t position = view.model["undoPosition"];
         const json here = position == 0 ? json(0) : steps[position - 1]["step"];
         const std::uint64_t at = pick(rng, steps.size() + 1);
         switch (pick(rng, 3)) {
           case 0: return std::vector<Sent>{{"doc.undo", json::object()}, {"doc.redo", json::object()}};
           case 1: return std::vector<Sent>{{"doc.redo", json::object()}, {"doc.undo", json::object()}};
           default:
             return std::vector<Sent>{{"doc.set_step", {{"step", at == steps.size() ? json(0) : steps[at]["step"]}}},
                                      {"doc.set_step", {{"step", here}}}};
         }
       }},
      // Walls of one body leaned about a base plane; a face in that plane, or one named twice, is refused.
      {"draft faces", 2,
       [](View& view, Rng& rng) {
         const std::optional<std::string> face = any_element(view, rng, "fc:", 8);
         if (!face) return std::vector<Sent>{};
         const double angles[] = {-7.5, 3, 5, 12};
         json faces = {{{"face", *face}, {"angle", angles[pick(rng, 4)]}}};
         if (pick(rng, 2) == 0) {
           const std::string body = face->substr(3, face->find('.') - 3);
           faces.push_back({{"face", "fc:" + body + "." + std::to_string(pick(rng, 8))}, {"angle", angles[pick(rng, 4)]}});
         }
         const char* planes[] = {"XY", "XZ", "YZ"};
         return std::vector<Sent>{{"feature.draft", {{"faces", faces}, {"neutralPlane", {{"plane", planes[pick(rng, 3)]}}}}}};
       }},
      // A U whose bottom is pressed up through its bridge or short of it: one body, or two pieces.
      {"press a U through its bridge", 1,
       [](View&, Rng& rng) {
         const json at = origin(rng);
         const double x = at["x"], y = at["y"], z = at["z"];
         const double bridge = 1 + static_cast<double>(pick(rng, 3));
         json slot_at = {{"x", x + 10}, {"y", y}, {"z", z + bridge}};
         return std::vector<Sent>{
             {"body.box", {{"width", 30}, {"depth", 10}, {"height", 10}, {"origin", at}}},
             {"body.box", {{"width", 12}, {"depth", 10}, {"height", 10 - bridge}, {"origin", slot_at}}},
             {"feature.combine", json(),
              [](const Replies& r) {
                return json{{"target", replied(r[0], "bodyId")}, {"tools", {replied(r[1], "bodyId")}}, {"operation", "cut"}};
              }},
             {"feature.press_pull", json(), [distance = bridge + 1 - 1.5 * static_cast<double>(pick(rng, 2))](const Replies& r) {
                // A box's bottom is its fifth face, and a cut from above leaves it whole.
                return json{{"faces", {"fc:" + replied(r[0], "bodyId").substr(3) + ".4"}},
                            {"distance", distance}, {"side", "back"}};
              }}};
       }},
      // Facts beside the geometry: the document's metadata, colours, notes, threads and fits.
      {"document metadata", 1,
       [](View&, Rng& rng) {
         const char* fields[] = {"partNumber", "description", "material", "revision"};
         const char* values[] = {"PN-1", "B", "6061-T6"};
         json value = pick(rng, 4) == 0 ? json() : json(values[pick(rng, 3)]);
         json args = {{"fields", {{fields[pick(rng, 4)], value}}}};
         if (pick(rng, 3) == 0) args["fields"]["custom"] = {{"finish", pick(rng, 2) ? json("anodised") : json()}};
         return std::vector<Sent>{{"doc.set_metadata", args}};
       }},
      {"paint a body and a face", 2,
       [](View& view, Rng& rng) {
         const std::optional<std::string> face = any_element(view, rng, "fc:", 6);
         if (!face) return std::vector<Sent>{};
         const std::string body = "bd:" + face->substr(3, face->find('.') - 3);
         json entities = pick(rng, 2) ? json{body, *face} : json{*face};
         const double shades[] = {0, 0.25, 1};
         json appearance = pick(rng, 4) == 0 ? json()
                                             : json{{"color", {{"r", shades[pick(rng, 3)]}, {"g", 0.5}, {"b", shades[pick(rng, 3)]}}}};
         return std::vector<Sent>{{"doc.set_appearance", {{"entities", entities}, {"appearance", appearance}}}};
       }},
      {"note on a feature or a parameter", 2,
       [](View& view, Rng& rng) {
         const char* sentences[] = {"clears the bearing", "prints without supports"};
         json intent = pick(rng, 4) == 0 ? json() : json(sentences[pick(rng, 2)]);
         if (pick(rng, 3) == 0) {
           Chain chain;
           chain.add("param.set_intent", {{"parameter", some_parameter(view, rng, chain)}, {"intent", intent}});
           return chain.sent;
         }
         const std::optional<json> row = any_of(feature_rows(view, false), rng);
         if (!row) return std::vector<Sent>{};
         json args = {{"feature", (*row)["featureId"]}, {"intent", intent}};
         const std::optional<json> body = any_of(view.model["bodies"].get<std::vector<json>>(), rng);
         if (!intent.is_null() && body && pick(rng, 2) == 0) args["entities"] = {(*body)["id"]};
         return std::vector<Sent>{{"feature.set_intent", args}};
       }},
      // A post threaded or fitted on its side. The thread stays cosmetic: a cut one costs seconds at
      // every rebuild and replay the checks make.
      {"thread or fit a post", 1,
       [](View&, Rng& rng) {
         const double radius = 2 + static_cast<double>(pick(rng, 2));
         const auto side = [](const Replies& replies) { return "fc:" + replied(replies[0], "bodyId").substr(3) + ".2"; };
         std::vector<Sent> sent = {{"body.cylinder", {{"radius", radius}, {"height", 6}, {"origin", origin(rng)}}}};
         const std::uint64_t kind = pick(rng, 6);
         if (kind < 3) {
           sent.push_back({"feature.thread", json(), [side, left = kind == 0](const Replies& replies) {
                             return json{{"faces", {side(replies)}}, {"pitch", 1.0}, {"handedness", left ? "left" : "right"}};
                           }});
         } else {
           sent.push_back({"feature.fit", json(), [side, radius, own = kind == 5](const Replies& replies) {
                             json args = {{"faces", {side(replies)}}, {"nominal", 2 * radius}};
                             if (own) {
                               args["lower"] = -0.1;
                               args["upper"] = 0.05;
                             } else {
                               args["designation"] = "h7";
                             }
                             return args;
                           }});
         }
         return sent;
       }},
      // A board with a cutout and a hole, two components on it and one below, from the pair of files.
      {"import a circuit board", 1,
       [](View&, Rng& rng) {
         static const std::string board = base64url_encode(
             ".HEADER\nBOARD_FILE 3.0\nMAIN MM\n.END_HEADER\n.BOARD_OUTLINE\n1.6\n0 0 0 0\n0 30 0 0\n0 30 20 0\n"
             "0 0 20 0\n1 12 8 0\n1 16 8 0\n1 16 12 0\n1 12 12 0\n.END_BOARD_OUTLINE\n.DRILLED_HOLES\n2 3 3\n"
             ".END_DRILLED_HOLES\n.PLACEMENT\nBOX P1 U1\n5 10 0 0 TOP\nBOX P1 U2\n24 10 0 90 TOP\nBOX P1 U3\n"
             "24 10 0 0 BOTTOM\n.END_PLACEMENT\n");
         static const std::string library =
             base64url_encode(".ELECTRICAL\nBOX P1 MM 2\n0 -2 -1 0\n0 2 -1 0\n0 2 1 180\n0 -2 1 0\n.END_ELECTRICAL\n");
         json args = {{"content", board}};
         if (pick(rng, 3) != 0) args["libraryContent"] = library;
         if (pick(rng, 2) == 0) args["name"] = "board";
         return std::vector<Sent>{{"import.idf", args}};
       }},
      // A requirement on a face or on its body: recorded whether it passes, fails or cannot be measured,
      // refused with its read's refusal when the face is not there.
      {"require", 1,
       [](View& view, Rng& rng) {
         const std::optional<std::string> face = any_element(view, rng, "fc:", 8);
         if (!face) return std::vector<Sent>{};
         if (pick(rng, 2) == 0) {
           return std::vector<Sent>{{"feature.require", {{"statement", "round enough"}, {"quantity", "diameter"},
                                                         {"entities", {*face}}, {"atLeast", size(rng)}}}};
         }
         const std::string body = "bd:" + face->substr(3, face->find('.') - 3);
         return std::vector<Sent>{{"feature.require", {{"statement", "small enough"}, {"quantity", "volume"},
                                                       {"entities", {body}}, {"atMost", 20 * size(rng)}}}};
       }},
      // Two placed boxes, the second jointed onto the top of the first or welded to it where it stands.
      {"joint or weld two placements", 2,
       [](View&, Rng& rng) {
         json at = origin(rng);
         json beside = at;
         beside["x"] = at["x"].get<double>() + 3;
         const char* types[] = {"revolute", "slider", "rigid", "cylindrical"};
         const std::string type = types[pick(rng, 4)];
         const bool flip = pick(rng, 2) == 0;
         const bool weld = pick(rng, 4) == 0;
         const auto placed = [](std::size_t box) {
           return [box](const Replies& r) { return json{{"bodies", {replied(r[box], "bodyId")}}}; };
         };
         std::vector<Sent> sent{{"body.box", {{"width", 2}, {"depth", 2}, {"height", 2}, {"origin", at}}},
                                {"body.box", {{"width", 2}, {"depth", 2}, {"height", 2}, {"origin", beside}}},
                                {"assembly.test_placement", json(), placed(0)},
                                {"assembly.test_placement", json(), placed(1)}};
         if (weld) {
           sent.push_back({"assembly.create_rigid_group", json(), [](const Replies& r) {
                             return json{{"occurrences", {replied(r[2], "occurrenceId"), replied(r[3], "occurrenceId")}}};
                           }});
           return sent;
         }
         // A box's top is its sixth face and its bottom its fifth.
         sent.push_back({"assembly.create_joint", json(), [type, flip](const Replies& r) {
                           return json{{"parent", replied(r[2], "occurrenceId")},
                                       {"child", replied(r[3], "occurrenceId")},
                                       {"type", type},
                                       {"parentOrigin", "fc:" + replied(r[0], "bodyId").substr(3) + ".5"},
                                       {"childOrigin", "fc:" + replied(r[1], "bodyId").substr(3) + ".4"},
                                       {"flip", flip}};
                         }});
         return sent;
       }},
      // The overlap of two boxes made into a body, or one box aligned onto another's top.
      {"interference body or face alignment", 2,
       [](View&, Rng& rng) {
         json at = origin(rng);
         json overlapping = at;
         overlapping["x"] = at["x"].get<double>() + 1;
         const bool align = pick(rng, 2) == 0;
         const bool flip = pick(rng, 2) == 0;
         std::vector<Sent> sent{{"body.box", {{"width", 2}, {"depth", 2}, {"height", 2}, {"origin", at}}},
                                {"body.box", {{"width", 2}, {"depth", 2}, {"height", 2}, {"origin", overlapping}}}};
         if (align) {
           sent.push_back({"feature.align", json(), [flip](const Replies& r) {
                             return json{{"moving", replied(r[1], "bodyId")},
                                         {"movingFace", "fc:" + replied(r[1], "bodyId").substr(3) + ".4"},
                                         {"targetFace", "fc:" + replied(r[0], "bodyId").substr(3) + ".5"},
                                         {"flip", flip}};
                           }});
         } else {
           sent.push_back({"assembly.create_interference_body", json(), [](const Replies& r) {
                             return json{{"bodies", {replied(r[0], "bodyId"), replied(r[1], "bodyId")}}};
                           }});
         }
         return sent;
       }},
      // Drawings and their sheets: records about the model, each edit one step over the drawings.
      {"make a drawing", 2,
       [](View& view, Rng& rng) {
         json args = json::object();
         const char* standards[] = {"iso", "asme"};
         if (pick(rng, 2) == 0) args["standard"] = standards[pick(rng, 2)];
         if (pick(rng, 3) == 0) args["projection"] = pick(rng, 2) == 0 ? "first" : "third";
         if (pick(rng, 3) == 0) args["name"] = "Print " + std::to_string(++view.names);
         return std::vector<Sent>{{"drawing.create", args}};
       }},
      {"add a sheet", 2,
       [](View& view, Rng& rng) {
         const std::optional<json> drawing = any_of(view.model["drawings"].get<std::vector<json>>(), rng);
         if (!drawing) return std::vector<Sent>{};
         json args = {{"drawing", (*drawing)["id"]}};
         const char* sizes[] = {"iso-a3", "ansi-b", "ISO-A4"};
         switch (pick(rng, 4)) {
           case 0: args["size"] = sizes[pick(rng, 3)]; break;
           case 1: args["width"] = 100 + 50 * static_cast<double>(pick(rng, 4)); args["height"] = 150; break;
           case 2: args["orientation"] = "portrait"; break;
           default: break;
         }
         if (pick(rng, 3) == 0) args["scale"] = static_cast<double>(pick(rng, 3)) / 2;
         return std::vector<Sent>{{"drawing.add_sheet", args}};
       }},
      {"change a sheet", 2,
       [](View& view, Rng& rng) {
         std::vector<json> sheets;
         for (const json& drawing : view.model["drawings"]) {
           for (const json& sheet : drawing["sheets"]) sheets.push_back({sheet["id"], drawing["sheets"].size()});
         }
         const std::optional<json> sheet = any_of(sheets, rng);
         if (!sheet) return std::vector<Sent>{};
         json args = {{"sheet", (*sheet)[0]}};
         switch (pick(rng, 4)) {
           case 0: args["orientation"] = pick(rng, 2) == 0 ? "portrait" : "landscape"; break;
           case 1: args["size"] = "iso-a2"; break;
           case 2: args["position"] = 1 + pick(rng, (*sheet)[1].get<std::uint64_t>() + 1); break;
           default: args["scale"] = 1 + static_cast<double>(pick(rng, 2)); break;
         }
         return std::vector<Sent>{{"drawing.set_sheet", args}};
       }},
      {"remove a sheet", 1,
       [](View& view, Rng& rng) {
         std::vector<json> sheets;
         for (const json& drawing : view.model["drawings"]) {
           for (const json& sheet : drawing["sheets"]) sheets.push_back(sheet["id"]);
         }
         const std::optional<json> sheet = any_of(sheets, rng);
         if (!sheet) return std::vector<Sent>{};
         return std::vector<Sent>{{"drawing.remove_sheet", {{"sheet", *sheet}}}};
       }},
      {"delete a drawing", 1,
       [](View& view, Rng& rng) {
         const std::optional<json> drawing = any_of(view.model["drawings"].get<std::vector<json>>(), rng);
         if (!drawing) return std::vector<Sent>{};
         return std::vector<Sent>{{"drawing.delete", {{"drawing", (*drawing)["id"]}}}};
       }},
      // Browser folders and timeline groups are undo steps; section states and named views are
      // none but are kept in the recipe. Moves that would loop a folder, break a group's run or
      // empty a group are refused and must leave everything as it was.
      {"make a folder", 1,
       [](View& view, Rng& rng) {
         json args = json::object();
         const std::optional<json> parent = any_of(view.model["organisation"]["folders"].get<std::vector<json>>(), rng);
         if (parent && pick(rng, 2) == 0) args["parent"] = (*parent)[0];
         if (pick(rng, 2) == 0) args["name"] = "Folder " + std::to_string(++view.names);
         return std::vector<Sent>{{"doc.create_folder", args}};
       }},
      {"file into a folder", 2,
       [](View& view, Rng& rng) {
         const json& organisation = view.model["organisation"];
         std::vector<json> fileable;
         for (const json& row : organisation["filed"]) fileable.push_back(row[0]);
         for (const json& row : organisation["folders"]) fileable.push_back(row[0]);
         const std::optional<json> first = any_of(fileable, rng);
         if (!first) return std::vector<Sent>{};
         const std::optional<json> folder = any_of(organisation["folders"].get<std::vector<json>>(), rng);
         json entities = {*first};
         if (pick(rng, 2) == 0) entities.push_back(*any_of(fileable, rng));
         return std::vector<Sent>{
             {"doc.move_to_folder", {{"entities", entities}, {"folder", folder && pick(rng, 4) ? (*folder)[0] : json()}}}};
       }},
      {"delete a folder", 1,
       [](View& view, Rng& rng) {
         const std::optional<json> folder = any_of(view.model["organisation"]["folders"].get<std::vector<json>>(), rng);
         Chain chain;
         const Ref gone = folder && pick(rng, 3) != 0 ? known((*folder)[0])
                                                      : reply_text(chain.add("doc.create_folder", json::object()), "folder");
         chain.add("doc.delete_folder", json::object(), {{"folder", gone}});
         return chain.sent;
       }},
      {"group a run of features", 1,
       [](View& view, Rng& rng) {
         const std::vector<json> rows = feature_rows(view, true);
         if (rows.empty()) return std::vector<Sent>{};
         const std::uint64_t start = pick(rng, rows.size());
         const std::uint64_t count = std::min<std::uint64_t>(1 + pick(rng, 3), rows.size() - start);
         json features = json::array();
         for (std::uint64_t i = count; i-- > 0;) features.push_back(rows[start + i]["featureId"]);
         json args = {{"features", features}};
         if (pick(rng, 2) == 0) args["name"] = "Stage " + std::to_string(++view.names);
         return std::vector<Sent>{{"doc.create_timeline_group", args}};
       }},
      {"file features into a group", 1,
       [](View& view, Rng& rng) {
         const std::optional<json> feature = any_of(feature_rows(view, true), rng);
         const std::optional<json> group = any_of(view.model["organisation"]["groups"].get<std::vector<json>>(), rng);
         if (!feature) return std::vector<Sent>{};
         return std::vector<Sent>{{"doc.move_to_timeline_group",
                                   {{"features", {(*feature)["featureId"]}},
                                    {"timelineGroup", group && pick(rng, 3) ? (*group)["id"] : json()}}}};
       }},
      {"delete a timeline group", 1,
       [](View& view, Rng& rng) {
         const std::optional<json> group = any_of(view.model["organisation"]["groups"].get<std::vector<json>>(), rng);
         if (group && pick(rng, 3) != 0) {
           return std::vector<Sent>{{"doc.delete_timeline_group", {{"timelineGroup", (*group)["id"]}}}};
         }
         Chain chain;
         const std::optional<json> row = any_of(feature_rows(view, true), rng);
         const Ref feature = row ? known((*row)["featureId"]) : reply_text(chain.add("body.box", box_args(rng)), "featureId");
         const Ref made = reply_text(chain.add("doc.create_timeline_group", json::object(), {{"features", one_of(feature)}}),
                                     "timelineGroup");
         chain.add("doc.delete_timeline_group", json::object(), {{"timelineGroup", made}});
         return chain.sent;
       }},
      {"delete entities", 1,
       [](View& view, Rng& rng) {
         std::vector<json> deletable;
         for (const char* list : {"bodies", "sketches", "planes"}) {
           for (const json& row : view.model[list]) deletable.push_back(row["id"]);
         }
         const std::optional<json> first = any_of(deletable, rng);
         if (!first) return std::vector<Sent>{};
         json entities = {*first};
         const json second = *any_of(deletable, rng);
         if (second != *first && pick(rng, 2) == 0) entities.push_back(second);
         return std::vector<Sent>{{"doc.delete", {{"entities", entities}}}};
       }},
      {"make or move a section state", 1,
       [](View& view, Rng& rng) {
         const auto plane = [&rng] {
           return json{{"origin", {{"x", 0}, {"y", 0}, {"z", size(rng)}}},
                       {"normal", {{"x", pick(rng, 2)}, {"y", 0}, {"z", size(rng)}}}};
         };
         const std::optional<json> state = any_of(view.model["organisation"]["sections"].get<std::vector<json>>(), rng);
         Chain chain;
         Ref moved = state ? known((*state)["id"]) : Ref();
         if (!state || pick(rng, 3) == 0) {
           moved = reply_text(chain.add("assembly.create_section_state", plane()), "sectionState");
           if (pick(rng, 2) == 0) return chain.sent;
         }
         chain.add("assembly.set_section_plane", plane(), {{"sectionState", moved}});
         return chain.sent;
       }},
      {"save or update a named view", 1,
       [](View& view, Rng& rng) {
         const auto camera = [&rng] {
           return json{{"target", {{"x", 0}, {"y", 0}, {"z", 0}}}, {"distance", 100 * size(rng)},
                       {"azimuth", 90.0 * static_cast<double>(pick(rng, 8))}, {"elevation", 30},
                       {"projection", "orthographic"}};
         };
         const json& organisation = view.model["organisation"];
         const std::optional<json> section = any_of(organisation["sections"].get<std::vector<json>>(), rng);
         const std::optional<json> saved = any_of(organisation["views"].get<std::vector<json>>(), rng);
         json args = {{"camera", camera()}};
         if (section && pick(rng, 2) == 0) args["section"] = (*section)["id"];
         Chain chain;
         Ref updated = saved ? known((*saved)["id"]) : Ref();
         if (!saved || pick(rng, 2) == 0) {
           updated = reply_text(chain.add("assembly.create_named_view", args), "namedView");
           if (pick(rng, 2) == 0) return chain.sent;
           args["camera"] = camera();
         }
         if (pick(rng, 2) == 0) args["section"] = nullptr;
         chain.add("assembly.update_named_view", args, {{"namedView", updated}});
         return chain.sent;
       }},
      {"delete a display state", 1,
       [](View& view, Rng& rng) {
         const json& organisation = view.model["organisation"];
         std::vector<json> states;
         for (const char* list : {"sections", "views"}) {
           for (const json& row : organisation[list]) states.push_back(row["id"]);
         }
         for (const json& row : view.model["interference"]["explode"]) states.push_back(row["id"]);
         const std::optional<json> state = any_of(states, rng);
         Chain chain;
         Ref gone = state ? known(*state) : Ref();
         if (!state || pick(rng, 3) == 0) {
           switch (pick(rng, 3)) {
             case 0:
               gone = reply_text(chain.add("assembly.create_section_state",
                                           {{"origin", {{"x", 0}, {"y", 0}, {"z", size(rng)}}},
                                            {"normal", {{"x", 0}, {"y", 0}, {"z", 1}}}}),
                                 "sectionState");
               break;
             case 1:
               gone = reply_text(chain.add("assembly.create_named_view",
                                           {{"camera", {{"target", {{"x", 0}, {"y", 0}, {"z", 0}}}, {"distance", 100},
                                                        {"azimuth", 0}, {"elevation", 30}, {"projection", "orthographic"}}}}),
                                 "namedView");
               break;
             default: gone = reply_text(chain.add("assembly.create_explode_state", json::object()), "explodeState"); break;
           }
         }
         chain.add("assembly.delete_display_state", json::object(), {{"state", gone}});
         return chain.sent;
       }},
      // Views on the sheets: placed, folded off one another and removed with their families.
      {"place a view", 3,
       [](View& view, Rng& rng) {
         std::vector<json> sheets;
         for (const json& drawing : view.model["drawings"]) {
           for (const json& sheet : drawing["sheets"]) sheets.push_back(sheet["id"]);
         }
         const char* directions[] = {"front", "right", "top", "isometric"};
         json args = {{"direction", directions[pick(rng, 4)]}};
         const std::optional<json> sheet = any_of(sheets, rng);
         if (!sheet) {
           // A drawing to put it on first, so that views are met early in a session.
           return std::vector<Sent>{
               {"drawing.create", {{"standard", pick(rng, 2) ? "iso" : "asme"}}},
               {"drawing.add_sheet", json(), [](const Replies& r) { return json{{"drawing", replied(r[0], "drawing")}}; }},
               {"drawing.place_view", json(), [args](const Replies& r) {
                  json sent = args;
                  sent["sheet"] = replied(r[1], "sheet");
                  return sent;
                }}};
         }
         args["sheet"] = *sheet;
         if (pick(rng, 3) == 0) args["scale"] = 0.5 * static_cast<double>(1 + pick(rng, 3));
         if (pick(rng, 3) == 0) args["x"] = 20.0 * static_cast<double>(pick(rng, 5));
         if (pick(rng, 4) == 0) args["hiddenLines"] = true;
         if (const std::optional<json> body = any_of(view.model["bodies"].get<std::vector<json>>(), rng);
             body && pick(rng, 2) == 0) {
           args["bodies"] = {(*body)["id"]};
         }
         return std::vector<Sent>{{"drawing.place_view", args}};
       }},
      {"fold a view off another", 3,
       [](View& view, Rng& rng) {
         std::vector<json> views;
         for (const json& drawing : view.model["drawings"]) {
           for (const json& sheet : drawing["sheets"]) {
             for (const json& placed : sheet["views"]) views.push_back(placed["id"]);
           }
         }
         const char* sides[] = {"left", "right", "above", "below"};
         json args = json::object();
         std::string command;
         switch (pick(rng, 4)) {
           case 0: command = "drawing.project_view"; args["side"] = sides[pick(rng, 4)]; break;
           case 1:
             command = "drawing.section_view";
             args["side"] = sides[pick(rng, 4)];
             if (pick(rng, 2) == 0) args["position"] = static_cast<double>(pick(rng, 10));
             break;
           case 2:
             command = "drawing.detail_view";
             if (pick(rng, 2) == 0) args["detail"] = {{"radius", size(rng)}};
             break;
           default: {
             // Any face of any body: most are refused, which must change nothing.
             const std::optional<std::string> face = any_element(view, rng, "fc:", 6);
             if (!face) return std::vector<Sent>{};
             command = "drawing.auxiliary_view";
             args["face"] = *face;
           }
         }
         if (const std::optional<json> parent = any_of(views, rng)) {
           args["view"] = *parent;
           return std::vector<Sent>{{command, args}};
         }
         // A drawing with a front view to fold it off first.
         return std::vector<Sent>{
             {"drawing.create", {{"standard", pick(rng, 2) ? "iso" : "asme"}}},
             {"drawing.add_sheet", json(), [](const Replies& r) { return json{{"drawing", replied(r[0], "drawing")}}; }},
             {"drawing.place_view", json(), [](const Replies& r) { return json{{"sheet", replied(r[1], "sheet")}}; }},
             {command, json(), [args](const Replies& r) {
                json sent = args;
                sent["view"] = replied(r[2], "view");
                return sent;
              }}};
       }},
      {"lay out a flat pattern", 1,
       [](View& view, Rng& rng) {
         Chain chain;
         const Ref sheet = some_sheet(view, rng, chain);
         // Mostly a folded body, now and then any body with a rule (a block given one is refused).
         const std::optional<json> ruled = any_of(sheet_metal_bodies(view), rng);
         const Ref body = ruled && pick(rng, 4) == 0 ? known((*ruled)["id"]) : some_folded_body(view, rng, chain);
         chain.add("drawing.flat_pattern_view", json::object(), {{"sheet", sheet}, {"body", body}});
         return chain.sent;
       }},
      {"remove a view", 1,
       [](View& view, Rng& rng) {
         std::vector<json> views;
         for (const json& drawing : view.model["drawings"]) {
           for (const json& sheet : drawing["sheets"]) {
             for (const json& placed : sheet["views"]) views.push_back(placed["id"]);
           }
         }
         const std::optional<json> gone = any_of(views, rng);
         if (!gone) return std::vector<Sent>{};
         return std::vector<Sent>{{"drawing.remove_view", {{"view", *gone}}}};
       }},
      // A view's settings changed: a break or a break-out put on or taken off, a cut moved, the
      // view moved or its lines switched. Without a view a drawing with a front view and a top
      // view above it comes first, so that a band reaches a view that does not own it.
      {"change a view", 3,
       [](View& view, Rng& rng) {
         std::vector<json> views;
         for (const json& drawing : view.model["drawings"]) {
           for (const json& sheet : drawing["sheets"]) {
             for (const json& placed : sheet["views"]) views.push_back(placed);
           }
         }
         const std::optional<json> placed = any_of(views, rng);
         const auto band = [&rng] {
           const double from = static_cast<double>(pick(rng, 20));
           return json{{"axis", pick(rng, 2) == 0 ? "x" : "y"}, {"from", from}, {"to", from + 5}};
         };
         if (!placed) {
           json broken = band();
           return std::vector<Sent>{
               {"drawing.create", {{"standard", pick(rng, 2) == 0 ? "iso" : "asme"}}},
               {"drawing.add_sheet", json(), [](const Replies& r) { return json{{"drawing", replied(r[0], "drawing")}}; }},
               {"drawing.place_view", json(), [](const Replies& r) { return json{{"sheet", replied(r[1], "sheet")}}; }},
               {"drawing.project_view", json(),
                [](const Replies& r) { return json{{"view", replied(r[2], "view")}, {"side", "above"}}; }},
               {"drawing.set_view", json(), [broken](const Replies& r) {
                  return json{{"view", replied(r[2], "view")}, {"broken", broken}};
                }}};
         }
         json args = {{"view", (*placed)["id"]}};
         switch (pick(rng, 8)) {
           case 0: args["broken"] = band(); break;
           case 1: args["broken"] = nullptr; break;
           case 2: args["breakout"] = {{"x", static_cast<double>(pick(rng, 10))}, {"y", 1}}; break;
           case 3: args["breakout"] = nullptr; break;
           case 4: args["section"] = pick(rng, 2) == 0 ? json(2.5) : json(); break;
           case 5: args["offset"] = size(rng); break;
           case 6: args["x"] = 50 + size(rng); args["y"] = 60; break;
           default: args["hiddenLines"] = pick(rng, 2) == 0; args["scale"] = pick(rng, 2) == 0 ? json(2) : json(); break;
         }
         return std::vector<Sent>{{"drawing.set_view", args}};
       }},
      // Components: two new boxes made into one where they lie, sometimes nested in a sub-assembly
      // placed again, or a part inserted from a file's bytes, sometimes a part that is itself a
      // component, so it arrives with a nested placement.
      {"make a component", 2,
       [](View& view, Rng& rng) {
         json at = origin(rng);
         json beside = at;
         beside["x"] = at["x"].get<double>() + 3;
         const bool named = pick(rng, 2) == 0;
         const std::string name = "Part " + std::to_string(++view.names);
         std::vector<Sent> sent{{"body.box", {{"width", 2}, {"depth", 2}, {"height", 2}, {"origin", at}}},
                                {"body.box", {{"width", 1}, {"depth", 2}, {"height", 2}, {"origin", beside}}}};
         sent.push_back({"assembly.create_component", json(), [named, name](const Replies& r) {
                           json args = {{"bodies", {replied(r[0], "bodyId"), replied(r[1], "bodyId")}}};
                           if (named) args["name"] = name;
                           return args;
                         }});
         if (pick(rng, 3) == 0) {
           // Then a sub-assembly of placements already here whose first child is an assembly,
           // placed again from its recipe: the case that numbers a repeated part past nested ones.
           const auto placement = [](std::size_t at) { return [at](const Replies& r) { return replied(r[at], "occurrenceId"); }; };
           sent.push_back({"assembly.create_component", json(), [placement](const Replies& r) {
                             return json{{"occurrences", {placement(2)(r)}}};
                           }});
           sent.push_back({"body.box", box_args(rng)});
           sent.push_back({"assembly.create_component", json(), [](const Replies& r) {
                             return json{{"bodies", {replied(r[4], "bodyId")}}};
                           }});
           sent.push_back({"assembly.place_component", json(), [](const Replies& r) {
                             return json{{"component", replied(r[5], "componentId")}};
                           }});
           sent.push_back({"assembly.create_component", json(), [placement](const Replies& r) {
                             return json{{"occurrences", {placement(3)(r), placement(5)(r), placement(6)(r)}}};
                           }});
           sent.push_back({"assembly.place_component", json(), [](const Replies& r) {
                             return json{{"component", replied(r[7], "componentId")}};
                           }});
         }
         return sent;
       }},
      {"insert a component", 2,
       [](View& view, Rng& rng) {
         json operations = json::array({{{"command", "body.box"}, {"args", box_args(rng)}}});
         if (pick(rng, 2) == 0) {
           operations.push_back({{"command", "assembly.create_component"}, {"args", {{"bodies", {"bd:1"}}}}});
         }
         // A part that imports a STEP file is built once the file is read beside the command thread.
         if (pick(rng, 3) == 0) operations.push_back({{"command", "import.step"}, {"args", {{"content", import_fixtures().step}}}});
         const json file = {{"kelvo", 1}, {"generator", ""}, {"savedAt", ""}, {"operations", operations}};
         json args = {{"content", base64url_encode(file.dump())}};
         if (pick(rng, 2) == 0) args["name"] = "Insert " + std::to_string(++view.names);
         return std::vector<Sent>{{"assembly.insert_component", args}};
       }},
      // Bodies derived from other documents, embedded or linked, and the links pointed elsewhere.
      {"derive an embedded part", 1,
       [](View&, Rng& rng) {
         json args = {{"content", derive_fixtures().first_content}};
         if (pick(rng, 2) == 0) args["name"] = "Bought";
         return std::vector<Sent>{{"body.derive", args}};
       }},
      {"derive a linked part", 1,
       [](View&, Rng& rng) {
         const DeriveFixtures& files = derive_fixtures();
         return std::vector<Sent>{{"body.derive", {{"path", pick(rng, 2) == 0 ? files.first : files.second}, {"link", true}}}};
       }},
      {"relink a part", 2,
       [](View& view, Rng& rng) {
         const std::optional<json> from = any_of(linked_paths(view), rng);
         if (!from) return std::vector<Sent>{};
         const DeriveFixtures& files = derive_fixtures();
         const std::string to = pick(rng, 3) == 0 ? from->get<std::string>() : *from == files.first ? files.second : files.first;
         return std::vector<Sent>{{"assembly.relink", {{"from", *from}, {"to", to}}}};
       }},
      // Two placed boxes jointed, then driven once or twice (under one group token or not), now and
      // then past a limit or with the child or the parent grounded first.
      {"drive a joint", 2,
       [](View&, Rng& rng) {
         json at = origin(rng);
         json beside = at;
         beside["x"] = at["x"].get<double>() + 3;
         const char* types[] = {"revolute", "slider", "cylindrical"};
         const std::size_t type = pick(rng, 3);
         const auto placed = [](std::size_t box) {
           return [box](const Replies& r) { return json{{"bodies", {replied(r[box], "bodyId")}}}; };
         };
         std::vector<Sent> sent{{"body.box", {{"width", 2}, {"depth", 2}, {"height", 2}, {"origin", at}}},
                                {"body.box", {{"width", 2}, {"depth", 2}, {"height", 2}, {"origin", beside}}},
                                {"assembly.test_placement", json(), placed(0)},
                                {"assembly.test_placement", json(), placed(1)}};
         const bool limited = pick(rng, 2) == 0;
         sent.push_back({"assembly.create_joint", json(), [type, types, limited](const Replies& r) {
                           json args = {{"parent", replied(r[2], "occurrenceId")},
                                        {"child", replied(r[3], "occurrenceId")},
                                        {"type", types[type]},
                                        {"parentOrigin", "fc:" + replied(r[0], "bodyId").substr(3) + ".5"},
                                        {"childOrigin", "fc:" + replied(r[1], "bodyId").substr(3) + ".4"}};
                           const json bound = {{"minimum", -45}, {"maximum", 45}};
                           if (limited) args["limits"] = type == 2 ? json::array({bound, bound}) : bound;
                           return args;
                         }});
         const std::uint64_t grounding = pick(rng, 6);
         if (grounding < 2) {
           sent.push_back({"assembly.set_grounded", json(), [grounding](const Replies& r) {
                             return json{{"occurrences", {replied(r[2 + grounding], "occurrenceId")}}, {"grounded", true}};
                           }});
         }
         const bool grouped = pick(rng, 2) == 0;
         const std::uint64_t drives = 1 + pick(rng, 2);
         for (std::uint64_t i = 0; i < drives; ++i) {
           const double value = 15.0 * static_cast<double>(pick(rng, 5)) - 15.0;
           const double travel = static_cast<double>(pick(rng, 3));
           sent.push_back({"assembly.set_joint_value", json(), [type, value, travel, grouped](const Replies& r) {
                             json args = {{"joint", replied(r[4], "jointId")}};
                             if (type == 2) args["values"] = {value, travel};
                             else args["value"] = value;
                             if (grouped) args["group"] = "drag";
                             return args;
                           }});
         }
         return sent;
       }},
      // A placement grounded and freed again, some calls asking for the state it is already in.
      {"ground placements", 1,
       [](View&, Rng& rng) {
         json at = origin(rng);
         std::vector<Sent> sent{{"body.box", {{"width", 2}, {"depth", 2}, {"height", 2}, {"origin", at}}},
                                {"assembly.test_placement", json(), [](const Replies& r) {
                                   return json{{"bodies", {replied(r[0], "bodyId")}}};
                                 }}};
         for (std::uint64_t i = 0, n = 1 + pick(rng, 3); i < n; ++i) {
           const bool flag = pick(rng, 2) == 0;
           sent.push_back({"assembly.set_grounded", json(), [flag](const Replies& r) {
                             return json{{"occurrences", {replied(r[1], "occurrenceId")}}, {"grounded", flag}};
                           }});
         }
         return sent;
       }},
      // A box made into a component and placed again once or twice, its copies built from the recipe.
      {"place a component again", 1,
       [](View&, Rng& rng) {
         std::vector<Sent> sent{{"body.box", box_args(rng)},
                                {"assembly.create_component", json(), [](const Replies& r) {
                                   return json{{"bodies", {replied(r[0], "bodyId")}}};
                                 }}};
         for (std::uint64_t i = 0, n = 1 + pick(rng, 2); i < n; ++i) {
           sent.push_back({"assembly.place_component", json(), [](const Replies& r) {
                             return json{{"component", replied(r[1], "componentId")}};
                           }});
         }
         return sent;
       }},
      // Pairs left out of interference reports, and explode states: an ignore is an undo step, an
      // explode edit is none but is kept in the recipe, so both must come back from a rebuild.
      {"ignore or report an interference pair", 2,
       [](View& view, Rng& rng) {
         const std::vector<json> bodies = view.model["bodies"].get<std::vector<json>>();
         if (bodies.size() < 2) return std::vector<Sent>{};
         const std::uint64_t first = pick(rng, bodies.size());
         const std::uint64_t second = (first + 1 + pick(rng, bodies.size() - 1)) % bodies.size();
         return std::vector<Sent>{{"assembly.set_interference_ignored",
                                   {{"bodies", {bodies[first]["id"], bodies[second]["id"]}}, {"ignored", pick(rng, 3) != 0}}}};
       }},
      {"make an explode state", 1,
       [](View& view, Rng& rng) {
         json args = json::object();
         if (pick(rng, 2) == 0) args["name"] = "Apart " + std::to_string(++view.names);
         if (const std::optional<json> body = any_of(view.model["bodies"].get<std::vector<json>>(), rng)) {
           if (pick(rng, 2) == 0) {
             args["bodies"] = {(*body)["id"]};
             args["offset"] = {{"x", 0}, {"y", 0}, {"z", size(rng) * 10}};
           }
         }
         return std::vector<Sent>{{"assembly.create_explode_state", args}};
       }},
      {"set or clear an explode offset", 2,
       [](View& view, Rng& rng) {
         Chain chain;
         const std::optional<json> state =
             any_of(view.model["interference"]["explode"].get<std::vector<json>>(), rng);
         const Ref exploded = state ? known((*state)["id"])
                                    : reply_text(chain.add("assembly.create_explode_state", json::object()), "explodeState");
         const Ref body = some_exact_body(view, rng, chain);
         const json offset = pick(rng, 3) == 0 ? json(nullptr) : json{{"x", size(rng)}, {"z", size(rng)}};
         chain.add("assembly.set_explode_offset", {{"offset", offset}}, {{"explodeState", exploded}, {"bodies", one_of(body)}});
         return chain.sent;
       }},
      // The tables and title blocks of the sheets: placed, changed and removed, each one step.
      {"place a sheet table", 2,
       [](View& view, Rng& rng) {
         std::vector<json> sheets;
         for (const json& drawing : view.model["drawings"]) {
           for (const json& sheet : drawing["sheets"]) sheets.push_back(sheet["id"]);
         }
         const std::optional<json> sheet = any_of(sheets, rng);
         if (!sheet) return std::vector<Sent>{};
         json args = {{"sheet", *sheet}};
         if (pick(rng, 3) == 0) args["x"] = static_cast<double>(pick(rng, 200));
         if (pick(rng, 3) == 0) args["direction"] = pick(rng, 2) == 0 ? "up" : "down";
         switch (pick(rng, 3)) {
           case 0:
             if (pick(rng, 2) == 0) args["columns"] = {"item", "custom.finish", "material"};
             if (pick(rng, 2) == 0) args["mode"] = "structured";
             return std::vector<Sent>{{"drawing.insert_bom", args}};
           case 1:
             if (pick(rng, 2) == 0) args["rows"] = {{{"rev", "A"}, {"description", "First issue"}, {"date", "2026-09-05"}}};
             return std::vector<Sent>{{"drawing.insert_revision_table", args}};
           default:
             args.erase("direction");
             // A second block on a sheet is refused, which must leave nothing behind either.
             args["fields"] = {{"drawn", "AB"}, {"date", pick(rng, 2) == 0 ? "2024-02-29" : ""}};
             return std::vector<Sent>{{"drawing.insert_title_block", args}};
         }
       }},
      {"change or remove a sheet table", 2,
       [](View& view, Rng& rng) {
         std::vector<json> placed;  // {family, argument, id}
         for (const json& drawing : view.model["drawings"]) {
           for (const json& sheet : drawing["sheets"]) {
             for (const json& table : sheet["tables"]["boms"]) placed.push_back({"bom", "bom", table[0]});
             for (const json& table : sheet["tables"]["revisionTables"]) {
               placed.push_back({"revision_table", "table", table[0]});
             }
             if (!sheet["tables"]["titleBlock"].is_null()) {
               placed.push_back({"title_block", "block", sheet["tables"]["titleBlock"][0]});
             }
             for (const json& table : sheet["tables"]["bendTables"]) placed.push_back({"bend_table", "bendTable", table[1]});
           }
         }
         // Each family's commands, and the argument naming its table.
         static const std::map<std::string, std::tuple<const char*, const char*, const char*>> commands = {
             {"bom", {"drawing.set_bom", "drawing.remove_bom", "bom"}},
             {"revision_table", {"drawing.set_revision_table", "drawing.remove_revision_table", "table"}},
             {"title_block", {"drawing.set_title_block", "drawing.remove_title_block", "block"}},
             {"bend_table", {"drawing.set_bend_table", "drawing.remove_bend_table", "bendTable"}}};
         Chain chain;
         std::string family;
         Ref table;
         if (const std::optional<json> held = any_of(placed, rng); held && pick(rng, 4) != 0) {
           family = (*held)[0];
           table = known((*held)[2]);
         } else {
           // A table placed on some sheet first (a second title block on a sheet is refused).
           static const char* families[] = {"bom", "revision_table", "title_block"};
           family = families[pick(rng, 3)];
           const Ref sheet = some_sheet(view, rng, chain);
           table = reply_text(chain.add("drawing.insert_" + family, json::object(), {{"sheet", sheet}}), "id");
         }
         const auto& [set, remove, argument] = commands.at(family);
         if (pick(rng, 3) == 0) {
           chain.add(remove, json::object(), {{argument, table}});
           return chain.sent;
         }
         json args = {{"y", static_cast<double>(pick(rng, 100))}};
         if (family == "revision_table" && pick(rng, 2) == 0) {
           args["rows"] = {{{"rev", "B"}, {"description", "Hole moved"}}, {{"rev", "A"}, {"description", "x"}}};
         }
         if (family == "title_block") args["fields"] = {{"company", pick(rng, 2) == 0 ? "Acme" : ""}};
         if (family == "bom" && pick(rng, 2) == 0) args["columns"] = {"name"};
         chain.add(set, args, {{argument, table}});
         return chain.sent;
       }},
      // Dimensions on the views of the model: corners named by number, some of them not there (a
      // refusal that must leave nothing behind), changed field by field and removed.
      {"dimension a view", 2,
       [](View& view, Rng& rng) {
         std::vector<json> views;
         for (const json& drawing : view.model["drawings"]) {
           for (const json& sheet : drawing["sheets"]) {
             for (const json& placed : sheet["views"]) views.push_back(placed["id"]);
           }
         }
         const std::optional<json> on = any_of(views, rng);
         const std::optional<json> body = any_of(view.model["bodies"].get<std::vector<json>>(), rng);
         if (!on || !body) return std::vector<Sent>{};
         const std::string owner = (*body)["id"].get<std::string>().substr(3);
         const auto corner = [&] { return "vx:" + owner + "." + std::to_string(pick(rng, 10)); };
         json args = {{"view", *on}};
         switch (pick(rng, 3)) {
           case 0: args["entities"] = {corner(), corner()}; break;
           case 1:
             args["kind"] = pick(rng, 2) == 0 ? "horizontal" : "ordinate_y";
             args["entities"] = {corner(), corner()};
             break;
           default:
             args["kind"] = "angular";
             args["entities"] = {corner(), corner(), corner()};
             break;
         }
         if (pick(rng, 3) == 0) args["x"] = static_cast<double>(pick(rng, 100));
         if (pick(rng, 3) == 0) args["tolerance"] = {{"type", "symmetric"}, {"value", 0.1}};
         if (pick(rng, 4) == 0) args["precision"] = static_cast<int>(pick(rng, 4));
         return std::vector<Sent>{{"drawing.add_dimension", args}};
       }},
      {"change or remove a dimension", 2,
       [](View& view, Rng& rng) {
         std::vector<json> dimensions;
         for (const json& drawing : view.model["drawings"]) {
           for (const json& sheet : drawing["sheets"]) {
             for (const json& placed : sheet["views"]) {
               for (const json& dimension : placed["dimensions"]) dimensions.push_back(dimension[0]);
             }
           }
         }
         Chain chain;
         Ref dimension;
         if (const std::optional<json> held = any_of(dimensions, rng); held && pick(rng, 3) != 0) {
           dimension = known(*held);
         } else {
           // Between two corners of a body the view draws.
           const Ref on = some_drawn_view(view, rng, chain);
           const Ref body = some_exact_body(view, rng, chain);
           const Ref entities = [first = element_of(body, "vx:", 0), second = element_of(body, "vx:", 1)](const Replies& r) {
             return json::array({first(r), second(r)});
           };
           dimension = reply_text(chain.add("drawing.add_dimension", json::object(), {{"view", on}, {"entities", entities}}), "id");
         }
         if (pick(rng, 3) == 0) {
           chain.add("drawing.remove_dimension", json::object(), {{"dimension", dimension}});
           return chain.sent;
         }
         json args = json::object();
         switch (pick(rng, 4)) {
           case 0: args["y"] = static_cast<double>(pick(rng, 50)); break;
           case 1: args["precision"] = pick(rng, 2) == 0 ? json(nullptr) : json(2); break;
           case 2: args["tolerance"] = {{"type", "deviation"}, {"upper", 0.1}, {"lower", -0.05}}; break;
           default: args["dualUnits"] = pick(rng, 2) == 0; break;
         }
         chain.add("drawing.set_dimension", args, {{"dimension", dimension}});
         return chain.sent;
       }},
      // GD&T symbols on any view, flat patterns included (refused there): datums lettered from a short
      // list, so that a second A on a drawing is met, and frames whose grammar is sometimes wrong.
      {"put a GD&T symbol on a view", 3,
       [](View& view, Rng& rng) {
         std::vector<json> views;
         for (const json& drawing : view.model["drawings"]) {
           for (const json& sheet : drawing["sheets"]) {
             for (const json& placed : sheet["views"]) views.push_back(placed["id"]);
           }
         }
         const std::optional<json> on = any_of(views, rng);
         const char* letters[] = {"A", "B", "AA"};
         json args = json::object();
         if (pick(rng, 2) == 0) args["x"] = static_cast<double>(pick(rng, 50));
         if (on) args["view"] = *on;
         json corners = json::array();
         for (std::size_t n = pick(rng, 3); n > 0; --n) {
           if (const std::optional<std::string> corner = any_element(view, rng, "vx:", 9)) corners.push_back(*corner);
         }
         // Without a view a drawing with a front view comes first, so that symbols are met early.
         const auto sent = [&on](json args) {
           if (on) return std::vector<Sent>{{"drawing.add_gdt", std::move(args)}};
           return std::vector<Sent>{
               {"drawing.create", json::object()},
               {"drawing.add_sheet", json(), [](const Replies& r) { return json{{"drawing", replied(r[0], "drawing")}}; }},
               {"drawing.place_view", json(), [](const Replies& r) { return json{{"sheet", replied(r[1], "sheet")}}; }},
               {"drawing.add_gdt", json(), [args](const Replies& r) {
                  json placed = args;
                  placed["view"] = replied(r[2], "view");
                  return placed;
                }}};
         };
         if (pick(rng, 3) == 0) {
           args["kind"] = "datum";
           args["label"] = letters[pick(rng, 3)];
           // Now and then no corner, which a datum refuses.
           args["entities"] = pick(rng, 4) == 0 || corners.empty() ? json::array() : json{corners[0]};
           return sent(args);
         }
         const char* characteristics[] = {"flatness", "position", "perpendicularity", "profile_surface"};
         args["characteristic"] = characteristics[pick(rng, 4)];
         args["tolerance"] = 0.05 * static_cast<double>(1 + pick(rng, 4));
         if (pick(rng, 2) == 0) args["diameter"] = true;
         if (pick(rng, 3) == 0) args["modifier"] = "mmc";
         json datums = json::array();
         for (std::size_t n = pick(rng, 3); n > 0; --n) datums.push_back({{"label", letters[pick(rng, 3)]}});
         args["datums"] = datums;
         if (!corners.empty()) args["entities"] = corners;
         return sent(args);
       }},
      // Without a symbol a drawing with a front view and a frame on it comes first.
      {"change or remove a GD&T symbol", 3,
       [](View& view, Rng& rng) {
         std::vector<json> symbols;  // {id, kind}
         for (const json& drawing : view.model["drawings"]) {
           for (const json& sheet : drawing["sheets"]) {
             for (const json& placed : sheet["views"]) {
               for (const json& symbol : placed["gdt"]) symbols.push_back({symbol[0], symbol[1]});
             }
           }
         }
         const std::optional<json> symbol = any_of(symbols, rng);
         const bool datum = symbol && (*symbol)[1] == 0;
         json args = json::object();
         std::string command = "drawing.set_gdt";
         switch (pick(rng, 5)) {
           case 0: command = "drawing.remove_gdt"; break;
           case 1: args["y"] = static_cast<double>(pick(rng, 30)); break;
           case 2:
             // The same value again now and then: answered without a step.
             if (datum) args["label"] = pick(rng, 2) == 0 ? "A" : "C";
             else args["tolerance"] = pick(rng, 2) == 0 ? 0.1 : 0.3;
             break;
           case 3:
             if (const std::optional<std::string> corner = any_element(view, rng, "vx:", 9)) {
               args["entities"] = {*corner};
             } else {
               args["entities"] = json::array();
             }
             break;
           default:
             if (datum) {
               args["kind"] = "frame";
               args["characteristic"] = "position";
               if (pick(rng, 2) == 0) args["tolerance"] = 0.1;
             } else {
               args["kind"] = "datum";
               args["label"] = "B";
               if (const std::optional<std::string> corner = any_element(view, rng, "vx:", 9)) {
                 args["entities"] = {*corner};
               }
             }
             break;
         }
         if (symbol) {
           args["gdt"] = (*symbol)[0];
           return std::vector<Sent>{{command, args}};
         }
         return std::vector<Sent>{
             {"drawing.create", json::object()},
             {"drawing.add_sheet", json(), [](const Replies& r) { return json{{"drawing", replied(r[0], "drawing")}}; }},
             {"drawing.place_view", json(), [](const Replies& r) { return json{{"sheet", replied(r[1], "sheet")}}; }},
             {"drawing.add_gdt", json(),
              [](const Replies& r) {
                return json{{"view", replied(r[2], "view")}, {"characteristic", "position"}, {"tolerance", 0.1}};
              }},
             {command, json(), [args](const Replies& r) {
                json changed = args;
                changed["gdt"] = replied(r[3], "id");
                return changed;
              }}};
       }},
      {"chart the bends of a blank", 1,
       [](View& view, Rng& rng) {
         Chain chain;
         const Ref blank = some_flat_view(view, rng, chain);
         json args = json::object();
         if (pick(rng, 2) == 0) args["direction"] = "up";
         const Ref table = reply_text(chain.add("drawing.insert_bend_table", args, {{"view", blank}}), "bendTable");
         switch (pick(rng, 3)) {
           case 0: chain.add("drawing.set_bend_table", {{"y", static_cast<double>(pick(rng, 100))}}, {{"bendTable", table}}); break;
           case 1: chain.add("drawing.remove_bend_table", json::object(), {{"bendTable", table}}); break;
           default: break;
         }
         return chain.sent;
       }},
      // Notes, marks and balloons on a view and hole charts measured from a corner: added, changed
      // and removed, each one step; a corner the model no longer has is refused and leaves nothing.
      {"annotate a view", 3,
       [](View& view, Rng& rng) {
         const std::optional<json> placed = any_of(drawn_views(view.model), rng);
         const std::optional<json> body = any_of(view.model["bodies"].get<std::vector<json>>(), rng);
         if (!placed) {
           // A view to write on first, so that notes are met early in a session.
           return std::vector<Sent>{
               {"drawing.create", json::object()},
               {"drawing.add_sheet", json(), [](const Replies& r) { return json{{"drawing", replied(r[0], "drawing")}}; }},
               {"drawing.place_view", json(), [](const Replies& r) { return json{{"sheet", replied(r[1], "sheet")}}; }},
               {"drawing.add_annotation", json(), [](const Replies& r) {
                  return json{{"view", replied(r[2], "view")}, {"text", "ALL DIMENSIONS IN MM"}};
                }}};
         }
         const std::string corner =
             body ? "vx:" + (*body)["id"].get<std::string>().substr(3) + "." + std::to_string(pick(rng, 8)) : "vx:1.0";
         // Often placed by the core where it reads, which a replay must find again.
         json args = {{"view", (*placed)["id"]}};
         if (pick(rng, 2) == 0) args["x"] = static_cast<double>(pick(rng, 50));
         switch (pick(rng, 4)) {
           case 0: args["text"] = "BREAK ALL SHARP EDGES"; break;
           case 1: args.update({{"text", "DEBURR"}, {"entities", {corner}}}); break;
           case 2: {
             // A centre mark on a corner, or on an edge: a circular one is centred, any other refused.
             const std::string edge = "eg:" + corner.substr(3, corner.find('.') - 3) + "." + std::to_string(pick(rng, 16));
             args.update({{"kind", "centre_mark"}, {"entities", {pick(rng, 2) == 0 ? corner : edge}}});
             break;
           }
           default: return std::vector<Sent>{{"drawing.add_balloons", {{"view", (*placed)["id"]}}}};
         }
         return std::vector<Sent>{{"drawing.add_annotation", args}};
       }},
      {"change or remove an annotation", 4,
       [](View& view, Rng& rng) {
         std::vector<json> notes;
         for (const json& placed : drawn_views(view.model)) {
           for (const json& note : placed["annotations"]) notes.push_back(note);
         }
         Chain chain;
         Ref note;
         bool text = true;  // a note, whose words can change, rather than a mark
         if (const std::optional<json> held = any_of(notes, rng); held && pick(rng, 4) != 0) {
           note = known((*held)[0]);
           text = (*held)[1] == 0;
         } else {
           const Ref on = some_drawn_view(view, rng, chain);
           note = reply_text(chain.add("drawing.add_annotation", {{"text", "FINISH ALL OVER"}}, {{"view", on}}), "id");
         }
         json args = json::object();
         switch (pick(rng, 4)) {
           case 0: chain.add("drawing.remove_annotation", json::object(), {{"annotation", note}}); return chain.sent;
           case 1: args["entities"] = json::array(); break;
           case 2: args["text"] = text ? "MACHINED" : ""; break;
           default: args["y"] = static_cast<double>(pick(rng, 50)); break;
         }
         chain.add("drawing.set_annotation", args, {{"annotation", note}});
         return chain.sent;
       }},
      {"chart the holes of a view", 2,
       [](View& view, Rng& rng) {
         std::vector<json> charts;
         for (const json& placed : drawn_views(view.model)) {
           for (const json& table : placed["holeTables"]) charts.push_back(table[0]);
         }
         Chain chain;
         const Ref body = some_exact_body(view, rng, chain);
         const Ref corner = element_of(body, "vx:", pick(rng, 8));
         const std::optional<json> chart = any_of(charts, rng);
         // A chart placed first, when there is none or now and then, and mostly changed or removed.
         Ref table = chart ? known(*chart) : Ref();
         if (!chart || pick(rng, 3) == 0) {
           json args = json::object();
           if (pick(rng, 2) == 0) args["direction"] = "up";
           const Ref on = some_drawn_view(view, rng, chain);
           table = reply_text(chain.add("drawing.insert_hole_table", args, {{"view", on}, {"origin", corner}}), "holeTable");
           if (pick(rng, 3) == 0) return chain.sent;
         }
         if (pick(rng, 3) == 0) {
           chain.add("drawing.remove_hole_table", json::object(), {{"holeTable", table}});
           return chain.sent;
         }
         std::vector<std::pair<std::string, Ref>> members = {{"holeTable", table}};
         if (pick(rng, 2) == 0) members.emplace_back("origin", corner);
         chain.add("drawing.set_hole_table", {{"y", static_cast<double>(pick(rng, 100))}}, std::move(members));
         return chain.sent;
       }},
      // Replacing: any placement shows any component, or a part from a file's bytes, at the pose
      // measured on it; a placement whose part cannot be measured refuses and changes nothing.
      {"replace a component", 2,
       [](View& view, Rng& rng) {
         const json& state = view.model["components"];
         const std::optional<json> placement = any_of(state["placements"].get<std::vector<json>>(), rng);
         if (!placement) return std::vector<Sent>{};
         json args = {{"occurrence", (*placement)[0]}};
         const std::optional<json> component = any_of(state["components"].get<std::vector<json>>(), rng);
         if (component && pick(rng, 3) != 0) {
           args["component"] = (*component)["id"];
         } else {
           const json operations = json::array({{{"command", "body.box"}, {"args", box_args(rng)}}});
           const json file = {{"kelvo", 1}, {"generator", ""}, {"savedAt", ""}, {"operations", operations}};
           args["content"] = base64url_encode(file.dump());
         }
         return std::vector<Sent>{{"assembly.replace_component", args}};
       }},
      // Standard parts from the shipped table, some placed again by designation, some moved to an
      // origin or joined into one undo step, and now and then one the table refuses.
      {"insert a standard part", 2,
       [](View&, Rng& rng) {
         static const json parts[] = {
             {{"standard", "iso_metric"}, {"size", "M3"}, {"part", "washer"}},
             {{"standard", "iso_metric"}, {"size", "M4"}, {"part", "hexNut"}},
             {{"standard", "iso_metric"}, {"size", "M3"}, {"part", "socketHeadCapScrew"}, {"length", 8}},
             {{"standard", "heat_set_metric"}, {"size", "M2"}, {"part", "insert"}},
             {{"standard", "bearing_deep_groove"}, {"size", "623"}, {"part", "bearing"}},
             {{"standard", "iso_metric"}, {"size", "M3"}, {"part", "socketHeadCapScrew"}, {"length", 9}},
             {{"standard", "iso_metric"}, {"size", "623"}, {"part", "bearing"}},
         };
         json args = parts[pick(rng, std::size(parts))];
         if (pick(rng, 2) == 0) args["origin"] = origin(rng);
         if (pick(rng, 4) == 0) args["group"] = "hardware";
         return std::vector<Sent>{{"assembly.insert_standard_part", args}};
       }},
      // Any placement reflected in a base plane into an opposite-hand component, and now and then
      // that component placed again from the recipe the mirror wrote.
      {"mirror a placement", 2,
       [](View& view, Rng& rng) {
         const std::optional<json> placement = any_of(view.model["components"]["placements"].get<std::vector<json>>(), rng);
         if (!placement) return std::vector<Sent>{};
         const char* planes[] = {"XY", "XZ", "YZ"};
         json args = {{"occurrence", (*placement)[0]}, {"plane", planes[pick(rng, 3)]}};
         if (pick(rng, 3) == 0) args["name"] = "Opposite " + std::to_string(++view.names);
         std::vector<Sent> sent{{"assembly.mirror_component", args}};
         if (pick(rng, 2) == 0) {
           sent.push_back({"assembly.place_component", json(), [](const Replies& r) {
                             return json{{"component", replied(r[0], "componentId")}};
                           }});
         }
         return sent;
       }},
      // ---- The recorded commands no row above sends: each of them at least once, cheaply. ----
      {"a sphere, a torus or a helix", 1,
       [](View&, Rng& rng) {
         const json at = origin(rng);
         switch (pick(rng, 3)) {
           case 0: return std::vector<Sent>{{"body.sphere", {{"radius", size(rng)}, {"origin", at}}}};
           case 1: {
             const double minor = size(rng) / 4;
             return std::vector<Sent>{{"body.torus", {{"majorRadius", minor + size(rng)}, {"minorRadius", minor}, {"origin", at}}}};
           }
           default:
             return std::vector<Sent>{{"body.helix",
                                       {{"turns", 1 + static_cast<double>(pick(rng, 3))}, {"pitch", size(rng)},
                                        {"radius", size(rng)}, {"origin", at}, {"rightHanded", pick(rng, 2) == 0}}}};
         }
       }},
      // A rectangle drawn in a new sketch and extruded, or a region of any sketch (some are none).
      {"extrude a profile", 3,
       [](View& view, Rng& rng) {
         const double distance = pick(rng, 4) == 0 ? -size(rng) : size(rng);
         json extent = {{"end", {{"type", "distance"}, {"distance", distance}}}};
         if (pick(rng, 3) == 0) extent["start"] = {{"type", "distance"}, {"distance", -size(rng) / 2}};
         const char* operations[] = {"new_body", "join", "cut"};
         const char* operation = operations[pick(rng, 3)];
         if (pick(rng, 2) == 0) {
           const std::optional<std::string> sketch = any_sketch(view, rng);
           if (!sketch) return std::vector<Sent>{};
           const std::string profile = "pr:" + sketch->substr(3) + "." + std::to_string(pick(rng, 3));
           return std::vector<Sent>{{"feature.extrude", {{"profiles", {profile}}, {"extent", extent}, {"operation", operation}}}};
         }
         const double x = 6.0 * static_cast<double>(pick(rng, 8));
         const json plate = {{{"type", "rectangle"}, {"start", {{"x", x}, {"y", 0}}}, {"end", {{"x", x + size(rng)}, {"y", size(rng)}}}}};
         return std::vector<Sent>{
             {"sketch.new", {{"plane", pick(rng, 3) == 0 ? "XZ" : "XY"}}},
             {"sketch.draw", {}, [plate](const Replies& r) { return json{{"sketchId", replied(r[0], "sketchId")}, {"curves", plate}}; }},
             {"feature.extrude", {}, [extent, operation](const Replies& r) {
                return json{{"profiles", {"pr:" + replied(r[0], "sketchId").substr(3) + ".0"}}, {"extent", extent},
                            {"operation", operation}};
              }}};
       }},
      // A rectangle beside a line in one sketch, turned about the line (a centerline now and then).
      {"revolve a profile", 2,
       [](View&, Rng& rng) {
         const double x = 12.0 * static_cast<double>(pick(rng, 4));
         const json curves = {{{"type", "rectangle"}, {"start", {{"x", x + 1}, {"y", 0}}}, {"end", {{"x", x + 2}, {"y", size(rng)}}}},
                              sketch_line_args(x, 0, x, 4)};
         const double angles[] = {90, 180, 360};
         json extent = {{"end", {{"angle", angles[pick(rng, 3)]}}}};
         if (pick(rng, 4) == 0) extent["start"] = {{"angle", -30}};
         const bool centerline = pick(rng, 2) == 0;
         std::vector<Sent> sent = {
             {"sketch.new", {{"plane", "XZ"}}},
             {"sketch.draw", {}, [curves](const Replies& r) { return json{{"sketchId", replied(r[0], "sketchId")}, {"curves", curves}}; }}};
         if (centerline) {
           sent.push_back({"sketch.centerline", {}, [](const Replies& r) {
                             const std::string sketch = replied(r[0], "sketchId");
                             return json{{"sketchId", sketch}, {"curves", {"cu:" + sketch.substr(3) + ".4"}}, {"centerline", true}};
                           }});
         }
         sent.push_back({"feature.revolve", {}, [extent](const Replies& r) {
                           const std::string number = replied(r[0], "sketchId").substr(3);
                           return json{{"profiles", {"pr:" + number + ".0"}}, {"axis", "cu:" + number + ".4"}, {"extent", extent}};
                         }});
         return sent;
       }},
      // A rectangle on the ground and a circle on a plane above it, lofted one into the other.
      {"loft two sections", 1,
       [](View&, Rng& rng) {
         const double x = 12.0 * static_cast<double>(pick(rng, 4)), height = size(rng) + 1;
         const json low = {{{"type", "rectangle"}, {"start", {{"x", x}, {"y", 0}}}, {"end", {{"x", x + 2}, {"y", 2}}}}};
         const json high = {{{"type", "circle"}, {"center", {{"x", x + 1}, {"y", 1}}}, {"radius", 0.5 + 0.25 * static_cast<double>(pick(rng, 3))}}};
         const char* transition = pick(rng, 2) == 0 ? "smooth" : "ruled";
         return std::vector<Sent>{
             {"construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", height}}},
             {"sketch.new", {}, [](const Replies& r) { return json{{"constructionPlane", replied(r[0], "planeId")}}; }},
             {"sketch.draw", {}, [high](const Replies& r) { return json{{"sketchId", replied(r[1], "sketchId")}, {"curves", high}}; }},
             {"sketch.new", {{"plane", "XY"}}},
             {"sketch.draw", {}, [low](const Replies& r) { return json{{"sketchId", replied(r[3], "sketchId")}, {"curves", low}}; }},
             {"feature.loft", {}, [transition](const Replies& r) {
                return json{{"sections",
                             {"pr:" + replied(r[3], "sketchId").substr(3) + ".0", "pr:" + replied(r[1], "sketchId").substr(3) + ".0"}},
                            {"transition", transition}};
              }}};
       }},
      // A circle standing on the XZ plane carried along a line of the ground, now and then twisted.
      {"sweep a profile along a path", 1,
       [](View&, Rng& rng) {
         const double x = 12.0 * static_cast<double>(pick(rng, 4));
         const json disc = {{{"type", "circle"}, {"center", {{"x", x}, {"y", 1}}}, {"radius", 0.5}}};
         const json path = {sketch_line_args(x, 0, x, size(rng) + 2)};
         const double twist = pick(rng, 3) == 0 ? 90 : 0;
         return std::vector<Sent>{
             {"sketch.new", {{"plane", "XZ"}}},
             {"sketch.draw", {}, [disc](const Replies& r) { return json{{"sketchId", replied(r[0], "sketchId")}, {"curves", disc}}; }},
             {"sketch.new", {{"plane", "XY"}}},
             {"sketch.draw", {}, [path](const Replies& r) { return json{{"sketchId", replied(r[2], "sketchId")}, {"curves", path}}; }},
             {"feature.sweep", {}, [twist](const Replies& r) {
                return json{{"profiles", {"pr:" + replied(r[0], "sketchId").substr(3) + ".0"}},
                            {"path", {"cu:" + replied(r[2], "sketchId").substr(3) + ".0"}},
                            {"twist", twist}};
              }}};
       }},
      // A disc raised off or sunk into the top of a new block (its sixth face), or any face of any body.
      {"emboss or deboss a picture", 1,
       [](View& view, Rng& rng) {
         const double x = 6.0 * static_cast<double>(pick(rng, 8));
         const char* mode = pick(rng, 2) == 0 ? "emboss" : "deboss";
         const double depth = 0.2 * static_cast<double>(1 + pick(rng, 2));
         const json disc = {{{"type", "circle"}, {"center", {{"x", x + 2}, {"y", 2}}}, {"radius", 1}}};
         const std::optional<std::string> other = any_element(view, rng, "fc:", 6);
         const bool on_other = other && pick(rng, 3) == 0;
         return std::vector<Sent>{
             {"body.box", {{"width", 4}, {"depth", 4}, {"height", 2}, {"origin", {{"x", x}, {"y", 0}, {"z", 0}}}}},
             {"sketch.new", {{"plane", "XY"}}},
             {"sketch.draw", {}, [disc](const Replies& r) { return json{{"sketchId", replied(r[1], "sketchId")}, {"curves", disc}}; }},
             {"feature.emboss", {}, [=](const Replies& r) {
                const std::string face = on_other ? *other : "fc:" + replied(r[0], "bodyId").substr(3) + ".5";
                return json{{"profiles", {"pr:" + replied(r[1], "sketchId").substr(3) + ".0"}}, {"face", face},
                            {"depth", depth}, {"mode", mode}};
              }}};
       }},
      // A wall along a line of the XZ plane that stands over a new block: it grows down onto the block.
      {"a rib on a block", 1,
       [](View&, Rng& rng) {
         // A wall along a line of the XZ plane, in front of a new block: it grows along the plane's
         // normal onto the block's near face.
         const double x = 6.0 * static_cast<double>(pick(rng, 8));
         const json spine = {sketch_line_args(x + 1, 1, x + 3, 1)};
         const double thickness = 0.25 * static_cast<double>(1 + pick(rng, 3));
         return std::vector<Sent>{
             {"body.box", {{"width", 4}, {"depth", 4}, {"height", 2}, {"origin", {{"x", x}, {"y", 1}, {"z", 0}}}}},
             {"sketch.new", {{"plane", "XZ"}}},
             {"sketch.draw", {}, [spine](const Replies& r) { return json{{"sketchId", replied(r[1], "sketchId")}, {"curves", spine}}; }},
             {"feature.rib", {}, [thickness](const Replies& r) {
                return json{{"spine", {"cu:" + replied(r[1], "sketchId").substr(3) + ".0"}}, {"thickness", thickness}};
              }}};
       }},
      // A point of a new sketch drilled down into whatever stands there, with a head now and then.
      {"drill a hole", 2,
       [](View&, Rng& rng) {
         const double x = 6.0 * static_cast<double>(pick(rng, 8)) + 0.5 + 0.5 * static_cast<double>(pick(rng, 3));
         const json point = {{{"type", "point"}, {"start", {{"x", x}, {"y", 0.5 + 0.5 * static_cast<double>(pick(rng, 3))}}}}};
         json args = {{"diameter", 0.25 * static_cast<double>(1 + pick(rng, 3))}, {"depth", size(rng)}};
         switch (pick(rng, 3)) {
           case 0: args.update({{"head", "counterbore"}, {"headDiameter", 1.5}, {"headDepth", 0.5}}); break;
           case 1: args.update({{"head", "countersink"}, {"headDiameter", 1.5}, {"headAngle", 90}}); break;
           default: if (pick(rng, 2) == 0) args["tipAngle"] = 118; break;
         }
         return std::vector<Sent>{
             {"sketch.new", {{"plane", "XY"}}},
             {"sketch.draw", {}, [point](const Replies& r) { return json{{"sketchId", replied(r[0], "sketchId")}, {"curves", point}}; }},
             {"feature.hole", {}, [args](const Replies& r) {
                json sent = args;
                sent["points"] = {"cu:" + replied(r[0], "sketchId").substr(3) + ".0"};
                return sent;
              }}};
       }},
      // Axes of round faces, points at the middles of edges and faces, and frames given as numbers.
      {"construct an axis, a point or a coordinate system", 2,
       [](View& view, Rng& rng) {
         Chain chain;
         // A post's side, a round face whose axis and centre there are; now and then any face or edge.
         const auto round_face = [&]() -> Ref {
           if (const std::optional<std::string> face = any_element(view, rng, "fc:", 8); face && pick(rng, 3) == 0) {
             return known(*face);
           }
           const std::size_t post = chain.add("body.cylinder", {{"radius", size(rng)}, {"height", size(rng)}, {"origin", origin(rng)}});
           return element_of(reply_text(post, "bodyId"), "fc:", 2);
         };
         switch (pick(rng, 4)) {
           case 0: chain.add("construct.axis", {{"type", "cylinder"}}, {{"cylinder", round_face()}}); break;
           case 1: chain.add("construct.point", {{"type", "center"}}, {{"entity", round_face()}}); break;
           case 2: {
             const Ref body = some_exact_body(view, rng, chain);
             chain.add("construct.point", {{"type", "midpoint"}}, {{"entity", element_of(body, "eg:", pick(rng, 8))}});
             break;
           }
           default: {
             json args = {{"type", "coordinates"}, {"origin", origin(rng)}};
             if (pick(rng, 2) == 0) {
               args["xAxis"] = {{"x", 0}, {"y", 1}, {"z", 0}};
               args["yAxis"] = {{"x", -1}, {"y", 0}, {"z", pick(rng, 2) == 0 ? 0 : 1}};
             }
             chain.add("construct.coordinate_system", args);
           }
         }
         return chain.sent;
       }},
      {"reattach a construction plane", 1,
       [](View& view, Rng& rng) {
         Chain chain;
         const std::optional<json> plane = any_of(view.model["planes"].get<std::vector<json>>(), rng);
         const Ref moved =
             plane ? known((*plane)["id"])
                   : reply_text(chain.add("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", size(rng)}}),
                                "planeId");
         json args = json::object();
         const std::optional<std::string> face = any_element(view, rng, "fc:", 8);
         if (face && pick(rng, 2) == 0) {
           args["face"] = *face;
         } else {
           const char* planes[] = {"XY", "XZ", "YZ"};
           args["plane"] = planes[pick(rng, 3)];
         }
         chain.add("construct.reattach", args, {{"planeId", moved}});
         return chain.sent;
       }},
      // Renamed, shown or hidden, faded: a body, a sketch or a construction plane.
      {"rename, hide, show or fade", 2,
       [](View& view, Rng& rng) {
         std::vector<json> named;
         for (const char* list : {"bodies", "sketches", "planes"}) {
           for (const json& row : view.model[list]) named.push_back(row["id"]);
         }
         const std::optional<json> entity = any_of(named, rng);
         if (!entity) return std::vector<Sent>{};
         switch (pick(rng, 3)) {
           case 0:
             return std::vector<Sent>{{"doc.rename", {{"entity", *entity}, {"name", "Named" + std::to_string(++view.names)}}}};
           case 1: return std::vector<Sent>{{"doc.set_visible", {{"entities", {*entity}}, {"visible", pick(rng, 2) == 0}}}};
           default:
             // Only a body carries an opacity; anything else is refused.
             return std::vector<Sent>{{"doc.set_opacity", {{"entities", {*entity}}, {"opacity", 0.25 * static_cast<double>(pick(rng, 5))}}}};
         }
       }},
      {"read the document in other units", 1,
       [](View&, Rng& rng) {
         const char* units[] = {"mm", "cm", "in"};
         return std::vector<Sent>{{"doc.set_units", {{"units", units[pick(rng, 3)]}}}};
       }},
      // One or two parameters changed together, now and then one named twice (refused).
      {"set several parameters at once", 1,
       [](View& view, Rng& rng) {
         Chain chain;
         const std::string first = some_parameter(view, rng, chain);
         const std::string second = any_parameter(view, rng).value_or(first);
         json inputs = {{{"name", first}, {"expression", std::to_string(1 + pick(rng, 5))}}};
         if (pick(rng, 2) == 0) inputs.push_back({{"name", second}, {"expression", first + " + 1"}});
         chain.add("param.set_many", {{"inputs", inputs}});
         return chain.sent;
       }},
      // Geometric constraints on a line or two, or a dimension between a line's ends.
      {"constrain a sketch", 2,
       [](View& view, Rng& rng) {
         Chain chain;
         if (pick(rng, 4) == 1) {
           const SomeLines lines = some_two_lines(view, rng, chain);
           const char* type = pick(rng, 2) == 0 ? "parallel" : "perpendicular";
           chain.add("sketch.constrain", json::object(),
                     {{"sketchId", lines.sketch}, {"constraints", [type, first = lines.first, second = lines.second](const Replies& r) {
                        return json::array({{{"type", type}, {"curves", {first(r), second(r)}}}});
                      }}});
           return chain.sent;
         }
         const SomeLine line = some_line(view, rng, chain);
         json constraint;
         if (pick(rng, 3) == 0) {
           constraint = {{"type", pick(rng, 2) == 0 ? "horizontal" : "vertical"}};
         } else {
           constraint = {{"type", "distance"}, {"value", size(rng) * 2}};
           if (pick(rng, 3) == 0) constraint["driving"] = false;
         }
         chain.add("sketch.constrain", json::object(),
                   {{"sketchId", line.sketch}, {"constraints", [constraint, curve = line.curve](const Replies& r) {
                      json made = constraint;
                      const json id = curve(r);
                      if (made["type"] == "distance") {
                        made["points"] = {{{"curve", id}, {"point", "start"}}, {{"curve", id}, {"point", "end"}}};
                      } else {
                        made["curves"] = {id};
                      }
                      return json::array({made});
                    }}});
         return chain.sent;
       }},
      // A constraint of any sketch given a new value (refused unless it is a dimension) or removed.
      {"change or remove a sketch constraint", 1,
       [](View& view, Rng& rng) {
         // The kinds that carry a value, which alone can be given a new one.
         static const std::set<std::string> dimensional = {"distance", "radius",     "diameter", "minorRadius", "majorRadius",
                                                           "angle",    "lockX",      "lockY",    "offset"};
         std::vector<json> held, dimensions;  // {sketch, constraint id}
         for (const json& sketch : view.model["sketches"]) {
           const std::string number = sketch["id"].get<std::string>().substr(3);
           for (const json& constraint : sketch["constraints"]) {
             const json row = {sketch["id"], "cn:" + number + "." + std::to_string(constraint[0].get<std::uint64_t>())};
             held.push_back(row);
             if (dimensional.count(constraint[1].get<std::string>()) != 0) dimensions.push_back(row);
           }
         }
         const bool removes = pick(rng, 3) == 0;
         Chain chain;
         Ref sketch, constraint;
         if (const std::optional<json> picked = any_of(removes ? held : dimensions, rng); picked && pick(rng, 3) != 0) {
           sketch = known((*picked)[0]);
           constraint = known((*picked)[1]);
         } else {
           // A length put on a line first.
           const SomeLine line = some_line(view, rng, chain);
           const json value = size(rng) * 2;
           const Ref length = [curve = line.curve, value](const Replies& r) {
             const json id = curve(r);
             return json::array({{{"type", "distance"},
                                  {"points", {{{"curve", id}, {"point", "start"}}, {{"curve", id}, {"point", "end"}}}},
                                  {"value", value}}});
           };
           sketch = line.sketch;
           constraint = reply_item(chain.add("sketch.constrain", json::object(), {{"sketchId", sketch}, {"constraints", length}}),
                                   "constraintIds", 0);
         }
         if (removes) {
           chain.add("sketch.unconstrain", json::object(), {{"sketchId", sketch}, {"constraints", one_of(constraint)}});
           return chain.sent;
         }
         json edit = {{"value", size(rng) * 2}};
         if (pick(rng, 3) == 0) edit = {{"driving", pick(rng, 2) == 0}};
         chain.add("sketch.set_constraint", json::object(),
                   {{"sketchId", sketch}, {"constraints", [constraint, edit](const Replies& r) {
                      json changed = edit;
                      changed["constraint"] = constraint(r);
                      return json::array({changed});
                    }}});
         return chain.sent;
       }},
      // A curve made construction geometry or back, a line made a centerline or back, or deleted.
      {"mark or delete sketch curves", 2,
       [](View& view, Rng& rng) {
         Chain chain;
         const SomeLine line = some_line(view, rng, chain);
         const std::vector<std::pair<std::string, Ref>> members = {{"sketchId", line.sketch}, {"curves", one_of(line.curve)}};
         switch (pick(rng, 3)) {
           case 0: chain.add("sketch.construction", {{"construction", pick(rng, 2) == 0}}, members); break;
           case 1: chain.add("sketch.centerline", {{"centerline", pick(rng, 2) == 0}}, members); break;
           default: chain.add("sketch.delete", json::object(), members); break;
         }
         return chain.sent;
       }},
      // A fit-point spline drawn in a new sketch, then given handles (an index past its points is refused).
      {"edit a spline's handles", 1,
       [](View&, Rng& rng) {
         const double y = 2.0 * static_cast<double>(pick(rng, 4));
         const json spline = {{{"type", "spline"},
                               {"fitPoints", {{{"x", 100}, {"y", y}}, {{"x", 102}, {"y", y + 1}}, {{"x", 104}, {"y", y}}, {{"x", 106}, {"y", y + 1}}}}}};
         const json handles = {{{"index", pick(rng, 5)}, {"tangent", {{"x", 1}, {"y", static_cast<double>(pick(rng, 3))}}}}};
         return std::vector<Sent>{
             {"sketch.new", {{"plane", "XY"}}},
             {"sketch.draw", {}, [spline](const Replies& r) { return json{{"sketchId", replied(r[0], "sketchId")}, {"curves", spline}}; }},
             {"sketch.edit_spline", {}, [handles](const Replies& r) {
                const std::string sketch = replied(r[0], "sketchId");
                return json{{"sketchId", sketch}, {"curve", "cu:" + sketch.substr(3) + ".0"}, {"fitTangents", handles}};
              }}};
       }},
      {"cut a loop across a freeform cage", 1,
       [](View& view, Rng& rng) {
         Chain chain;
         const SomeCage cage = some_cage(view, rng, chain);
         chain.add("feature.insert_cage_loop", {{"at", 0.25 * static_cast<double>(1 + pick(rng, 3))}}, {{"edges", one_of(cage.edge(rng))}});
         return chain.sent;
       }},
      // The recipe's own record of a suppressed feature, which only a replay may send: always refused.
      {"send a suppressed feature's record live", 1,
       [](View&, Rng&) {
         return std::vector<Sent>{{"feature.suppressed", {{"command", "body.box"}, {"label", "Box1"}, {"arguments", {{"width", 1}, {"depth", 1}, {"height", 1}}}}}};
       }},
      {"import another format", 2,
       [](View&, Rng& rng) {
         const ImportFixtures& files = import_fixtures();
         switch (pick(rng, 3)) {
           case 0: return std::vector<Sent>{{"import.obj", {{"content", files.obj}, {"scale", size(rng)}}}};
           case 1: return std::vector<Sent>{{"import.3mf", {{"content", files.three_mf}}}};
           default:
             return std::vector<Sent>{{"import.jpeg", {{"content", files.jpeg}, {"support", {{"plane", pick(rng, 2) == 0 ? "XY" : "XZ"}}},
                                                       {"mmPerPixel", 0.5 * size(rng)}}}};
         }
       }},
  };
  return table;
}

const Generator& choose(Rng& rng) { return pick_weighted(generators(), rng); }

// What must be the same in two documents built from one recipe: their features and the marker,
// their bodies and the digest of their geometry. A feature held by the marker is listed as it was
// last built, which a document opened from its file never saw: it builds the feature again against
// what stands before it now (and lists it by its command when it no longer builds), so only which
// features are held, and how, is compared.
json built_state(const json& model, const json& features) {
  json rows = json::array();
  for (const json& row : features["features"]) {
    const bool held = row.value("rolledBack", false);
    rows.push_back({row["featureId"], row["command"], held ? json() : row["label"], held ? json() : row["arguments"],
                    row["suppressed"], held});
  }
  return {{"features", std::move(rows)},
          {"rollback", features.value("rollback", json(nullptr))},
          {"bodies", model["bodies"]},
          {"digest", model["digest"]}};
}

// The features the rollback marker holds, by number: of a slot in process, and as listed.
std::vector<std::uint64_t> held_numbers(const DocumentSlot& slot) {
  std::vector<std::uint64_t> numbers;
  if (slot.rolled_back) {
    for (const HeldFeature& held : slot.rolled_back->held_features) numbers.push_back(held.feature.number);
  }
  return numbers;
}
std::vector<std::uint64_t> held_numbers(const json& features) {
  std::vector<std::uint64_t> numbers;
  for (const json& row : features["features"]) {
    if (row.value("rolledBack", false)) numbers.push_back(std::stoull(row["featureId"].get<std::string>().substr(3)));
  }
  return numbers;
}

// Every feature a document lists, built or held, by id: a move of the marker builds some and holds
// others, and loses none.
std::vector<std::string> every_feature(const json& features) {
  std::vector<std::string> ids;
  for (const json& row : features["features"]) ids.push_back(row["featureId"]);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The commands by which the model enters the session another way.
bool enters_the_model(const std::string& command) {
  return command == "doc.save" || command == "doc.open" || command == "core.duplicate_document" ||
         command == "doc.close" || command == "doc.branch" || command == "doc.switch_branch";
}

// A command that may move the marker: the move itself, and an undo or a redo, which may cross one.
bool may_move_the_marker(const std::string& command) {
  return command == "feature.set_rollback" || command == "doc.undo" || command == "doc.redo";
}

// A move of the marker: the command, or an undo or a redo that crossed one.
bool moved_the_marker(const std::string& command, const json& reply) {
  if (reply["ok"] != true) return false;
  if (command == "feature.set_rollback") return true;
  const json result = reply.value("result", json::object());
  return (command == "doc.undo" || command == "doc.redo") && result.is_object() &&
         result.value("command", "") == "feature.set_rollback";
}

// What the person's commands did, command by command: how often each was sent, and how often a
// document took a journal line of it.
struct Reach {
  std::map<std::string, std::uint64_t> sent;
  std::map<std::string, std::uint64_t> applied;
  std::map<std::string, std::vector<std::string>> refusals;
  std::map<std::string, std::uint64_t> chosen;
  std::map<std::string, double> seconds;
  // The steps checked, and those after which the model stood as the kept state of its recipe.
  std::uint64_t checked = 0;
  std::uint64_t stood_kept = 0;
};

// The shards of one run each leave their counts in this folder of the working directory, which the
// test CTest runs before them empties and the one it runs after them reads.
std::filesystem::path reach_folder() { return std::filesystem::current_path() / "history-reach"; }

class HistoryModel : public ::testing::Test {
protected:
  HistoryModel() {
    // As the core does: a fault inside the geometry kernel is a refusal, not the end of the process.
    kernel::install_fault_handlers();
    register_command_families(registry);
    kelvo::test::register_geometry_test_commands(registry);
    registry.add(document_state_command());
    registry.add(document_marks_command());
    registry.add(rebuild_cache_command());
    registry.add(keep_states_ahead_command());
    registry.add(stands_kept_command());
    options.discovery_path = dir / "core.json";
    options.rate_limit = false;
    writer = journal::open(journal::Options{dir / "journal", "", "test", 0});
    options.journal_sink = [this](std::span<const journal::Record> records) {
      std::lock_guard lock(journal_mutex);
      journal.insert(journal.end(), records.begin(), records.end());
      return writer->append(records);
    };
    next_options.discovery_path = dir / "next.json";
    next_options.rate_limit = false;
    next_session.settings().journal_folder = dir / "lost";
    std::filesystem::create_directories(dir / "twin");
  }

  void SetUp() override {
    server = std::make_unique<Server>(registry, session, options);
    std::string failure;
    ASSERT_TRUE(server->start(failure)) << failure;
    polling = true;
    poller = std::thread([this] {
      std::string ignored;
      while (polling) server->poll(10, ignored);
    });
    for (auto* client : {&person, &checker, &twin}) {
      *client = std::make_unique<kelvo::test::WsClient>();
      std::string error;
      ASSERT_TRUE((*client)->connect(server->discovery().port, server->discovery().token, &error)) << error;
    }
    // The core that starts after a crash, and recovers what the last one left.
    next_server = std::make_unique<Server>(registry, next_session, next_options);
    ASSERT_TRUE(next_server->start(failure)) << failure;
    next_poller = std::thread([this] {
      std::string ignored;
      while (polling) next_server->poll(10, ignored);
    });
    next = std::make_unique<kelvo::test::WsClient>();
    std::string error;
    ASSERT_TRUE(next->connect(next_server->discovery().port, next_server->discovery().token, &error)) << error;
    std::filesystem::create_directories(next_session.settings().journal_folder);
  }

  void TearDown() override {
    polling = false;
    if (poller.joinable()) poller.join();
    if (next_poller.joinable()) next_poller.join();
    next_server.reset();
    server.reset();
  }

  json ask(kelvo::test::WsClient& on, const std::string& command, json args = json::object()) {
    const std::string id = "r" + std::to_string(++requests);
    on.send(json{{"id", id}, {"cmd", command}, {"args", args}});
    // The bound only ends a failing session: a loaded two-core machine answers a step in seconds
    // at worst, and the shard's own timeout stays the measure of a session that hangs.
    std::optional<json> reply = on.reply_to(id);
    on.drain();
    json answer = reply ? std::move(*reply) : json{{"ok", false}, {"missing", id}};
    write_reply(command, args, answer);
    return answer;
  }
  // With KELVO_HISTORY_REPLIES set, every command sent and its reply go to that file, one line each,
  // so that two builds' runs of the same seeds can be compared reply for reply.
  static void write_reply(const std::string& command, const json& args, const json& reply) {
    static const char* path = std::getenv("KELVO_HISTORY_REPLIES");
    if (!path || !*path) return;
    static std::ofstream out(path, std::ios::app);
    out << json{{"cmd", command}, {"args", args}, {"reply", reply}}.dump() << "\n";
  }
  json result(kelvo::test::WsClient& on, const std::string& command, json args = json::object()) {
    json reply = ask(on, command, std::move(args));
    EXPECT_EQ(reply["ok"], true) << command << ": " << reply;
    return std::move(reply["result"]);
  }

  View look(const std::string& model) {
    View view;
    view.model_document = model;
    view.twin_document = twin_document;
    view.folder = dir.path().string();
    const json documents = result(*person, "query.documents");
    for (const json& tab : documents["documents"]) {
      const std::string id = tab["documentId"];
      if (id != model && id != twin_document) view.other_documents.push_back(id);
    }
    view.features = result(*person, "query.features");
    view.parameters = result(*person, "query.parameters");
    view.model = result(*person, "query.test_document_state");
    view.bends = bends_of(view.model);
    return view;
  }
  json bends_of(const json& model) {
    json bends = json::object();
    for (const json& body : model["bodies"]) {
      if (body["sheetMetalRule"].is_null()) continue;
      const json listed = ask(*person, "query.bends", {{"bodyId", body["id"]}});
      if (listed["ok"] == true) bends[body["id"].get<std::string>()] = listed["result"]["bends"];
    }
    return bends;
  }

  std::size_t journal_lines() {
    std::lock_guard lock(journal_mutex);
    return journal.size();
  }
  // Whether the journal took a line of a command since it held `lines` lines: a checkpoint, which a
  // quiet moment brings between any two commands, is none.
  bool journaled_since(std::size_t lines) {
    std::lock_guard lock(journal_mutex);
    return std::any_of(journal.begin() + static_cast<std::ptrdiff_t>(lines), journal.end(),
                       [](const journal::Record& line) { return !journal::is_checkpoint(line); });
  }

  // A command the person sent, and each line the journal took since `lines_before`: a line is a
  // command that answered ok and changed a document.
  void count_reach(const std::string& command, std::size_t lines_before) {
    ++reach.sent[command];
    std::lock_guard lock(journal_mutex);
    for (std::size_t line = lines_before; line < journal.size(); ++line) ++reach.applied[journal[line].command];
  }

  // The command sent to the twin, with the session's kept states out of its rebuilds' reach.
  json ask_twin(const std::string& command, json args) {
    result(*twin, "test.set_rebuild_cache", {{"enabled", false}});
    json reply = ask(*twin, command, std::move(args));
    result(*twin, "test.set_rebuild_cache", {{"enabled", true}});
    return reply;
  }

  // The person's document as saving and opening it would rebuild it: a copy in a tab of the
  // checker's, looked at, then closed. `fresh`: with the session's kept states out of its reach, so
  // that every record runs; else `ran` says how many did.
  json rebuilt_copy(const std::string& model, bool fresh = false, std::uint64_t* ran = nullptr) {
    result(*checker, "core.switch_document", {{"document", model}});
    if (fresh) result(*checker, "test.set_rebuild_cache", {{"enabled", false}});
    const json copy = ask(*checker, "core.duplicate_document");
    if (fresh) result(*checker, "test.set_rebuild_cache", {{"enabled", true}});
    EXPECT_EQ(copy["ok"], true) << copy;
    // A copy leaves failed only steps the model holds failed.
    std::set<json> failed;
    const json history = result(*checker, "query.history");
    for (const json& step : history["steps"]) {
      if (step.value("failed", false)) failed.insert(step["step"]);
    }
    for (const json& step : copy["result"].value("failedSteps", json::array())) {
      EXPECT_TRUE(failed.contains(step["step"])) << copy;
    }
    if (ran) *ran = copy["result"].value("ran", std::uint64_t{0});
    json state = built_state(result(*checker, "query.test_document_state"), result(*checker, "query.features"));
    result(*checker, "doc.close", {{"document", copy["result"]["documentId"]}});
    checker_leaves();
    return state;
  }

  // The checker stays on no document it looked at: a connection on one keeps it open beside the
  // person's and the twin's new documents and opened files, which would then no longer replace
  // theirs alike. It comes back as a connection that has chosen none, once the core has seen it go.
  void checker_leaves() {
    const std::string gone = result(*checker, "query.connections")["self"];
    checker = std::make_unique<kelvo::test::WsClient>();
    std::string error;
    ASSERT_TRUE(checker->connect(server->discovery().port, server->discovery().token, &error)) << error;
    ASSERT_TRUE(kelvo::test::eventually([&] {
      const json clients = result(*checker, "query.connections")["clients"];
      return std::none_of(clients.begin(), clients.end(), [&](const json& c) { return c.value("clientId", "") == gone; });
    }));
  }

  // The model's lines the journal holds since `from`, replayed into the shadow session as a
  // recovery replays them: the line that made it, then those that ran in it, but for moves between
  // documents and closes of others, which run nothing in it.
  void replay_journal_since(std::size_t& from, const std::string& model) {
    std::vector<journal::Record> records;
    {
      std::lock_guard lock(journal_mutex);
      for (; from < journal.size(); ++from) {
        const journal::Record& line = journal[from];
        // A checkpoint, which a costly step brings however long it took, is the recovery's short
        // cut and runs nothing.
        if (line.place.document != model || journal::is_checkpoint(line)) continue;
        const CommandDef* command = registry.find(line.command);
        const bool opens = records.empty() && shadow->documents.front().document == std::nullopt;
        if (opens || (!line.place.tabs && command && is_replayable_command(*command))) records.push_back(line);
      }
    }
    const ReplayCounts counts = replay_journal(records, registry, *shadow);
    EXPECT_EQ(counts.failed, 0u) << counts.first_failure;
  }

  // The model as a recovery of the session's lines from `session_from` brings it back, into the
  // shadow session, and the journal read up to its end: the lines the model then gets are replayed
  // on it as on the document it entered as.
  void recover_model_into_shadow(std::size_t session_from, std::size_t& from, const std::string& model) {
    std::vector<journal::Record> lines;
    {
      std::lock_guard lock(journal_mutex);
      lines.assign(journal.begin() + static_cast<std::ptrdiff_t>(session_from), journal.end());
      from = journal.size();
    }
    SessionRecovery recovered = recover_documents(lines, registry, session);
    ASSERT_TRUE(recovered.lost.empty()) << recovered.lost.front().reason;
    const json tabs = result(*checker, "query.documents")["documents"];
    std::size_t tab = 0;
    while (tab < tabs.size() && tabs[tab]["documentId"] != model) ++tab;
    ASSERT_LT(tab, recovered.documents.size()) << tabs;
    shadow = std::move(recovered.documents[tab].scratch);
  }

  // (f) What the journal holds now is what a kill would leave: another session recovers it, and
  // every document open here must come back in its tab as it stands, history and all.
  void recover_as_after_a_crash() {
    const std::filesystem::path lost = next_session.settings().journal_folder / ("session-" + std::to_string(++crashes) + ".jsonl");
    std::filesystem::copy_file(writer->path(), lost);
    // With what the journal keeps beside it (the bytes of what a step read), as a crash leaves it.
    if (std::filesystem::exists(journal::kept_apart_folder(writer->path()))) {
      std::filesystem::copy(journal::kept_apart_folder(writer->path()), journal::kept_apart_folder(lost),
                            std::filesystem::copy_options::recursive);
    }
    const json recovered = result(*next, "doc.recover", {{"path", lost.string()}});
    EXPECT_FALSE(recovered.contains("stoppedAt")) << recovered;
    EXPECT_FALSE(recovered.contains("firstFailure")) << recovered;
    EXPECT_FALSE(recovered.contains("notRecovered")) << recovered;
    const json live = result(*checker, "query.documents")["documents"];
    const json back = result(*next, "query.documents")["documents"];
    ASSERT_EQ(back.size(), live.size()) << back << live;
    for (std::size_t i = 0; i < live.size(); ++i) {
      SCOPED_TRACE("tab " + std::to_string(i));
      EXPECT_EQ(back[i]["name"], live[i]["name"]);
      result(*checker, "core.switch_document", {{"document", live[i]["documentId"]}});
      result(*next, "core.switch_document", {{"document", back[i]["documentId"]}});
      json here = result(*checker, "query.test_document_state");
      json there = result(*next, "query.test_document_state");
      // A count of every change, and the length of a timeline a replay settles, neither of which
      // a replay need reach by the same road (the journal check above leaves them out too).
      for (const char* part : {"revision", "recipe"}) {
        here.erase(part);
        there.erase(part);
      }
      ASSERT_EQ(there, here);
      const json features = result(*next, "query.features");
      ASSERT_EQ(held_numbers(features), held_numbers(result(*checker, "query.features")));
      // Rolled forward, the recovered document builds every feature it held (unless one of them no
      // longer builds, which the refusal names).
      if (!held_numbers(features).empty()) {
        const json rolled = ask(*next, "feature.set_rollback", {{"to", "end"}});
        if (rolled["ok"] == true) {
          ASSERT_EQ(every_feature(result(*next, "query.features")), every_feature(features));
        } else {
          ASSERT_EQ(rolled["error"]["messageId"], "timeline.rollback.rebuild_failed") << rolled;
        }
      }
    }
    for (const json& tab : back) result(*next, "doc.close", {{"document", tab["documentId"]}});
    std::filesystem::remove(lost);
    journal::remove_kept_apart(lost);
    checker_leaves();
  }

  // Runs a session of at most `steps` steps, each the commands `next` makes of the document as it
  // stands (none when it offers nothing for them); a failure names the session and the commands
  // sent.
  void run_session(const std::string& name, std::uint64_t steps, const std::function<Step(View&)>& next) {
    std::ostringstream sent_log;
    SCOPED_TRACE(name);
    // The documents the last session opened beside the model and its twin go first, then those two:
    // a new document never takes the place of one that holds unsaved work.
    const json left = result(*person, "query.documents")["documents"];
    for (const json& tab : left) {
      if (tab["documentId"] != twin_document && tab["documentId"] != last_model) {
        result(*person, "doc.close", {{"document", tab["documentId"]}});
      }
    }
    if (!twin_document.empty()) ASSERT_EQ(ask_twin("doc.close", {{"document", twin_document}})["ok"], true);
    if (!last_model.empty()) result(*person, "doc.close", {{"document", last_model}});
    const json made = ask(*person, "doc.new", {{"name", "Model"}});
    ASSERT_EQ(made["ok"], true);
    std::string model = made["result"]["documentId"];
    last_model = model;
    shadow = make_scratch_session(session);
    // From the model's first line: a checkpoint of another document, which the core writes once a
    // costly step of it is done, may stand after that line by now.
    std::size_t journal_from = 0;
    {
      std::lock_guard lock(journal_mutex);
      journal_from = journal.size();
      for (std::size_t line = journal.size(); line-- > 0;) {
        if (journal[line].place.document == model) journal_from = line;
      }
    }
    const std::size_t session_from = journal_from;
    replay_journal_since(journal_from, model);
    // The twin keeps a tab of its own.
    const json twin_made = ask_twin("doc.new", {{"name", "Model"}, {"keepCurrent", true}});
    ASSERT_EQ(twin_made["ok"], true);
    twin_document = twin_made["result"]["documentId"];

    std::map<std::uint64_t, std::pair<std::string, std::string>> meanings;  // step number -> command, label
    std::map<json, json> shown;  // the applied steps' numbers -> the part they showed first
    std::uint64_t newest = 0;
    View view = look(model);
    for (std::uint64_t step = 0; step < steps; ++step) {
      const auto [made_by, commands, must_be_accepted] = next(view);
      ++reach.chosen[made_by + (commands.empty() ? " [empty]" : "")];
      const std::clock_t started_diag = std::clock();
      struct DiagTimer { Reach& r; std::string n; std::clock_t t; ~DiagTimer() { r.seconds[n] += double(std::clock() - t) / CLOCKS_PER_SEC; } } diag_timer{reach, made_by, started_diag};
      if (made_by == kCrash) {
        SCOPED_TRACE(::testing::Message() << "at step " << step << "; sent:\n" << sent_log.str());
        recover_as_after_a_crash();
        if (HasFailure()) return;
        continue;
      }
      if (commands.empty()) continue;
      const json& before = view.model;
      std::string failed_to_restore;
      std::string refusal_left;
      std::string lost_by_a_move;
      std::vector<json> entry_states;  // of an entry step, before each command
      Replies replies;
      for (const Sent& one : commands) {
        const json args = one.args_from ? one.args_from(replies) : one.args;
        if (made_by == kEnterAnotherWay) {
          entry_states.push_back(
              built_state(result(*person, "query.test_document_state"), result(*person, "query.features")));
        }
        if (one.by_beside) {
          if (!beside) {
            beside = std::make_unique<kelvo::test::WsClient>();
            std::string error;
            ASSERT_TRUE(beside->connect(server->discovery().port, server->discovery().token, &error)) << error;
          }
          const json reply = ask(*beside, one.command, args);
          EXPECT_EQ(reply["ok"], true) << one.command << " " << args << ": " << reply;
          sent_log << "  (beside) " << one.command << " " << args.dump() << "\n";
          replies.push_back(reply);
          continue;
        }
        // Every step starts on the model, as the one before it left it.
        const json before_command = replies.empty() ? before : result(*person, "query.test_document_state");
        const std::size_t lines_before = journal_lines();
        const std::vector<std::string> features_before =
            may_move_the_marker(one.command) ? every_feature(result(*person, "query.features")) : std::vector<std::string>{};
        const json reply = ask(*person, one.command, args);
        count_reach(one.command, lines_before);
        if (moved_the_marker(one.command, reply) && lost_by_a_move.empty()) {
          const std::vector<std::string> features_after = every_feature(result(*person, "query.features"));
          if (features_after != features_before) {
            lost_by_a_move = one.command + " " + args.dump() + " left " + json(features_after).dump() + " of " +
                             json(features_before).dump();
          }
        }
        if (reply["ok"] != true && reach.refusals[one.command].size() < 6) reach.refusals[one.command].push_back(args.dump().substr(0, 300) + " => " + reply.value("error", json::object()).value("message", reply.dump()).substr(0, 300));
        // A command given the group token of the step on top joins that step, which from then on
        // shows what the command added as well.
        if (reply["ok"] == true && args.is_object() && args.contains("group")) {
          shown.erase(applied_steps(result(*person, "query.test_document_state")));
        }
        sent_log << "  " << one.command << " " << args.dump() << (reply["ok"] == true ? "" : "  (refused)") << "\n";
        // Nothing of a refused command stays: not the document, its revision, its history or a line
        // of the journal.
        if (reply["ok"] != true && refusal_left.empty()) {
          if (journaled_since(lines_before)) {
            refusal_left = one.command + " " + args.dump() + " wrote to the journal";
          } else if (const json after = result(*person, "query.test_document_state"); after != before_command) {
            refusal_left = one.command + " " + args.dump() + " changed " + changed_parts(before_command, after);
          }
        }
        const std::string hint = reply.value("error", json::object()).value("hintId", "");
        if ((hint == "history.set_step.rebuild_failed.hint" || hint == "history.cross_edit.rebuild_failed.hint") &&
            failed_to_restore.empty()) {
          failed_to_restore = one.command + " " + args.dump() + ": " + reply["error"].dump();
        }
        // An accepted jump lands on the step it names, marker moves crossed on the way or not.
        if (one.command == "doc.set_step" && reply["ok"] == true && reply["result"]["step"] != args["step"] &&
            failed_to_restore.empty()) {
          failed_to_restore = one.command + " " + args.dump() + " landed on step " + reply["result"]["step"].dump();
        }
        if (must_be_accepted || !one.mirrored) {
          EXPECT_EQ(reply["ok"], true) << one.command << " " << args << ": " << reply["error"];
        }
        // (e) The twin answers the same without any kept state.
        if (one.mirrored && one.for_twin) {
          // Its reply names the twin's own file where the person's names the person's.
          std::string twin_reply = ask_twin(one.command, one.for_twin(args)).dump();
          const std::string own = dir.path().string() + "/twin/";
          for (std::size_t at = twin_reply.find(own); at != std::string::npos; at = twin_reply.find(own, at)) {
            twin_reply.replace(at, own.size(), dir.path().string() + "/");
          }
          expect_rebuild_counts(reply, json::parse(twin_reply));
          if (one.same_reply) {
            EXPECT_EQ(comparable(json::parse(twin_reply)), comparable(reply)) << one.command << " " << args;
          } else {
            EXPECT_EQ(json::parse(twin_reply)["ok"], reply["ok"]) << one.command << " " << args;
          }
        } else if (one.mirrored) {
          const json twin_reply = ask_twin(one.command, args);
          expect_rebuild_counts(reply, twin_reply);
          EXPECT_EQ(comparable(twin_reply), comparable(reply)) << one.command << " " << args;
        }
        replies.push_back(reply);
      }
      beside.reset();
      SCOPED_TRACE(::testing::Message() << "after step " << step << " (" << made_by << "); sent:\n"
                                        << sent_log.str());
      // A move through the history restores what the history holds: failing to rebuild it is the
      // core's fault, never the caller's.
      ASSERT_EQ(failed_to_restore, "");
      ASSERT_EQ(refusal_left, "");
      ASSERT_EQ(lost_by_a_move, "");
      const bool entered = made_by == kEnterAnotherWay || made_by == kOpenedInItsPlace;
      if (entered) {
        // The model and its twin are the documents their clients stand on now, with the histories
        // they entered with: step numbers shown before meant other steps.
        model = last_model = result(*person, "query.documents")["current"];
        twin_document = result(*twin, "query.documents")["current"];
        meanings.clear();
        shown.clear();
      }
      View now = look(model);
      // (h) Whichever way it entered, the model is what it was: every feature, built or held, each
      // body and its geometry.
      if (made_by == kEnterAnotherWay) {
        entry_states.push_back(built_state(now.model, now.features));
        std::size_t first = commands.size();
        std::size_t last = 0;
        for (std::size_t k = 0; k < commands.size(); ++k) {
          if (commands[k].by_beside || !enters_the_model(commands[k].command)) continue;
          first = std::min(first, k);
          last = k;
        }
        const bool all_accepted = std::all_of(replies.begin() + static_cast<std::ptrdiff_t>(first),
                                              replies.begin() + static_cast<std::ptrdiff_t>(last + 1),
                                              [](const json& r) { return r["ok"] == true; });
        if (first < commands.size() && all_accepted) ASSERT_EQ(entry_states[last + 1], entry_states[first]);
      }
      // (f) A move through the history and back, both accepted, leaves the part and the applied
      // steps as they were; and a step just undone or redone can always be moved over again.
      if (made_by == kThereAndBack && replies.size() == 2 && replies[0]["ok"] == true) {
        ASSERT_NE(replies[1].value("error", json::object()).value("code", ""), "NOTHING_TO_REDO") << replies[1];
        ASSERT_NE(replies[1].value("error", json::object()).value("code", ""), "NOTHING_TO_UNDO") << replies[1];
        if (replies[1]["ok"] == true) {
          for (const char* part : {"digest", "features", "bodies", "undoPosition"}) {
            ASSERT_EQ(now.model[part], before[part]) << part;
          }
          const std::size_t applied = before["undoPosition"];
          const json& steps_now = now.model["steps"];
          const json& steps_before = before["steps"];
          ASSERT_GE(steps_now.size(), applied);
          ASSERT_EQ(json(std::vector<json>(steps_now.begin(), steps_now.begin() + static_cast<std::ptrdiff_t>(applied))),
                    json(std::vector<json>(steps_before.begin(), steps_before.begin() + static_cast<std::ptrdiff_t>(applied))));
        }
      }
      if (made_by == kBuiltAtTheMarker && commands.size() == 6 && commands[4].command == "doc.redo" &&
          replies.size() == 6 && replies[1]["ok"] == true && replies[2]["ok"] == true && replies[3]["ok"] == true) {
        ASSERT_EQ(replies[4]["ok"], true) << replies[4];
        ASSERT_EQ(replies[5]["ok"], true) << replies[5];
      }
      // (b) A step number keeps the command and label it was first shown with; the history lists
      // its steps in the order they were made, which is the order of their numbers.
      std::uint64_t listed = 0;
      for (const json& entry : now.model["steps"]) {
        const std::uint64_t number = entry["step"];
        ASSERT_GT(number, listed) << "steps out of order: " << now.model["steps"];
        listed = number;
        const auto meaning = std::make_pair(entry["command"].get<std::string>(), entry["label"].get<std::string>());
        const auto [known, fresh] = meanings.emplace(number, meaning);
        ASSERT_EQ(known->second, meaning) << "step " << number << " changed meaning: " << now.model["steps"];
      }
      // (c) A step newer than every one before discarded the redo tail (unless the step moved
      // through the history after making it).
      std::uint64_t top = newest;
      for (const json& entry : now.model["steps"]) top = std::max<std::uint64_t>(top, entry["step"]);
      // An entered history may hold a redo tail its recipe's moves left.
      if (top > newest && made_by != kBuiltAtTheMarker && !entered) {
        const json& steps_now = now.model["steps"];
        ASSERT_EQ(now.model["undoPosition"], steps_now.size()) << "a redo tail outlived a new step: " << steps_now;
        ASSERT_EQ(ask(*person, "doc.redo")["error"]["code"], "NOTHING_TO_REDO");
      }
      newest = top;
      // (g) The same steps applied show the part they showed when they first stood applied, however
      // the history was crossed to get back there: over reorders, edits and marker moves alike.
      const json applied = applied_steps(now.model);
      // How a body is shown is no step of its own (hiding, showing and fading leave the steps as
      // they were), so it is left out of what the steps show.
      json bodies = now.model["bodies"];
      for (json& body : bodies) body.erase("shown");
      const json part = {now.model["digest"], now.model["features"], bodies};
      if (const auto [first, fresh] = shown.emplace(applied, part); !fresh) {
        ASSERT_EQ(first->second, part) << "steps " << applied << " show another part than they first showed";
      }
      // (a) The document is what its own recipe rebuilds. Where it stands as the kept state of its
      // recipe, each change's live state kept as its record's, a copy runs none of its records and
      // is what a replay of all of them makes.
      const json live = built_state(now.model, now.features);
      const bool stands_kept = result(*person, "query.test_stands_kept")["standsKept"];
      std::uint64_t ran = 0;
      ASSERT_EQ(rebuilt_copy(model, false, &ran), live);
      ++reach.checked;
      if (stands_kept) {
        ++reach.stood_kept;
        EXPECT_EQ(ran, 0u) << "a copy of the model that stands kept ran records again";
        ASSERT_EQ(rebuilt_copy(model, true), live) << "the live states kept differ from a replay's";
      }
      // (d) The journal replayed as a recovery replays it gives the same document and history; an
      // entered model's from the recovery of this session's lines on.
      if (entered) recover_model_into_shadow(session_from, journal_from, model);
      if (HasFatalFailure()) return;
      replay_journal_since(journal_from, model);
      const DocumentSlot& recovered = shadow->documents.front();
      ASSERT_TRUE(recovered.document.has_value());
      const json recovered_model = document_state(recovered);
      for (const char* part : {"digest", "features", "bodies", "steps", "undoPosition"}) {
        ASSERT_EQ(recovered_model[part], now.model[part]) << part;
      }
      ASSERT_EQ(held_numbers(recovered), held_numbers(now.features));
      // (e) The twin, rebuilt the long way, is the same document with the same history.
      ASSERT_EQ(result(*twin, "query.test_document_state"), now.model);
      ASSERT_EQ(comparable(result(*twin, "query.features")), comparable(now.features));
      if (HasFailure()) return;
      view.features = std::move(now.features);
      view.parameters = std::move(now.parameters);
      view.model = std::move(now.model);
      view.bends = std::move(now.bends);
      view.other_documents = std::move(now.other_documents);
      view.model_document = now.model_document;
      view.twin_document = now.twin_document;
    }
  }

  Registry registry;
  Session session;
  ServerOptions options;
  kelvo::test::TempDir dir;
  std::unique_ptr<Server> server;
  std::atomic<bool> polling{false};
  std::thread poller;
  std::unique_ptr<kelvo::test::WsClient> person;
  std::unique_ptr<kelvo::test::WsClient> checker;
  std::unique_ptr<kelvo::test::WsClient> twin;
  std::string last_model;
  std::uint64_t requests = 0;
  std::string twin_document;
  std::mutex journal_mutex;
  std::vector<journal::Record> journal;
  std::unique_ptr<journal::Writer> writer;
  std::unique_ptr<Session> shadow;
  Session next_session;
  ServerOptions next_options;
  std::unique_ptr<Server> next_server;
  std::thread next_poller;
  std::unique_ptr<kelvo::test::WsClient> next;
  // The second connection an entry step may stand beside; it leaves with the step.
  std::unique_ptr<kelvo::test::WsClient> beside;
  std::uint64_t crashes = 0;
  Reach reach;
};

// The sessions are dealt round a few shards, each its own test, so that no one test runs long
// enough to meet the per-test limit and the shards run side by side where there are cores.
constexpr std::uint64_t kShards = 16;

class HistoryModelShard : public HistoryModel, public ::testing::WithParamInterface<std::uint64_t> {
protected:
  // Half the shards keep a checkpoint of a document every few of its lines, so that the recoveries
  // of their crashes start from checkpoints; the other half keep them as seldom as a core does, so
  // that theirs replay each document from its first line.
  HistoryModelShard() {
    if (GetParam() % 2 == 1) options.checkpoint_lines = 2;
  }
};

TEST_P(HistoryModelShard, RandomSessionsKeepTheDocumentItsRecipeItsHistoryAndItsJournalAgreeing) {
  const std::uint64_t sequences = setting("KELVO_HISTORY_SEQUENCES", 300);
  const std::uint64_t steps = setting("KELVO_HISTORY_STEPS", 25);
  const std::uint64_t seed = setting("KELVO_HISTORY_SEED", 20260711);
  for (std::uint64_t sequence = GetParam(); sequence < sequences && !HasFatalFailure() && !HasFailure();
       sequence += kShards) {
    Rng rng(seed + sequence);
    run_session("KELVO_HISTORY_SEED=" + std::to_string(seed + sequence) + " KELVO_HISTORY_SEQUENCES=1", steps,
                [&rng](View& view) {
                  const Generator& generator = choose(rng);
                  return Step{generator.name, generator.make(view, rng)};
                });
  }
  std::filesystem::create_directories(reach_folder());
  const json counts = {{"sequences", sequences}, {"steps", steps}, {"seed", seed}, {"failed", HasFailure()},
                       {"sent", reach.sent}, {"applied", reach.applied}, {"refusals", reach.refusals}, {"chosen", reach.chosen}, {"seconds", reach.seconds},
                       {"checked", reach.checked}, {"stoodKept", reach.stood_kept}};
  test::write_text(reach_folder() / ("shard-" + std::to_string(GetParam()) + ".json"), counts.dump());
}

INSTANTIATE_TEST_SUITE_P(Shards, HistoryModelShard, ::testing::Range<std::uint64_t>(0, kShards));

TEST(HistoryModelReachStart, ForgetsTheCountsOfEarlierRuns) {
  std::error_code ignored;
  std::filesystem::remove_all(reach_folder(), ignored);
  EXPECT_FALSE(std::filesystem::exists(reach_folder()));
}

// Sessions the random ones once found at fault, sent as they were, one command a step.
TEST_F(HistoryModel, SessionsOnceFoundAtFaultKeepEverythingAgreeing) {
  const Sent undo{"doc.undo", json::object()};
  const auto set_p1 = [](const char* value) { return Sent{"param.set", {{"name", "p1"}, {"expression", value}}}; };
  const auto then = [](std::vector<Sent> first, const std::vector<Sent>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
  };
  // Box1, as wide as p1, made at p1 = 1, then built at p1 = 5 and 3. A recipe opens first against
  // no parameter table, which builds Box1 at p1 = 1 again: a step made on it at p1 = 3 may be
  // refused there, and each undo after it must still take back the step it took back.
  const std::vector<Sent> box_at_3 = {{"param.create", {{"name", "p1"}, {"expression", "1"}}},
                                      {"body.box",
                                       {{"width", 3.0},
                                        {"depth", 2.0},
                                        {"height", 1.0},
                                        {"origin", {{"x", 30.0}, {"y", 0}, {"z", 0}}},
                                        {"expressions", {{"width", "p1"}, {"height", "p1 / 2 + 1"}}}}},
                                      set_p1("5"),
                                      set_p1("3")};
  const std::vector<Sent> hole_in_box_at_3 =
      then(box_at_3, {{"sketch.new", {{"plane", "XY"}}},
                      {"sketch.draw",
                       {{"sketchId", "sk:1"}, {"curves", {{{"type", "point"}, {"start", {{"x", 32.0}, {"y", 1.0}}}}}}}},
                      {"feature.hole", {{"points", {"cu:1.0"}}, {"diameter", 0.5}, {"depth", 10.0}}}});
  const Sent edit_box = {"feature.edit",
                         {{"feature", "ft:1"},
                          {"arguments",
                           {{"width", 3.0},
                            {"depth", 3.0},
                            {"height", 2.5},
                            {"origin", {{"x", 30.0}, {"y", 0}, {"z", 0}}},
                            {"expressions", {{"width", "p1"}, {"height", "p1 / 2 + 1"}}}}}}};
  const Sent round{"feature.fillet", {{"edges", {{{"edge", "eg:1.2"}, {"radius", 1.0}}}}}};
  const Sent other_box{"body.box",
                       {{"width", 2.0}, {"depth", 3.0}, {"height", 1.0}, {"origin", {{"x", 36.0}, {"y", 0}, {"z", 0}}}}};
  // A bar as narrow as two chamfers, chamfered at one edge: a second chamfer that meets the first
  // once moved a vertex of the body it was given, which the undo image and the rebuild cache share.
  const std::vector<Sent> chamfered_bar = {
      {"body.box", {{"width", 1.0}, {"depth", 4.0}, {"height", 1.0}, {"origin", {{"x", 24.0}, {"y", 0}, {"z", 0}}}}},
      {"feature.chamfer", {{"edges", {{{"edge", "eg:1.9"}, {"distance", 0.5}}}}}},
      {"feature.chamfer", {{"edges", {{{"edge", "eg:1.6"}, {"distance", 0.5}}}}}}};
  // A press deep enough to sweep a body away whole is refused, which once left the body's edges
  // with the curves of the prism that found it so.
  const Sent washer{"assembly.insert_standard_part", {{"part", "washer"}, {"size", "M3"}, {"standard", "iso_metric"}}};
  const auto press = [](const char* face, double distance) {
    return Sent{"feature.press_pull", {{"faces", {face}}, {"side", "back"}, {"distance", distance}}};
  };
  struct Fixed {
    std::string name;
    std::vector<Sent> sent;
    bool all_accepted = false;
  };
  // A call asking for what already stands, on what the step before it made; that step undone and
  // discarded by a new box, a move across the marker rebuilds the recipe, which the call must not
  // have joined.
  const auto unchanged_on_discarded = [&](std::vector<Sent> made, const Sent& unchanged) {
    made.insert(made.end(), {unchanged, undo, other_box, {"feature.set_rollback", {{"to", "start"}}}, undo});
    return made;
  };
  const Sent small_box{"body.box", {{"width", 1.0}, {"depth", 1.0}, {"height", 1.0}}};
  const auto placed = [](const char* body) { return Sent{"assembly.test_placement", {{"bodies", {body}}}}; };
  // A file an older build saved: a rounded box, a mesh brought in whose bytes this build cannot read
  // (a step that made no feature and no longer builds), and a cylinder; the twin opens a copy of
  // its own. Each rebuild and move through the history must leave the import failed where it
  // stands, and refuse nothing for it.
  const std::string failed_import_file = (dir.path() / "failed-import.kelvo").string();
  {
    const json file = {
        {"kelvo", 1},
        {"generator", "kelvo-core test"},
        {"savedAt", "2026-01-01T00:00:00.000Z"},
        {"operations",
         {{{"command", "doc.new"}, {"args", {{"name", "Part"}, {"units", "mm"}}}},
          {{"command", "body.box"},
           {"args", {{"width", 4.0}, {"depth", 4.0}, {"height", 2.0}}},
           {"feature", 1},
           {"replayNumber", 1}},
          {{"command", "feature.fillet"},
           {"args", {{"edges", {{{"edge", "eg:1.4"}, {"radius", 0.5}}}}}},
           {"feature", 2},
           {"replayNumber", 2}},
          {{"command", "import.stl"},
           {"args", {{"content", base64_encode("no file of any kind")}}},
           {"replayNumber", 3}},
          {{"command", "body.cylinder"},
           {"args", {{"radius", 1.0}, {"height", 3.0}, {"origin", {{"x", 8.0}, {"y", 0}, {"z", 0}}}}},
           {"feature", 3},
           {"replayNumber", 4}}}}};
    std::filesystem::create_directories(dir.path() / "twin");
    test::write_text(failed_import_file, file.dump());
    test::write_text((dir.path() / "twin" / "failed-import.kelvo").string(), file.dump());
  }
  const auto at_twin = [folder = dir.path().string()](const json& args) {
    json twin = args;
    twin["path"] = folder + "/twin" + args["path"].get<std::string>().substr(folder.size());
    return twin;
  };
  const Sent open_failed_import{"doc.open", {{"path", failed_import_file}}, nullptr, true, at_twin};
  const Sent undo_from_file{"doc.undo", {{"confirm", true}}};
  const Sent redo{"doc.redo", json::object()};
  const std::vector<Fixed> sessions = {
      {"a file whose mesh import no longer builds opened, its box edited, its cylinder moved, all undone and "
       "redone, saved and opened again and edited",
       {open_failed_import,
        {"feature.edit", {{"feature", "ft:1"}, {"arguments", {{"width", 6.0}, {"depth", 4.0}, {"height", 2.0}}}}},
        {"feature.reorder", {{"feature", "ft:3"}, {"after", "ft:1"}}}, undo, undo, undo_from_file, undo_from_file,
        redo, redo, redo, redo, {"doc.set_step", {{"step", 2}, {"confirm", true}}}, {"doc.set_step", {{"step", 6}}},
        {"doc.save", {{"path", failed_import_file}}, nullptr, true, at_twin}, open_failed_import,
        {"feature.edit", {{"feature", "ft:1"}, {"arguments", {{"width", 5.0}, {"depth", 4.0}, {"height", 2.0}}}}}},
       true},
      {"a box filed nowhere, then discarded", unchanged_on_discarded({small_box, chamfered_bar[0]},
                                                                      {"doc.move_to_folder", {{"entities", {"bd:2"}}, {"folder", nullptr}}}),
       true},
      {"a box's feature grouped nowhere, then discarded",
       unchanged_on_discarded({small_box, chamfered_bar[0]},
                              {"doc.move_to_timeline_group", {{"features", {"ft:2"}}, {"timelineGroup", nullptr}}}),
       true},
      {"two boxes reported as interfering, as they were, then the second discarded",
       unchanged_on_discarded({small_box, chamfered_bar[0]},
                              {"assembly.set_interference_ignored", {{"bodies", {"bd:1", "bd:2"}}, {"ignored", false}}}),
       true},
      {"a placement freed, as it was, then discarded",
       unchanged_on_discarded({small_box, placed("bd:1")},
                              {"assembly.set_grounded", {{"occurrences", {"oc:1"}}, {"grounded", false}}}),
       true},
      {"a joint driven to where it stands, then discarded",
       unchanged_on_discarded(
           {{"body.box", {{"width", 2}, {"depth", 2}, {"height", 2}}},
            {"body.box", {{"width", 2}, {"depth", 2}, {"height", 2}, {"origin", {{"x", 3.0}, {"y", 0}, {"z", 0}}}}},
            placed("bd:1"), placed("bd:2"),
            {"assembly.create_joint",
             {{"child", "oc:2"}, {"childOrigin", "fc:2.4"}, {"parent", "oc:1"}, {"parentOrigin", "fc:1.5"}, {"type", "revolute"}}}},
           {"assembly.set_joint_value", {{"joint", "jt:1"}, {"value", 0}}}),
       true},
      {"a placement shown as the component it shows, then discarded",
       unchanged_on_discarded({small_box, {"assembly.create_component", {{"bodies", {"bd:1"}}}},
                               {"assembly.place_component", {{"component", "cp:1"}}}},
                              {"assembly.replace_component", {{"occurrence", "oc:2"}, {"component", "cp:1"}}}),
       true},
      // Rebuilt with the joint's child gone, the joint's driven value is refused: it made no feature
      // when it ran, so none may stand in its place and take the number the box after it holds.
      {"a driven joint held past the marker, its child's body deleted",
       {{"body.box", {{"width", 2}, {"depth", 2}, {"height", 2}}},
        {"body.box", {{"width", 2}, {"depth", 2}, {"height", 2}, {"origin", {{"x", 3.0}, {"y", 0}, {"z", 0}}}}},
        placed("bd:1"), placed("bd:2"),
        {"assembly.create_joint",
         {{"child", "oc:2"}, {"childOrigin", "fc:2.4"}, {"parent", "oc:1"}, {"parentOrigin", "fc:1.5"}, {"type", "revolute"},
          {"limits", {{"minimum", -45}, {"maximum", 45}}}}},
        {"assembly.set_joint_value", {{"joint", "jt:1"}, {"value", 45.0}}},
        {"body.box", {{"width", 4}, {"depth", 4}, {"height", 2}, {"origin", {{"x", -2}, {"y", -2}, {"z", 9.0}}}}},
        {"feature.set_rollback", {{"to", "ft:2"}}},
        {"doc.delete", {{"entities", {"bd:2"}}}}}},
      // The second washer joins the first one's step: undone and redone, that step shows both.
      {"two washers inserted under one group, undone and redone",
       {{"assembly.insert_standard_part", {{"part", "washer"}, {"size", "M3"}, {"standard", "iso_metric"}, {"group", "g"}}},
        {"assembly.insert_standard_part", {{"part", "washer"}, {"size", "M4"}, {"standard", "iso_metric"}, {"group", "g"}}},
        undo, {"doc.redo", json::object()}},
       true},
      {"a washer pressed through from its top", {washer, press("fc:1.1", 2.0)}},
      {"a washer pressed by its own thickness beside a screw",
       {washer,
        {"assembly.insert_standard_part",
         {{"part", "socketHeadCapScrew"}, {"size", "M3"}, {"length", 8}, {"standard", "iso_metric"}}},
        press("fc:1.1", 0.5)}},
      {"a thin cylinder pressed through from its end",
       {{"body.cylinder", {{"radius", 3.0}, {"height", 1.0}, {"origin", {{"x", 12.0}, {"y", 0}, {"z", 0}}}}},
        press("fc:1.0", 2.0)}},
      {"a chamfer on a chamfered bar undone, the rollback moved before the first and undone",
       then(chamfered_bar, {undo, {"feature.set_rollback", {{"to", "ft:1"}}}, undo})},
      {"a shell the library faults on, opened in a shelled bar",
       {{"body.box", {{"width", 1.0}, {"depth", 2.0}, {"height", 4.0}, {"origin", {{"x", 6.0}, {"y", 0}, {"z", 0}}}}},
        {"feature.shell", {{"faces", {"fc:1.2"}}, {"side", "outward"}, {"thickness", 0.5}}},
        {"feature.shell", {{"faces", {"fc:1.7"}}, {"side", "inward"}, {"thickness", 0.375}}}}},
      {"a round too large for Box1 at p1 = 1 and p1 = 3 undone", then(box_at_3, {round, undo, undo})},
      {"the same with a step made and undone between", then(box_at_3, {round, undo, other_box, undo, undo})},
      {"a hole that meets Box1 at p1 = 3, its sketch and p1 = 3 undone",
       then(hole_in_box_at_3, {undo, undo, undo, undo})},
      // At p1 = 1 the undone hole would meet nothing: each change rebuilds without it, its step and
      // record gone for good, and the undos after it cross the changes' own steps.
      {"Box1 changed under an undone hole that would meet nothing",
       then(hole_in_box_at_3, {undo, set_p1("1"), undo, undo, {"doc.redo", json::object()}, edit_box,
                               {"feature.suppress", {{"feature", "ft:1"}, {"suppressed", true}}}, undo, undo})},
      // Rebuilt at the narrow bar, the round the new box discarded would not fit: the undo across
      // the edit must build neither it nor the undo that took it back.
      {"a round on a widened bar undone, discarded by a new box, then the widening undone and redone",
       {chamfered_bar[0],
        {"feature.edit",
         {{"feature", "ft:1"},
          {"arguments",
           {{"width", 4.0}, {"depth", 4.0}, {"height", 4.0}, {"origin", {{"x", 24.0}, {"y", 0}, {"z", 0}}}}}}},
        {"feature.fillet", {{"edges", {{{"edge", "eg:1.2"}, {"radius", 1.5}}}}}},
        undo,
        other_box,
        undo,
        undo,
        {"doc.redo", json::object()},
        {"doc.redo", json::object()}},
       true},
      // The plane of Sketch1 holds Cylinder1's seam. Rolled back to Cylinder1, the document takes
      // the state it kept of it, which must be Cylinder1 as built, not as the section left it.
      {"Cylinder1 sectioned through its seam after Box2, then rolled back to",
       {{"sketch.new", {{"plane", "XZ"}}},
        {"body.cylinder", {{"radius", 1.0}, {"height", 4.0}, {"origin", {{"x", 36.0}, {"y", 0}, {"z", 0}}}}},
        {"body.box",
         {{"width", 3.0}, {"depth", 3.0}, {"height", 1.0}, {"origin", {{"x", 12.0}, {"y", 0}, {"z", 0}}}}},
        {"sketch.section", {{"sketchId", "sk:1"}, {"bodies", {"bd:1"}}}},
        {"feature.set_rollback", {{"to", "ft:1"}}}}},
      // Dowels in two meshes, and in two boxes cut again when the lower box widens under them.
      {"two meshes dowelled, the step undone and redone",
       {{"body.test_mesh", block_mesh(40, 0, 20, 10)},
        {"body.test_mesh", block_mesh(40, 10, 20, 10)},
        {"feature.dowel", {{"bodyIds", {"bd:1", "bd:2"}}, {"count", 3}}},
        undo,
        {"doc.redo", json::object()}},
       true},
      // A snap-fit with its window cut through a plate, rebuilt when the box under it grows; and two
      // stacked boxes hinged, the second retired, rebuilt when the lower one deepens.
      {"a snap-fit caught in a plate, the box under it lengthened, both undone and redone",
       {{"body.box", {{"width", 40.0}, {"depth", 20.0}, {"height", 10.0}}},
        {"body.box", {{"width", 20.0}, {"depth", 3.8}, {"height", 10.0}, {"origin", {{"x", 10.0}, {"y", 11.2}, {"z", 25.0}}}}},
        {"feature.snap_fit", {{"faceId", "fc:1.5"}, {"length", 20}, {"thickness", 2}, {"width", 6}, {"hook", 1},
                              {"direction", {{"x", 0}, {"y", 1}, {"z", 0}}}, {"catchBodyId", "bd:2"}}},
        {"feature.edit", {{"feature", "ft:1"}, {"arguments", {{"width", 44.0}, {"depth", 20.0}, {"height", 10.0}}}}},
        undo,
        undo,
        {"doc.redo", json::object()},
        {"doc.redo", json::object()}},
       true},
      {"two stacked boxes hinged, the lower one deepened under the web, both undone and redone",
       {{"body.box", {{"width", 20.0}, {"depth", 40.0}, {"height", 10.0}}},
        {"body.box", {{"width", 20.0}, {"depth", 40.0}, {"height", 10.0}, {"origin", {{"x", 0}, {"y", 0}, {"z", 10.0}}}}},
        {"feature.living_hinge", {{"bodyIds", {"bd:1", "bd:2"}}, {"edgeId", "eg:1.8"}}},
        {"feature.edit", {{"feature", "ft:1"}, {"arguments", {{"width", 20.0}, {"depth", 50.0}, {"height", 10.0}}}}},
        undo,
        undo,
        {"doc.redo", json::object()},
        {"doc.redo", json::object()}},
       true},
      {"two stacked boxes dowelled, the lower one widened under the dowels, both undone and redone",
       {{"body.box", {{"width", 20.0}, {"depth", 40.0}, {"height", 10.0}}},
        {"body.box", {{"width", 20.0}, {"depth", 40.0}, {"height", 10.0}, {"origin", {{"x", 0}, {"y", 0}, {"z", 10.0}}}}},
        {"feature.dowel", {{"bodyIds", {"bd:1", "bd:2"}}}},
        {"feature.edit", {{"feature", "ft:1"}, {"arguments", {{"width", 30.0}, {"depth", 40.0}, {"height", 10.0}}}}},
        undo,
        undo,
        {"doc.redo", json::object()},
        {"doc.redo", json::object()}},
       true},
      // A dovetail and a finger joint rebuilt when the body under them grows, undone and redone.
      {"two stacked boxes dovetailed, the lower one widened under the tail, both undone and redone",
       {{"body.box", {{"width", 20.0}, {"depth", 40.0}, {"height", 10.0}}},
        {"body.box", {{"width", 20.0}, {"depth", 40.0}, {"height", 10.0}, {"origin", {{"x", 0}, {"y", 0}, {"z", 10.0}}}}},
        {"feature.dovetail", {{"bodyIds", {"bd:1", "bd:2"}}, {"direction", {{"x", 0}, {"y", 1}, {"z", 0}}}}},
        {"feature.edit", {{"feature", "ft:1"}, {"arguments", {{"width", 30.0}, {"depth", 40.0}, {"height", 10.0}}}}},
        undo,
        undo,
        {"doc.redo", json::object()},
        {"doc.redo", json::object()}},
       true},
      {"two plates finger-jointed, the flat one made wider, both undone and redone",
       {{"body.box", {{"width", 100.0}, {"depth", 40.0}, {"height", 5.0}}},
        {"body.box", {{"width", 100.0}, {"depth", 5.0}, {"height", 45.0}, {"origin", {{"x", 0}, {"y", 0}, {"z", 5.0}}}}},
        {"feature.finger_joint", {{"bodyIds", {"bd:2", "bd:1"}}}},
        {"feature.edit", {{"feature", "ft:1"}, {"arguments", {{"width", 100.0}, {"depth", 50.0}, {"height", 5.0}}}}},
        undo,
        undo,
        {"doc.redo", json::object()},
        {"doc.redo", json::object()}},
       true},
      // Drained again while its first drain hole was suppressed: undone back past the suppression,
      // the second hole cannot be built against the first and leaves the redo tail.
      {"a drain hole suppressed, the box drained again, both undone and the suppression redone",
       {{"body.box", {{"width", 12.0}, {"depth", 12.0}, {"height", 12.0}, {"name", "Drain"}}},
        {"feature.hollow", {{"body", "bd:1"}, {"thickness", 1.0}}},
        {"feature.drain_hole", {{"body", "bd:1"}, {"points", {{{"x", 6.0}, {"y", 6.0}, {"z", 0}}}}}},
        {"feature.suppress", {{"feature", "ft:3"}, {"suppressed", true}}},
        {"feature.drain_hole",
         {{"body", "bd:1"}, {"points", {{{"x", 6.0}, {"y", 6.0}, {"z", 0}}, {{"x", 9.0}, {"y", 3.0}, {"z", 0}}}}}},
        undo,
        undo,
        {"doc.redo", json::object()},
        {"doc.set_step", {{"step", 2}}}},
       true},
      // A box made while rolled back to before Box2 stands above the marker move: undone past
      // it, it stays in the redo tail, and jumps cross the marker move both ways.
      {"a box made while rolled back, undone past the marker move, redone and jumped across it",
       {chamfered_bar[0], other_box, {"feature.set_rollback", {{"to", "ft:1"}}},
        {"body.box", {{"width", 1.0}, {"depth", 1.0}, {"height", 1.0}}}, undo, undo, {"doc.redo", json::object()},
        {"doc.redo", json::object()}, {"doc.set_step", {{"step", 1}}}, {"doc.set_step", {{"step", 4}}},
        {"doc.set_step", {{"step", 0}}}, {"doc.set_step", {{"step", 3}}}, {"doc.set_step", {{"step", 4}}}},
       true},
      // Rolled back to the bar and forward again, Box2 rounded: undone past the roll forward, the
      // round cannot stand with Box2 held and leaves the redo tail; the jumps cross both moves.
      {"a round on a box rolled forward undone past the marker move, then jumped across both moves",
       {chamfered_bar[0], other_box, {"feature.set_rollback", {{"to", "ft:1"}}}, {"feature.set_rollback", {{"to", "end"}}},
        {"feature.fillet", {{"edges", {{{"edge", "eg:2.2"}, {"radius", 0.25}}}}}}, undo, undo,
        {"doc.redo", json::object()}, {"doc.set_step", {{"step", 2}}}, {"doc.set_step", {{"step", 4}}}},
       true},
      {"a meshed box hollowed inward, undone and redone, then hollowed outward around that",
       {{"body.box", {{"width", 4.0}, {"depth", 4.0}, {"height", 4.0}, {"origin", {{"x", 40.0}, {"y", 0}, {"z", 0}}}}},
        {"body.to_mesh", {{"body", "bd:1"}, {"tolerance", 0.5}}},
        {"feature.hollow", {{"body", "bd:2"}, {"thickness", 1.0}, {"edgeLength", 0.5}}},
        undo,
        {"doc.redo", json::object()},
        {"feature.hollow", {{"body", "bd:2"}, {"thickness", 0.5}, {"side", "outward"}, {"edgeLength", 0.25}}}},
       true},
      // Suppressing the draft renumbers the faces after it: the unbend's record must go on naming
      // its bend face by the id its arguments hold, not by the new one, or the saved recipe
      // unbends another face.
      {"a flange drafted, flanged on an edge and unbent, then the draft suppressed",
       {{"sketch.new", {{"plane", "XY"}}},
        {"sketch.draw",
         {{"sketchId", "sk:1"},
          {"curves", {{{"type", "rectangle"}, {"start", {{"x", 30.0}, {"y", 40.0}}}, {"end", {{"x", 50.0}, {"y", 50.0}}}}}}}},
        {"feature.contour_flange",
         {{"spine", {"cu:1.3"}},
          {"length", 4.0},
          {"rule", {{"thickness", 0.5}, {"bendRadius", 1}, {"kFactor", 0.42}, {"relief", {{"type", "rectangular"}, {"width", 1}, {"depth", 2}}}}}}},
        {"feature.draft", {{"faces", {{{"face", "fc:1.5"}, {"angle", -7.5}}}}, {"neutralPlane", {{"plane", "XY"}}}}},
        {"feature.edge_flange", {{"edges", {"eg:1.7"}}, {"height", 3.0}}},
        {"feature.unbend", {{"bend", "fc:1.9"}, {"face", "fc:1.4"}}},
        {"feature.suppress", {{"feature", "ft:2"}, {"suppressed", true}}},
        undo,
        {"doc.redo", json::object()}},
       true},
      // Each move over an edit puts back the state the one before it left, through a chain of
      // them; a box made between ends the chain, and the undo after it rebuilds.
      {"a box edited twice, both edits undone and redone twice over, then a box made between",
       {other_box,
        {"feature.edit",
         {{"feature", "ft:1"}, {"arguments", {{"width", 4.0}, {"depth", 3.0}, {"height", 1.0}, {"origin", {{"x", 36.0}, {"y", 0}, {"z", 0}}}}}}},
        {"feature.edit",
         {{"feature", "ft:1"}, {"arguments", {{"width", 4.0}, {"depth", 3.0}, {"height", 2.0}, {"origin", {{"x", 36.0}, {"y", 0}, {"z", 0}}}}}}},
        undo, undo, {"doc.redo", json::object()}, {"doc.redo", json::object()}, undo, undo,
        {"doc.redo", json::object()}, chamfered_bar[0], undo, undo, {"doc.redo", json::object()}},
       true},
      // Redone one by one, the boxes would come back by their numbers; the reorder crossed on the
      // way puts the second first again, as it stands in the recipe.
      {"two boxes, the second moved first, a jump to the start and back",
       {chamfered_bar[0], other_box, {"feature.reorder", {{"feature", "ft:2"}}}, {"doc.set_step", {{"step", 0}}},
        {"doc.set_step", {{"step", 3}}}},
       true},
      // Each jump and undo across the reorder lands on the order its steps name, and the recipe's
      // earlier jumps keep naming the steps they landed on when a later crossing moves a record.
      {"two boxes, the second moved first, jumps and undos across the move from every side",
       {chamfered_bar[0], other_box, {"feature.reorder", {{"feature", "ft:2"}}}, {"doc.set_step", {{"step", 1}}},
        {"doc.set_step", {{"step", 3}}}, {"doc.set_step", {{"step", 2}}}, {"doc.set_step", {{"step", 3}}},
        {"doc.set_step", {{"step", 2}}}, {"doc.redo", json::object()}, {"doc.set_step", {{"step", 0}}},
        {"doc.set_step", {{"step", 3}}}, undo, {"doc.redo", json::object()}, undo, undo,
        {"doc.set_step", {{"step", 3}}}, {"doc.set_step", {{"step", 1}}}, {"doc.redo", json::object()},
        {"doc.redo", json::object()}},
       true},
      // Made again, the move puts the box behind the other and the records that stayed with it then,
      // not behind the parameter made since.
      {"the first box moved behind the second, a parameter made after, all undone and redone and jumped across",
       {chamfered_bar[0], other_box, {"feature.reorder", {{"feature", "ft:1"}, {"after", "ft:2"}}},
        {"param.create", {{"name", "p1"}, {"expression", "2"}}}, undo, undo, {"doc.redo", json::object()},
        {"doc.redo", json::object()}, {"doc.set_step", {{"step", 0}}}, {"doc.set_step", {{"step", 4}}}},
       true},
      {"three boxes, the last moved between the others and the first moved last, jumped through both moves",
       {chamfered_bar[0], other_box, {"body.box", {{"width", 1.0}, {"depth", 1.0}, {"height", 1.0}}},
        {"feature.reorder", {{"feature", "ft:3"}, {"after", "ft:1"}}}, {"feature.reorder", {{"feature", "ft:1"}, {"after", "ft:2"}}},
        {"doc.set_step", {{"step", 2}}}, {"doc.set_step", {{"step", 5}}}, {"doc.set_step", {{"step", 4}}}, undo,
        {"doc.set_step", {{"step", 0}}}, {"doc.redo", json::object()}, {"doc.set_step", {{"step", 5}}}},
       true},
      // A rebuild replays the explode state's record while the body it names stands suppressed: the
      // state keeps the body's row, as it keeps one for a body deleted since, and the jump lands.
      {"an explode state of Box2, Box2 suppressed and back, then jumped across the suppression",
       {chamfered_bar[0], other_box,
        {"assembly.create_explode_state", {{"bodies", {"bd:2"}}, {"offset", {{"x", 0}, {"y", 0}, {"z", 10.0}}}}},
        {"feature.suppress", {{"feature", "ft:2"}, {"suppressed", true}}},
        {"feature.suppress", {{"feature", "ft:2"}, {"suppressed", false}}}, {"doc.set_step", {{"step", 3}}},
        {"doc.set_step", {{"step", 4}}}, undo, undo, {"doc.redo", json::object()}},
       true},
      // The component's step, undone and discarded, took cp:1 and oc:1: rebuilt without it, the
      // placements after it must still be oc:2 and oc:3, which the joint names.
      {"a component inserted and undone, two boxes placed and jointed, then rolled back and jumped across",
       {{"assembly.insert_component", {{"content", base64url_encode(one_box_document(3))}}}, undo,
        {"body.box", {{"width", 2}, {"depth", 2}, {"height", 2}}},
        {"body.box", {{"width", 2}, {"depth", 2}, {"height", 2}, {"origin", {{"x", 3.0}, {"y", 0}, {"z", 0}}}}},
        {"assembly.test_placement", {{"bodies", {"bd:2"}}}}, {"assembly.test_placement", {{"bodies", {"bd:3"}}}},
        {"assembly.create_joint",
         {{"child", "oc:3"}, {"childOrigin", "fc:3.4"}, {"parent", "oc:2"}, {"parentOrigin", "fc:2.5"}, {"type", "revolute"}}},
        {"feature.set_rollback", {{"to", "ft:5"}}}, {"doc.set_step", {{"step", 0}}}, {"doc.set_step", {{"step", 7}}}},
       true},
      // Likewise the drawing after a discarded one is dw:2, which its sheet names.
      {"a drawing made and undone, a box and a second drawing with a sheet, rolled back to the start and undone",
       {{"drawing.create", json::object()}, undo, chamfered_bar[0], {"drawing.create", json::object()},
        {"drawing.add_sheet", {{"drawing", "dw:2"}}}, {"feature.set_rollback", {{"to", "start"}}}, undo},
       true},
      // Made on the part the suppression left, the chamfer cannot stand with the cut back: the jump
      // to the start takes it back, and its step leaves the redo tail as an undo past the
      // suppression would leave it.
      {"a cut suppressed, the part it leaves chamfered, then a jump to the start",
       {{"body.box", {{"width", 8.0}, {"depth", 5.0}, {"height", 1.0}}},
        {"body.box", {{"width", 8.0}, {"depth", 1.0}, {"height", 4.0}}},
        {"feature.combine", {{"operation", "cut"}, {"target", "bd:1"}, {"tools", {"bd:2"}}}},
        {"feature.suppress", {{"feature", "ft:3"}, {"suppressed", true}}},
        {"feature.chamfer", {{"edges", {{{"edge", "eg:1.5"}, {"distance", 0.25}}}}}}, {"doc.set_step", {{"step", 0}}},
        {"doc.redo", json::object()}, {"doc.redo", json::object()}, {"doc.redo", json::object()},
        {"doc.redo", json::object()}},
       true},
  };
  for (const auto& [name, sent, all_accepted] : sessions) {
    std::size_t at = 0;
    run_session(name, sent.size(), [&sent, &at, all_accepted = all_accepted](View&) {
      const Sent& one = sent[at++];
      return Step{one.command == "doc.open" ? kOpenedInItsPlace : "fixed", {one}, all_accepted};
    });
    if (HasFailure()) return;
  }
}

// ---- A real core killed at a random step, and recovered ----------------------------------------
//
// A recovery promises the state last acknowledged to a client: every document as the last reply
// about it left it, with its undo and its redo. Each seed sends a session of edits, saves, undo,
// redo, jumps, moves among two or three documents and the model entering another way (opened from
// its file, copied, switched to from a branch, rolled back or not) to the model (this process's
// bus) and, command for command, to a real kelvo-core; kills that core with SIGKILL by its pid after
// a random step; recovers its journal in another session; and compares every recovered document
// with the model's: its whole state, its parameters, and what its next undo and redos and a roll of
// its marker to the end do, which loses no feature it held back. Half the seeds run the core
// with a checkpoint of a document every couple of its lines, so that their recoveries start from
// checkpoints; the others replay each document from its first line. A third of the seeds let the
// core's files grow no further for a stretch of steps (its journal refuses every change then, which
// the model never makes), and the stop may fall within it. Steps are counted kind by kind once the
// model has been saved, and the default seeds cover every kind. KELVO_RECOVERY_SEQUENCES,
// KELVO_RECOVERY_STEPS and KELVO_RECOVERY_SEED run more, longer or other sessions; a failure names
// its seed.

// A kind of step: the generators of the table it draws from, by name, or steps of its own.
struct RecoveryKind {
  const char* name;
  std::uint64_t weight;
  std::vector<std::string_view> generators;
  std::function<std::vector<Sent>(View&, Rng&)> own = nullptr;
};

const Generator* generator_named(std::string_view name) {
  for (const Generator& generator : generators()) {
    if (generator.name == name) return &generator;
  }
  return nullptr;
}

const std::vector<RecoveryKind>& recovery_kinds() {
  static const std::vector<RecoveryKind> kinds = {
      {"edit", 6,
       {"box", "cylinder", "box on a parameter", "two boxes as one step", "move a body", "fillet or chamfer an edge",
        "combine two bodies", "create a parameter", "set a parameter", "sketch", "draw a rectangle",
        "extrude a profile"}},
      {"timeline edit", 3, {"edit a feature", "suppress or unsuppress", "reorder", "roll back or forward"}},
      {"save", 3, {"save the model"}},
      {"undo", 3, {"undo"}},
      // A redo, mostly of what was just taken back.
      {"redo", 2, {},
       [](View&, Rng& rng) {
         const Sent undo{"doc.undo", json::object()};
         const Sent redo{"doc.redo", json::object()};
         switch (pick(rng, 3)) {
           case 0: return std::vector<Sent>{redo};
           case 1: return std::vector<Sent>{undo, redo};
           default: return std::vector<Sent>{undo, undo, redo, redo};
         }
       }},
      {"jump", 2, {"jump to a step", kThereAndBack}},
      {"document switch", 4,
       {"open another document and work in it", "work in another open document", "copy the model and change the copy",
        "save another document and change it after", "close another document",
        "open a file of the model's beside it and work in it"}},
      // Tabs whose marks a replay alone would get wrong: a new one left empty, a file opened and
      // left untouched (read-only beside the model holding it), and a tab saved to a file of the
      // model's (which it then holds, or which its bytes land beside while the model holds it).
      {"marked tab", 2, {},
       [](View& view, Rng& rng) {
         if (view.other_documents.size() >= kMostOtherDocuments) return std::vector<Sent>{};
         const std::string file = model_file(view, pick(rng, 2));
         const Sent back = to_document(view.model_document);
         switch (pick(rng, 3)) {
           case 0: return std::vector<Sent>{alone("doc.new", {{"name", "Empty"}, {"keepCurrent", true}}), back};
           case 1:
             if (!std::filesystem::exists(file)) return std::vector<Sent>{};
             return std::vector<Sent>{alone("doc.new", {{"name", "Untouched"}, {"keepCurrent", true}}),
                                      alone("doc.open", {{"path", file}}), back};
           default:
             return std::vector<Sent>{alone("doc.new", {{"name", "Onto"}, {"keepCurrent", true}}),
                                      alone("body.box", box_args(rng)), alone("doc.save", {{"path", file}}), back};
         }
       }},
      {"enter another way", 2, {kEnterAnotherWay}},
      // A branch made of the model, or one opened in its place.
      {"branch switch", 1, {},
       [](View&, Rng& rng) {
         const std::string branch = "b" + std::to_string(pick(rng, 2));
         if (pick(rng, 2) == 0) return std::vector<Sent>{alone("doc.branch", {{"name", branch}})};
         return std::vector<Sent>{alone("doc.switch_branch", {{"name", pick(rng, 3) == 0 ? std::string("main") : branch}})};
       }},
  };
  return kinds;
}

// The same text with every document id of one core made the other's, and its folder the other's.
json for_the_other_core(const json& value, const std::map<std::string, std::string>& documents,
                        const std::string& folder, const std::string& other_folder) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (const auto found = documents.find(text); found != documents.end()) return found->second;
    if (text.starts_with(folder + "/")) return other_folder + text.substr(folder.size());
    return value;
  }
  if (!value.is_structured()) return value;
  json copy = value;
  for (auto& [key, item] : copy.items()) item = for_the_other_core(item, documents, folder, other_folder);
  return copy;
}

class KilledCoreRecovery : public HistoryModel {
protected:
  // The documents of a client's core in tab order.
  std::vector<std::string> tabs(kelvo::test::WsClient& on) {
    std::vector<std::string> ids;
    const json listed = result(on, "query.documents");
    for (const json& tab : listed["documents"]) ids.push_back(tab["documentId"]);
    return ids;
  }

  // Each tab of the recovered session against the model's, as it stands and as its next undo and
  // redos leave it.
  void compare_recovered(kelvo::test::WsClient& recovered) {
    const std::vector<std::string> live = tabs(*person);
    const std::vector<std::string> back = tabs(recovered);
    ASSERT_EQ(back.size(), live.size());
    const auto state = [this](kelvo::test::WsClient& on) {
      json here = result(on, "query.test_document_state");
      // A count of every change, and the length of a timeline a replay settles: neither need a
      // replay reach by the road the live session took.
      here.erase("revision");
      here.erase("recipe");
      return json{{"state", std::move(here)},
                  {"marks", result(on, "query.test_document_marks")},
                  {"parameters", comparable(result(on, "query.parameters"))},
                  {"held", held_numbers(result(on, "query.features"))}};
    };
    for (std::size_t i = 0; i < live.size(); ++i) {
      SCOPED_TRACE("tab " + std::to_string(i));
      result(*person, "core.switch_document", {{"document", live[i]}});
      result(recovered, "core.switch_document", {{"document", back[i]}});
      ASSERT_EQ(state(recovered), state(*person));
      // Then rolled forward: what the marker held comes back on both sides.
      for (const auto& [move, args] : std::vector<std::pair<std::string, json>>{{"doc.undo", {{"confirm", true}}},
                                                                               {"doc.redo", {{"confirm", true}}},
                                                                               {"doc.redo", {{"confirm", true}}},
                                                                               {"feature.set_rollback", {{"to", "end"}}}}) {
        SCOPED_TRACE(move);
        const std::vector<std::string> features = every_feature(result(recovered, "query.features"));
        const json here = ask(*person, move, args);
        const json there = ask(recovered, move, args);
        ASSERT_EQ(there["ok"], here["ok"]) << there << here;
        if (moved_the_marker(move, there)) ASSERT_EQ(every_feature(result(recovered, "query.features")), features);
        ASSERT_EQ(there.value("error", json::object()).value("code", ""), here.value("error", json::object()).value("code", ""));
        ASSERT_EQ(state(recovered), state(*person));
      }
    }
  }

  // One seed's session, killed after `steps` steps at the most; `after_save` counts, kind by kind,
  // the steps accepted once the model had been saved.
  void run_killed_session(std::uint64_t seed, std::uint64_t steps, std::map<std::string, std::uint64_t>& after_save) {
    Rng rng(seed);
    const std::string name = "KELVO_RECOVERY_SEED=" + std::to_string(seed) + " KELVO_RECOVERY_SEQUENCES=1";
    SCOPED_TRACE(name);
    // A third of the sessions have a stretch in which the core's files may grow no further, as on a
    // full disk: each change it refuses then is no step of the model's, and the stop may fall before
    // the stretch ends. Drawn apart, so that the sessions themselves stay those of their seeds.
    Rng jams(seed * 0x9e3779b97f4a7c15ull + 0x6a616dull);
    const bool jammed = pick(jams, 3) == 0;
    std::map<std::string, std::string> env;
    if (seed % 2 == 1) env["KELVO_JOURNAL_CHECKPOINT_LINES"] = "2";
    // Only errors reach the console and the log, which keep room for them beside a full journal.
    if (jammed) env["KELVO_LOG"] = "error";
    e2e::Core lost(env);
    lost.start();
    ASSERT_NE(lost.listening(), 0) << lost.err();
    std::unique_ptr<kelvo::test::WsClient> on_lost = lost.connect();
    const std::string folder = dir.path().string();
    const std::string lost_folder = (dir / ("lost-files-" + std::to_string(seed))).string();
    std::filesystem::create_directories(lost_folder);
    std::ostringstream sent_log;
    // The model's arguments as the core's: its document ids and its folder.
    const auto for_lost = [&](const json& args) {
      const std::vector<std::string> model_tabs = tabs(*person);
      const std::vector<std::string> lost_tabs = tabs(*on_lost);
      std::map<std::string, std::string> documents;
      for (std::size_t i = 0; i < model_tabs.size() && i < lost_tabs.size(); ++i) documents[model_tabs[i]] = lost_tabs[i];
      return for_the_other_core(args, documents, folder, lost_folder);
    };
    // Every command to the model, then to the core; both must answer it alike. While the core's
    // files cannot grow it goes first, and a change it refuses for its journal (or a save it could
    // not write) the model never sees; the core's own file of the save the model never made goes too.
    bool jam = false;
    bool refused_by_jam = false;
    const auto send = [&](const std::string& command, const json& args) {
      const json for_core = for_lost(args);
      refused_by_jam = false;
      if (jam) {
        const json there = ask(*on_lost, command, for_core);
        const bool journal = there.value("error", json::object()).value("messageId", "") == "bus.journal_not_written";
        if (there["ok"] == false && (journal || command == "doc.save")) {
          refused_by_jam = true;
          sent_log << "  " << command << " " << args.dump() << "  (refused while the files could not grow)\n";
          const std::string saved = args.value("path", std::string());
          if (command == "doc.save" && !saved.empty()) {
            const std::filesystem::path lost_file = for_core.value("path", std::string());
            std::error_code none;
            if (std::filesystem::exists(saved)) {
              std::filesystem::copy_file(saved, lost_file, std::filesystem::copy_options::overwrite_existing, none);
            } else {
              std::filesystem::remove(lost_file, none);
            }
          }
          return there;
        }
        json reply = ask(*person, command, args);
        sent_log << "  " << command << " " << args.dump() << (reply["ok"] == true ? "" : "  (refused)") << "\n";
        EXPECT_EQ(there["ok"], reply["ok"]) << command << " " << args << ": " << there << " against " << reply;
        return reply;
      }
      const std::vector<std::string> features =
          may_move_the_marker(command) ? every_feature(result(*person, "query.features")) : std::vector<std::string>{};
      json reply = ask(*person, command, args);
      const json there = ask(*on_lost, command, for_core);
      sent_log << "  " << command << " " << args.dump() << (reply["ok"] == true ? "" : "  (refused)") << "\n";
      EXPECT_EQ(there["ok"], reply["ok"]) << command << " " << args << ": " << there << " against " << reply;
      // A move of the marker builds some features and holds others, and loses none.
      if (moved_the_marker(command, reply)) EXPECT_EQ(every_feature(result(*person, "query.features")), features) << command;
      return reply;
    };
    const auto size_of = [](const std::filesystem::path& file) {
      std::error_code none;
      const std::uintmax_t size = std::filesystem::file_size(file, none);
      return none ? std::uintmax_t(0) : size;
    };
    // The journal may take no more: the console and the log keep room for what they still say.
    const auto jam_files = [&] {
      const std::uintmax_t limit = std::max({size_of(lost.journals().front()), size_of(lost.dir / "stderr") + (2u << 10),
                                             size_of(lost.logs / "core.log") + (2u << 10)});
      ASSERT_EQ(platform::set_file_size_limit(lost.pid(), limit), 0);
      jam = true;
      sent_log << "  (the core's files can grow no further)\n";
    };
    const auto lift_jam = [&] {
      ASSERT_EQ(platform::set_file_size_limit(lost.pid(), std::nullopt), 0);
      jam = false;
      sent_log << "  (the core's files can grow again)\n";
    };
    const json made = send("doc.new", {{"name", "Model"}});
    ASSERT_EQ(made["ok"], true);
    bool saved = false;
    const std::uint64_t kill_after = 1 + pick(rng, steps);
    const std::uint64_t jam_from = jammed ? pick(jams, kill_after) : kill_after;
    const std::uint64_t jam_until = pick(jams, 2) == 0 ? jam_from + 1 + pick(jams, 4) : kill_after + 1;
    for (std::uint64_t step = 0; step < kill_after && !HasFailure(); ++step) {
      if (step == jam_from) jam_files();
      if (step == jam_until && jam) lift_jam();
      const std::string model = tabs(*person).front();
      View view = look(model);
      view.folder = folder;
      const RecoveryKind& kind = pick_weighted(recovery_kinds(), rng);
      std::vector<Sent> commands;
      if (kind.own) {
        commands = kind.own(view, rng);
      } else {
        const Generator* generator = generator_named(kind.generators[pick(rng, kind.generators.size())]);
        ASSERT_NE(generator, nullptr) << kind.name;
        commands = generator->make(view, rng);
      }
      // A tab opened or closed while the journal takes no line keeps its answer and says it is not
      // journaled yet: a stop before the journal takes one recovers the tabs it last had, which the
      // model does not follow (the recovery commands' own tests do).
      const auto opens_or_closes = [](const Sent& one) { return one.command == "doc.new" || one.command == "doc.close"; };
      if (jam && std::any_of(commands.begin(), commands.end(), opens_or_closes)) continue;
      Replies replies;
      for (const Sent& one : commands) {
        const json args = one.args_from ? one.args_from(replies) : one.args;
        replies.push_back(send(one.command, args));
        // The rest of a step builds on what its journal refused.
        if (refused_by_jam) break;
      }
      // A step counts as its kind once its last command, the one that makes it what it is or
      // ends it, was accepted.
      const bool accepted = !replies.empty() && replies.back()["ok"] == true;
      if (accepted && saved) ++after_save[kind.name];
      saved = saved || (accepted && std::string_view(kind.name) == "save");
    }
    // A normal stop, by any of the signals a logout, a service stop, a closed terminal or Ctrl+C
    // sends, may come while a command computes beside the command thread or rebuilds the recipe:
    // what it answered before the core ended is acknowledged, and what it did not is not.
    const int stop = std::array{SIGKILL, SIGTERM, SIGINT, SIGHUP}[seed % 4];
    std::optional<Sent> in_flight;
    if (stop != SIGKILL && pick(rng, 2) == 0 && !HasFailure()) {
      const char* kinds[] = {"combine two bodies", "set a parameter", "edit a feature"};
      View view = look(tabs(*person).front());
      view.folder = folder;
      std::vector<Sent> commands = generator_named(kinds[pick(rng, 3)])->make(view, rng);
      Replies replies;
      for (std::size_t i = 0; i + 1 < commands.size() && !refused_by_jam; ++i) {
        const Sent& one = commands[i];
        replies.push_back(send(one.command, one.args_from ? one.args_from(replies) : one.args));
      }
      if (!commands.empty() && !refused_by_jam) {
        in_flight = commands.back();
        in_flight->args = in_flight->args_from ? in_flight->args_from(replies) : in_flight->args;
        on_lost->send(json{{"id", "in-flight"}, {"cmd", in_flight->command}, {"args", for_lost(in_flight->args)}});
        sent_log << "  " << in_flight->command << " " << in_flight->args.dump() << "  (in flight at the stop)\n";
      }
    }
    SCOPED_TRACE(::testing::Message() << "stopped by " << strsignal(stop) << (jam ? " while the files could not grow" : "")
                                      << " after; sent:\n" << sent_log.str());
    if (HasFailure()) return;
    const std::vector<std::filesystem::path> recordings = lost.journals();
    ASSERT_EQ(recordings.size(), 1u);
    ASSERT_EQ(::kill(lost.pid(), stop), 0);
    const int ended = lost.finish();
    if (stop != SIGKILL) {
      EXPECT_EQ(ended, 0) << lost.err();
      if (in_flight) {
        on_lost->wait_closed();
        const std::optional<json> answered = on_lost->reply_to("in-flight", std::chrono::milliseconds(0));
        if (answered && (*answered)["ok"] == true) {
          const json reply = ask(*person, in_flight->command, in_flight->args);
          EXPECT_EQ(reply["ok"], true) << reply;
        }
      }
      // The journal stays exactly while a document holds unsaved work.
      std::size_t unsaved = 0;
      for (const std::string& id : tabs(*person)) {
        result(*person, "core.switch_document", {{"document", id}});
        if (result(*person, "query.test_document_marks")["unsaved"] == true) ++unsaved;
      }
      EXPECT_EQ(std::filesystem::exists(recordings.front()), unsaved > 0) << lost.err();
      const std::string kept = unsaved == 1 ? "kept the journal: 1 document holds unsaved work"
                                            : "kept the journal: " + std::to_string(unsaved) + " documents hold unsaved work";
      EXPECT_EQ(lost.err().find(kept) != std::string::npos, unsaved > 0) << lost.err();
      if (unsaved == 0) {
        for (const std::string& id : tabs(*person)) result(*person, "doc.close", {{"document", id}});
        return;
      }
    }
    const std::filesystem::path recording = next_session.settings().journal_folder / recordings.front().filename();
    std::filesystem::copy_file(recordings.front(), recording);
    if (std::filesystem::exists(journal::kept_apart_folder(recordings.front()))) {
      std::filesystem::copy(journal::kept_apart_folder(recordings.front()), journal::kept_apart_folder(recording),
                            std::filesystem::copy_options::recursive);
    }
    const json recovered = result(*next, "doc.recover", {{"path", recording.string()}});
    EXPECT_FALSE(recovered.contains("firstFailure")) << recovered;
    EXPECT_FALSE(recovered.contains("notRecovered")) << recovered;
    if (!HasFailure()) compare_recovered(*next);
    // The next seed starts with nothing open, here and in the recovering session.
    for (kelvo::test::WsClient* on : {person.get(), next.get()}) {
      for (const std::string& id : tabs(*on)) result(*on, "doc.close", {{"document", id}});
    }
    std::filesystem::remove(recording);
    journal::remove_kept_apart(recording);
  }
};

TEST_F(KilledCoreRecovery, EveryDocumentComesBackAsItsLastReplyLeftItWithItsUndoAndRedo) {
  const std::uint64_t sequences = setting("KELVO_RECOVERY_SEQUENCES", 48);
  const std::uint64_t steps = setting("KELVO_RECOVERY_STEPS", 24);
  const std::uint64_t seed = setting("KELVO_RECOVERY_SEED", 20261231);
  std::map<std::string, std::uint64_t> after_save;
  for (std::uint64_t sequence = 0; sequence < sequences && !HasFailure(); ++sequence) {
    run_killed_session(seed + sequence, steps, after_save);
  }
  std::ostringstream table;
  for (const RecoveryKind& kind : recovery_kinds()) table << "  " << kind.name << ": " << after_save[kind.name] << "\n";
  std::cout << "Steps made after the model was saved, before the kill, over " << sequences << " seeds:\n" << table.str();
  // The default seeds cover every kind; other seeds are a search, and cover what they cover.
  if (sequences >= 48 && steps >= 24 && seed == 20261231 && !HasFailure()) {
    for (const RecoveryKind& kind : recovery_kinds()) EXPECT_GT(after_save[kind.name], 0u) << kind.name << table.str();
  }
}

// Every command that records a step applied at least once in the default run: one that never did
// would change documents with nothing checking its undo, its rebuild or its recovery. The shards'
// counts are read once all of them have run at the defaults; a run of other sessions, or of some
// shards alone, only prints what it reached.
TEST(HistoryModelReach, EveryRecordedCommandAppliedInTheDefaultRun) {
  Reach reach;
  std::string partial;
  for (std::uint64_t shard = 0; shard < kShards; ++shard) {
    const std::filesystem::path file = reach_folder() / ("shard-" + std::to_string(shard) + ".json");
    if (!std::filesystem::exists(file)) {
      partial += " shard " + std::to_string(shard) + " left no counts;";
      continue;
    }
    const json counts = json::parse(test::read_text(file));
    if (counts["sequences"] != 300 || counts["steps"] != 25 || counts["seed"] != 20260711) partial += " other sessions ran;";
    if (counts["failed"] == true) partial += " shard " + std::to_string(shard) + " failed;";
    for (const auto& [command, times] : counts["sent"].items()) reach.sent[command] += times.get<std::uint64_t>();
    for (const auto& [command, times] : counts["applied"].items()) reach.applied[command] += times.get<std::uint64_t>();
    reach.checked += counts.value("checked", std::uint64_t{0});
    reach.stood_kept += counts.value("stoodKept", std::uint64_t{0});
  }
  Registry registry;
  register_command_families(registry);
  std::ostringstream table;
  std::vector<std::string> never;
  for (const auto& [name, command] : registry) {
    // A suppressed feature's record is the recipe's alone: a live client is always refused it.
    if (!records_operation(command) || name == "feature.suppressed") continue;
    const std::uint64_t applied = reach.applied[std::string(name)];
    table << "  " << name << " " << reach.sent[std::string(name)] << " " << applied << "\n";
    if (applied == 0) never.push_back(std::string(name));
  }
  std::cout << "Recorded commands, sent and applied:\n" << table.str();
  std::cout << "Steps after which the model stood as its recipe's kept state: " << reach.stood_kept << " of "
            << reach.checked << "\n";
  if (!partial.empty()) GTEST_SKIP() << "not the whole default run:" << partial;
  EXPECT_TRUE(never.empty()) << never.size() << " recorded commands never applied: " << json(never).dump();
  // The live states kept as their records' are checked against a replay of all the records.
  EXPECT_GT(reach.stood_kept, 0u);
}

}  // namespace
}  // namespace kelvo::bus
