/*
 * Builds the JSON description of a construction plane: describe_construction_plane starts from the
 * record's own JSON, then adds the bases, the state of each reference and the curve. The writers
 * all assign into that one object, so a key they set replaces one of the same name from the
 * record. Key names depend on how many bases there are, singular for one and plural otherwise.
 */
#include "modelling/plane_reporting.hpp"

#include "modelling/record_json.hpp"
#include "modelling/sketch_references.hpp"
#include "document/construction.hpp"

namespace kelvo::bus {
namespace plane_reporting_detail {

// A base as the client named it, without its frame.
json plane_base_json(const sketch::Support& base) {
  switch (base.kind) {
    case 1:
      return {{"face", base.face}};
    case 2:
      return {{"constructionPlane", base.construction_plane}};
    default:
      return {{"plane", std::string(sketch::base_plane_name(base.plane))}};
  }
}

}  // namespace plane_reporting_detail

// One base gives an object under "base"; any other count gives an array under "bases". A plane
// with no bases therefore reports an empty array, not a missing key.
void write_plane_bases(json& out, const doc::ConstructionPlane& plane) {
  using namespace plane_reporting_detail;
  if (plane.bases.size() == 1) {
    out["base"] = plane_base_json(plane.bases.front());
    return;
  }
  json list = json::array();
  for (const sketch::Support& base : plane.bases) list.push_back(plane_base_json(base));
  out["bases"] = std::move(list);
}

void write_plane_issues(json& out, const doc::Document& document, const doc::ConstructionPlane& plane) {
  json base_issues = json::array();
  for (const std::optional<doc::ReferenceIssue>& issue : document.plane_reference_issues(plane)) {
    base_issues.push_back(doc::reference_issue_json(issue));
  }
  // The singular or plural key follows the number of issues the document returns, not
  // plane.bases.size(), so it matches write_plane_bases only while there is one entry per base.
  if (base_issues.size() == 1) {
    out["baseIssue"] = std::move(base_issues.front());
  } else {
    out["baseIssues"] = std::move(base_issues);
  }
  out["edgeIssue"] = doc::reference_issue_json(document.entity_reference_issue(plane.edge));
  out["cylinderIssue"] = doc::reference_issue_json(document.entity_reference_issue(plane.cylinder));
  out["normalIssue"] = doc::reference_issue_json(document.entity_reference_issue(plane.normal));
  // No points is reported as null, unlike empty bases, which give an empty array. Otherwise entry
  // i of the array belongs to points[i].
  if (plane.points.empty()) {
    out["pointIssues"] = nullptr;
    return;
  }
  json issues = json::array();
  for (const std::string& point : plane.points) issues.push_back(
      doc::reference_issue_json(document.entity_reference_issue(point)));
  out["pointIssues"] = std::move(issues);
}

void write_plane_curve(json& out, const doc::Document& document, const doc::ConstructionPlane& plane) {
  out["curve"] = string_or_null(plane.curve);
  // The test is whether a fraction is held, not its value, so 0 is written as 0 and only an unset
  // fraction becomes null.
  out["fraction"] = plane.fraction ? json(*plane.fraction) : json();
  out["curveIssue"] = doc::reference_issue_json(document.entity_reference_issue(plane.curve));
}

json describe_construction_plane(const doc::Document& document, const doc::ConstructionPlane& plane) {
  json out = doc::construction_plane_to_json(plane);
  write_plane_bases(out, plane);
  write_plane_issues(out, document, plane);
  write_plane_curve(out, document, plane);
  return out;
}

}  // namespace kelvo::bus
