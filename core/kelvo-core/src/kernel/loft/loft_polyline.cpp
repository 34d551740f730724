/*
 * Lofts a body through sections placed along a centerline with sharp corners, by giving a corner
 * that falls between two sections a section of its own on the mitre plane. Sections and corners
 * are reduced to distances along the centerline and merged into one ascending list. A corner
 * section is a blend of its two neighbours, after both have been carried along the centerline to
 * that corner. The merged list goes to loft_in_runs with the corner positions as splits, so that
 * separate bodies are built between them and fused.
 */
#include <BRepFill_CompatibleWires.hxx>
#include <BRepFill_NSections.hxx>
#include <GeomFill_SequenceOfTrsf.hxx>
#include <TColStd_SequenceOfReal.hxx>
#include <TopTools_SequenceOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "curves/boundary_wire.hpp"
#include "curves/curve_chain.hpp"
#include "curves/wire_measures.hpp"
#include "loft/loft_runs.hpp"
#include "loft/section_placement.hpp"
#include "shape/occt_guard.hpp"
#include "shape/occt_values.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kSectionNotPlaced{"kernel.section_not_placed_centerline",
                                            "Section {section} could not be placed on that centerline"};
constexpr MessageTemplate kSectionsOutOfOrder{
    "kernel.sections_sit_wrong_order_along_centerline",
    "Sections {first} and {second} sit in the wrong order along that centerline — list the "
    "sections in the order the material passes through them"};
constexpr MessageTemplate kHairpin{
    "kernel.centerline_turns_straight_back_itself_loft",
    "The centerline turns straight back on itself at ({x}, {y}, {z}), and a loft cannot mitre a "
    "hairpin — give that turn a radius"};
constexpr MessageTemplate kCornerSectionFailed{
    "kernel.not_make_section_loft_passes_through",
    "The geometry kernel could not make the section this loft passes through where the centerline "
    "turns at ({x}, {y}, {z})"};

// Tolerance on distance along the centerline. Neighbouring sections must be further apart than
// this, and a corner this close to a section counts as lying at it.
constexpr double kSameDistance = 1e-6;
constexpr double kNoMitre = 1e-6;

// Writes six decimals, so 12.5 becomes "12.500000". A number too long for the buffer is cut short,
// not written past its end.
std::string fixed_six(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

MessageArguments corner_point_arguments(const Vec3& point) {
  return {{"x", fixed_six(point[0])}, {"y", fixed_six(point[1])}, {"z", fixed_six(point[2])}};
}

Vec3 negated(const Vec3& v) { return {-v[0], -v[1], -v[2]}; }

std::vector<TopoDS_Shape> edge_shapes(const LoftSection& section) {
  return {section.edges.begin(), section.edges.end()};
}

// A null shape stays in the list as a null edge, so positions still match the section edges that
// were carried.
std::vector<TopoDS_Edge> carried_edges_of(const CarriedSection& carried) {
  std::vector<TopoDS_Edge> edges;
  for (const TopoDS_Shape& shape : carried.edges) {
    edges.push_back(shape.IsNull() ? TopoDS_Edge() : TopoDS::Edge(shape));
  }
  return edges;
}

// Falls back to the section's first origin when the edge cannot be traced, and to 0 when the
// section has none, so the caller's origin lists stay as long as its edge list.
std::uint64_t traced_curve(const CarriedSection& carried, const LoftSection& section,
                           const BRepFill_CompatibleWires& wires, const TopoDS_Edge& edge) {
  const std::optional<std::uint64_t> found =
      section_edge_index(carried_edges_of(carried), section.first_origins, wires, edge);
  if (found) return *found;
  return section.first_origins.empty() ? 0 : section.first_origins.front();
}

}  // namespace

// Blends two sections already carried to the same corner. A false return leaves wire and edges
// untouched.
bool make_corner_section(const CarriedSection& before, const LoftSection& before_edges,
                         const CarriedSection& after, const LoftSection& after_edges, double t,
                         TopoDS_Wire& wire, LoftSection& edges) {
  TopTools_SequenceOfShape pair;
  pair.Append(before.wire);
  pair.Append(after.wire);
  // The blend needs wires whose edges pair up, so both are first recut to match; matched(1) comes
  // from before and matched(2) from after.
  BRepFill_CompatibleWires compatible(pair);
  compatible.SetPercent(0.1);
  // Matching wires of different shape is where Open CASCADE most often gives up; that is a
  // corner section that cannot be made, not a failure of the whole loft.
  const bool performed = run_guarded(
      [&]() {
        compatible.Perform(Standard_True);
        return true;
      },
      [](const Standard_Failure&) { return false; });
  if (!performed || !compatible.IsDone()) return false;
  const TopTools_SequenceOfShape& matched = compatible.Shape();
  if (matched.Length() != 2 || matched(1).ShapeType() != TopAbs_WIRE ||
      matched(2).ShapeType() != TopAbs_WIRE) {
    return false;
  }
  GeomFill_SequenceOfTrsf no_moves;
  TColStd_SequenceOfReal parameters;
  // Puts before at 0 and after at 1, so t = 0.25 gives a wire a quarter of the way from before to
  // after.
  parameters.Append(0.0);
  parameters.Append(1.0);
  BRepFill_NSections blend(matched, no_moves, parameters, 0.0, 1.0, Standard_True);
  TopoDS_Shape section;
  blend.D0(t, section);
  if (section.IsNull() || section.ShapeType() != TopAbs_WIRE) return false;
  wire = TopoDS::Wire(section);
  const std::vector<TopoDS_Edge> made = wire_edges_in_order(wire);
  const std::vector<TopoDS_Edge> first = wire_edges_in_order(TopoDS::Wire(matched(1)));
  const std::vector<TopoDS_Edge> second = wire_edges_in_order(TopoDS::Wire(matched(2)));
  // Edge k can be paired across the three wires only when their edge counts agree. Otherwise each
  // made edge takes the first origin of either neighbour.
  const bool traceable = first.size() == made.size() && second.size() == made.size();
  edges = LoftSection{};
  for (std::size_t k = 0; k < made.size(); ++k) {
    edges.edges.push_back(made[k]);
    if (traceable) {
      edges.first_origins.push_back(traced_curve(before, before_edges, compatible, first[k]));
      edges.second_origins.push_back(traced_curve(after, after_edges, compatible, second[k]));
    } else {
      edges.first_origins.push_back(
          before_edges.first_origins.empty() ? 0 : before_edges.first_origins.front());
      edges.second_origins.push_back(
          after_edges.first_origins.empty() ? 0 : after_edges.first_origins.front());
    }
  }
  return true;
}

bool loft_along_polyline(const std::vector<PreparedSection>& sections,
                         const TopoDS_Wire& centerline, LoftBuild& build, KernelError& error) {
  WireCorners shape = wire_corners(centerline);
  std::vector<SectionStation> placed;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const std::optional<SectionStation> station = station_on_path(centerline, sections[i].wire);
    if (!station) {
      error.set(kSectionNotPlaced, {{"section", static_cast<std::uint64_t>(i + 1)}});
      return false;
    }
    placed.push_back(*station);
  }
  std::vector<CenterlineStation> corners;
  for (const WireCorner& corner : shape.corners) {
    corners.push_back({corner.point, corner.incoming, corner.outgoing, corner.at});
  }
  // Sections may be listed from either end of the centerline. With length 10, stations 8 and 2
  // become 2 and 8, and a corner at 7 moves to 3.
  if (placed.size() >= 2 && placed.front().arc_length > placed.back().arc_length) {
    for (SectionStation& station : placed) station.arc_length = shape.length - station.arc_length;
    for (CenterlineStation& corner : corners) {
      corner.distance = shape.length - corner.distance;
      // Walking backwards swaps the directions and turns both round: in (1,0,0), out (0,1,0)
      // becomes in (0,-1,0), out (-1,0,0).
      const Vec3 in = corner.in_direction;
      corner.in_direction = negated(corner.out_direction);
      corner.out_direction = negated(in);
    }
    // The merge below walks the corners with one forward index, so their distances must ascend
    // again.
    std::reverse(corners.begin(), corners.end());
  }
  for (std::size_t i = 1; i < placed.size(); ++i) {
    // Written as a negated test so that a NaN distance is refused too.
    if (!(placed[i].arc_length > placed[i - 1].arc_length + kSameDistance)) {
      error.set(kSectionsOutOfOrder, {{"first", static_cast<std::uint64_t>(i)},
                                      {"second", static_cast<std::uint64_t>(i + 1)}});
      return false;
    }
  }
  std::vector<PreparedSection> expanded;
  std::vector<std::size_t> splits;
  std::size_t corner = 0;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const double here = placed[i].arc_length;
    // Steps past corners at or behind this section. One lying at the section needs no extra
    // section: the section itself becomes the split, noted before it is appended so that the index
    // is its own. Corners before the first section add nothing.
    for (; corner < corners.size() && corners[corner].distance <= here + kSameDistance; ++corner) {
      if (std::fabs(corners[corner].distance - here) <= kSameDistance) {
        splits.push_back(expanded.size());
      }
    }
    expanded.push_back(sections[i]);
    if (i + 1 == sections.size()) break;
    const double next = placed[i + 1].arc_length;
    const std::size_t first_between = corner;
    std::size_t last_between = corner;
    // Stops short of a corner lying at the next section, which the next pass records as a split.
    while (last_between < corners.size() && corners[last_between].distance < next - kSameDistance) {
      ++last_between;
    }
    for (std::size_t c = first_between; c < last_between; ++c) {
      const CenterlineStation& at = corners[c];
      // Directions of equal length add up to the mitre plane's normal: (1,0,0) and (0,1,0) give
      // (1,1,0). Opposite ones cancel out, and gp_Dir below cannot take a zero vector.
      const gp_XYZ mitre = to_xyz(at.in_direction) + to_xyz(at.out_direction);
      if (mitre.Modulus() <= kNoMitre) {
        error.set(kHairpin, corner_point_arguments(at.position));
        return false;
      }
      // Both neighbours reach corner c from their own side. With corners 2, 3 and 4 between them
      // and c = 3, the earlier section is carried over 2 to 3 and the later one over 4 to 3.
      const CarriedSection before = carry_section_along_centerline(
          edge_shapes(sections[i].edges), sections[i].wire, placed[i].point,
          sections[i].frame.normal, corners, first_between, c, true);
      const CarriedSection after = carry_section_along_centerline(
          edge_shapes(sections[i + 1].edges), sections[i + 1].wire, placed[i + 1].point,
          sections[i + 1].frame.normal, corners, last_between - 1, c, false);
      PreparedSection made;
      // With sections at 0 and 10 and a corner at 4, t is 0.4. The order check above keeps the
      // divisor above kSameDistance.
      const double t = (at.distance - here) / (next - here);
      if (!before.ok || !after.ok ||
          !make_corner_section(before, sections[i].edges, after, sections[i + 1].edges, t,
                               made.wire, made.edges)) {
        error.set(kCornerSectionFailed, corner_point_arguments(at.position));
        return false;
      }
      const gp_Ax2 axes(to_pnt(at.position), gp_Dir(mitre));
      made.frame = PlaneFrame{at.position, to_vec3(axes.XDirection()), to_vec3(axes.YDirection()),
                              to_vec3(axes.Direction())};
      splits.push_back(expanded.size());
      expanded.push_back(std::move(made));
    }
  }
  std::vector<LoftSection> aligned;
  for (const PreparedSection& section : expanded) aligned.push_back(section.edges);
  align_loft_section_starts(aligned);
  for (std::size_t i = 0; i < expanded.size(); ++i) {
    expanded[i].edges = std::move(aligned[i]);
    // loft_run lofts the wires but takes its history from the edges, so the wire is rebuilt from
    // the realigned edges to keep the two in step. The earlier wire stays if the rebuild gives
    // nothing.
    const TopoDS_Wire rebuilt = make_wire_from_edges(edge_shapes(expanded[i].edges));
    if (!rebuilt.IsNull()) expanded[i].wire = rebuilt;
  }
  return loft_in_runs(expanded, LoftOptions{}, splits, build, error);
}

}  // namespace kelvo::kernel
