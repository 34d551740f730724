#pragma once
// The closing fields of every reply that describes a construction plane: what it was built from
// and whether each stored reference still names something in the document now. They only report;
// the plane keeps the frame it was made with whatever became of its references.
#include "document/document.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

// The three writers, called in this order on one reply. A preview hands them the plane it would
// store.
// `base` for exactly one base, else `bases` (an empty array when there are none).
void write_plane_bases(json& out, const doc::ConstructionPlane& plane);
// `baseIssue` or `baseIssues` in step with the bases, then `edgeIssue`, `cylinderIssue`,
// `normalIssue` and `pointIssues` (null when no points are recorded).
void write_plane_issues(json& out, const doc::Document& document, const doc::ConstructionPlane& plane);
// `curve`, `fraction` and `curveIssue`.
void write_plane_curve(json& out, const doc::Document& document, const doc::ConstructionPlane& plane);

// The whole description: the plane's own fields, then the three writers.
json describe_construction_plane(const doc::Document& document, const doc::ConstructionPlane& plane);

}  // namespace kelvo::bus
