// query.hole_standards: the hole-standards catalog the session holds, every standard, size and thread
// with where it came from. What the catalog holds is what the reply carries: nothing is converted,
// rounded or filtered, and a part the standard does not publish is left out rather than written as
// null or zero.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"

namespace kelvo::bus {
namespace query_hole_standards_detail {

// Turns the session's hole-standards catalog into one JSON reply. list_hole_standards walks the
// standards in catalog order, hole_standard_to_json flattens the four size lists of a standard
// into one sizes array, and a converter per row type writes the row, with threads and hardware
// nested inside fastener sizes. Values a row must have are set in one initializer list; optional
// ones are added afterwards, and only where present. The converters share no state, so a row
// depends on its own catalog entry alone.
json thread_to_json(const catalog::ThreadEntry& thread) {
  return {{"id", thread.id},
          {"label", thread.label},
          {"pitch", thread.pitch},
          {"tapDrill", thread.tapDrill},
          {"standardRef", thread.standardRef},
          {"source", catalog::entry_source_label(thread.source)}};
}

// Starts from an explicit empty object, because a default json would be null, and adds one key per
// part the table holds. A size with a nut but no screw or washer gives {hexNut: {...}}; one with
// no parts gives {}, which fastener_size_to_json tests for.
json hardware_to_json(const catalog::FastenerHardware& hardware) {
  json parts = json::object();
  if (const auto& screw = hardware.socketHeadCapScrew) {
    parts["socketHeadCapScrew"] = {{"headDiameter", screw->headDiameter},
                                   {"headHeight", screw->headHeight},
                                   {"socketAcrossFlats", screw->socketAcrossFlats},
                                   {"socketDepth", screw->socketDepth},
                                   {"lengths", screw->lengths},
                                   {"standardRef", screw->standardRef}};
  }
  if (const auto& nut = hardware.hexNut) {
    parts["hexNut"] = {
        {"acrossFlats", nut->acrossFlats}, {"thickness", nut->thickness}, {"standardRef", nut->standardRef}};
  }
  if (const auto& washer = hardware.washer) {
    parts["washer"] = {{"innerDiameter", washer->innerDiameter},
                       {"outerDiameter", washer->outerDiameter},
                       {"thickness", washer->thickness},
                       {"standardRef", washer->standardRef}};
  }
  return parts;
}

// Builds the row in two stages: the fields of every fastener size go in at once, then counterbore,
// countersink and hardware are added where the catalog has them. threads belongs to the first
// stage, so a size with no thread entries carries an empty array under that key.
json fastener_size_to_json(const catalog::FastenerSize& size) {
  json threads = json::array();
  for (const catalog::ThreadEntry& thread : size.threads) threads.push_back(thread_to_json(thread));
  // threads is moved into the row, so it has to be filled before this statement and not read after
  // it.
  json row = {{"id", size.id},
              {"label", size.label},
              {"nominalDiameter", size.nominalDiameter},
              {"clearance",
               {{"close", size.clearance.close},
                {"normal", size.clearance.normal},
                {"loose", size.clearance.loose},
                {"standardRef", size.clearance.standardRef}}},
              {"threads", std::move(threads)},
              {"source", catalog::entry_source_label(size.source)}};
  if (const auto& counterbore = size.counterbore) {
    row["counterbore"] = {{"diameter", counterbore->diameter},
                          {"depth", counterbore->depth},
                          {"standardRef", counterbore->standardRef}};
  }
  if (const auto& countersink = size.countersink) {
    row["countersink"] = {{"diameter", countersink->diameter},
                          {"angle", countersink->angle},
                          {"standardRef", countersink->standardRef}};
  }
  // The empty test keeps a bare {} out of the row, so a hardware key, when there is one, holds at
  // least one part.
  if (json parts = hardware_to_json(size.hardware); !parts.empty()) row["hardware"] = std::move(parts);
  return row;
}

// Tests whether a value is held, not what it is: an optional holding 0.0 is written as 0, while an
// empty one leaves the row without the key.
void put_present_number(json& row, const char* key, const std::optional<double>& value) {
  if (value) row[key] = *value;
}

// thread is a single value on an insert row, not the array of entries a fastener size has. boss
// and outerDiameter go through put_present_number because a row may lack either.
json insert_to_json(const catalog::InsertSize& size) {
  json row = {{"id", size.id},
              {"label", size.label},
              {"thread", size.thread},
              {"nominalDiameter", size.nominalDiameter},
              {"installDiameter", size.installDiameter},
              {"insertLength", size.insertLength},
              {"minHoleDepth", size.minHoleDepth},
              {"standardRef", size.standardRef},
              {"source", catalog::entry_source_label(size.source)}};
  put_present_number(row, "boss", size.boss);
  put_present_number(row, "outerDiameter", size.outerDiameter);
  return row;
}

// Follows insert_to_json, with pilotDiameter as the hole size; here boss and minEngagement are the
// two that may be missing.
json pilot_to_json(const catalog::PilotSize& size) {
  json row = {{"id", size.id},
              {"label", size.label},
              {"thread", size.thread},
              {"nominalDiameter", size.nominalDiameter},
              {"pilotDiameter", size.pilotDiameter},
              {"standardRef", size.standardRef},
              {"source", catalog::entry_source_label(size.source)}};
  put_present_number(row, "boss", size.boss);
  put_present_number(row, "minEngagement", size.minEngagement);
  return row;
}

json bearing_to_json(const catalog::BearingSize& size) {
  return {{"id", size.id},
          {"label", size.label},
          {"bore", size.bore},
          {"outerDiameter", size.outerDiameter},
          {"width", size.width},
          {"standardRef", size.standardRef},
          {"source", catalog::entry_source_label(size.source)}};
}

// The four lists end up in one array in a fixed order: fasteners, inserts, pilots, bearings. A
// standard with three inserts and nothing in the other lists gives three insert-shaped rows. The
// rows carry no kind of their own, so a reader needs the standard's kind to know which keys to
// expect.
json hole_standard_to_json(const catalog::HoleStandardEntry& standard) {
  json sizes = json::array();
  for (const catalog::FastenerSize& size : standard.sizes) sizes.push_back(fastener_size_to_json(size));
  for (const catalog::InsertSize& size : standard.inserts) sizes.push_back(insert_to_json(size));
  for (const catalog::PilotSize& size : standard.pilots) sizes.push_back(pilot_to_json(size));
  for (const catalog::BearingSize& size : standard.bearings) sizes.push_back(bearing_to_json(size));
  return {{"id", standard.id},
          {"label", standard.label},
          {"version", standard.version},
          {"kind", catalog::standard_kind_name(standard.kind)},
          {"source", catalog::entry_source_label(standard.source)},
          {"sizes", std::move(sizes)}};
}

// Has no failure path: an empty catalog answers with standards as []. The session and its catalogs
// are dereferenced directly, so both must be set before this handler runs.
Outcome list_hole_standards(Context& context) {
  json standards = json::array();
  for (const catalog::HoleStandardEntry& standard : context.session->settings().catalogs->hole_standards) {
    standards.push_back(hole_standard_to_json(standard));
  }
  return Outcome::success({{"standards", std::move(standards)}});
}

}  // namespace query_hole_standards_detail

// The empty object_schema declares no arguments, and the handler reads none. The summary spells
// out reply keys such as installDiameter and pilotDiameter by hand, so a key renamed in a
// converter has to be renamed in this text too.
CommandDef query_hole_standards() {
  using namespace query_hole_standards_detail;
  return {
      .name = "query.hole_standards",
      .summary =
          "Every fastener size this build knows, so a hole can be sized from a standard instead of from a chart. "
          "Each size carries a clearance triple - close, normal and loose, which are ISO 273's fine, medium and "
          "coarse - plus a counterbore and a countersink where the standard publishes one, and one entry per thread "
          "cut in that size carrying the drill a tap needs. Every number is a feature.hole argument value in its own "
          "unit, millimetres and degrees, so a caller picks a row and sends the number: nothing here is converted, "
          "scaled or rounded, and no command resolves a designation for you. counterbore, countersink and threads "
          "may be absent, and absent means the standard publishes no value rather than zero. standardRef beside each "
          "group names where its numbers came from, and source on each standard, size and thread reads built-in, "
          "user, or built-in, overridden - saying whether that row is this build's own or came from your "
          "hole-standards.json. kind on each standard reads fastener, insert, pilot or bearing: an insert standard's "
          "rows each carry one installDiameter, an insertLength and a minHoleDepth for a heat-set insert, and "
          "outerDiameter where the vendor publishes the knurl's; a pilot standard's rows carry the pilotDiameter a "
          "thread-forming screw wants; a bearing standard's rows carry a bought bearing's bore, outerDiameter and "
          "width - none of those three kinds carries clearance fits, heads or threads. A fastener size may also carry "
          "hardware, the parts that fit it: a socketHeadCapScrew (headDiameter, headHeight - the counterbore's own "
          "depth - socketAcrossFlats, socketDepth and the lengths that are sold), a hexNut (acrossFlats, thickness) "
          "and a washer (innerDiameter, outerDiameter, thickness), each absent where the table publishes none. It "
          "says nothing about the open document and never fails.",
      .schema = object_schema({}),
      .readOnly = true,
      .handler = list_hole_standards,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
