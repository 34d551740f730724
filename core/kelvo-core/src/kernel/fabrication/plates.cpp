/*
 * Turns the flat faces of a solid into plates of one thickness that lie behind those faces and
 * interlock by fingers. Reading the layout merges coplanar neighbours on a copy of the body, makes
 * a plate of each flat face and records the straight edges where two plates meet. Cutting reads
 * the layout again and matches fingers to its square joints by index, so they must be made for the
 * same body. It then sweeps a prism per plate, stops if opposite plates collide, shares out the
 * corners and finishes the plates in order.
 */
#include "kernel/plates.hpp"

#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepTools_History.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "shape/occt_guard.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "shape/topology.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kPlatesNoShape{"kernel.body_no_solid_nothing_make_plates",
                                         "That body has no solid, so there is nothing to make plates of"};
constexpr MessageTemplate kPlatesNoMaterial{"kernel.body_no_material_plates_enclose",
                                            "That body has no material for plates to enclose"};
constexpr MessageTemplate kPlateFacesNotRead{"kernel.not_read_body_faces",
                                             "The geometry kernel could not read that body's faces{because}"};
constexpr MessageTemplate kPlateNotThick{"kernel.plate_thicker_zero", "A plate has to be thicker than zero"};
constexpr MessageTemplate kPlateThicknessInfinite{"kernel.plate_thickness_must_be_finite",
                                                  "A plate's thickness must be a finite number of millimetres"};
constexpr MessageTemplate kFingersMismatch{"kernel.fingers_not_match_joints_plates_meet",
                                           "The fingers do not match the joints the plates meet at"};
constexpr MessageTemplate kPlateNotBuilt{"kernel.not_build_plate_behind_face",
                                         "The geometry kernel could not build a plate behind a face"};
constexpr MessageTemplate kPlatesNotCompared{"kernel.not_compare_two_opposite_plates",
                                             "The geometry kernel could not compare two opposite plates"};
constexpr MessageTemplate kFingersNotAdded{"kernel.not_add_plate_fingers",
                                           "The geometry kernel could not add a plate's fingers"};
constexpr MessageTemplate kNotchesNotCut{"kernel.not_cut_plate_notches",
                                         "The geometry kernel could not cut a plate's notches"};
constexpr MessageTemplate kCornerNotSettled{"kernel.not_settle_corner_between_plates",
                                            "The geometry kernel could not settle a corner between plates"};
constexpr MessageTemplate kPlatesNotCut{"kernel.not_cut_plates", "The geometry kernel could not cut the plates{because}"};

constexpr double kPlateTolerance = 1e-7;
// Equals a turn of about 0.0026 degrees. Its negative serves to find plates that face opposite
// ways.
constexpr double kSameWay = 0.999999999;  // normals' dot product above it: faces facing one way
constexpr double kSquare = 1e-6;  // |dot| below it: a square joint
constexpr double kShortest = 1e-9;  // mm
constexpr double kOverlapVolume = 1e-6;  // mm^3

// The layout with each plate's merged face, which the plate prisms are swept from.
struct ReadLayout {
  PlateLayout layout;
  // Runs parallel to layout.plates: the same index means the same plate in both.
  std::vector<TopoDS_Face> plate_faces;
};

using Positions = std::vector<std::uint64_t>;

// The body positions behind each merged face or edge (one list per map index, from 1), through the
// copy and the merger's history.
template <class List>
std::vector<Positions> unified_origins(const List& body_list, const BRepBuilderAPI_Copy& copier,
                                       const BRepTools_History& history, const TopTools_IndexedMapOfShape& map) {
  std::vector<Positions> origins(static_cast<std::size_t>(map.Extent()));
  for (std::uint64_t p = 0; p < body_list.size(); ++p) {
    // Follows a position in two steps, from the body to the copy and from the copy to what the
    // merger made of it.
    const TopoDS_Shape copy = copier.ModifiedShape(body_list[p]);
    if (history.IsRemoved(copy)) continue;
    TopTools_ListOfShape images = history.Modified(copy);
    // The history lists only shapes that changed, so one that was neither removed nor modified
    // stands for itself.
    if (images.IsEmpty()) images.Append(copy);
    for (TopTools_ListIteratorOfListOfShape image(images); image.More(); image.Next()) {
      const int index = map.FindIndex(image.Value());
      // Index 0 means the image is not in the map; map index 1 goes to slot 0. When body faces 2
      // and 5 merge into one, its list becomes {2, 5}.
      if (index > 0) origins[static_cast<std::size_t>(index - 1)].push_back(p);
    }
  }
  for (Positions& list : origins) {
    // Leaves each list ascending and without repeats. Plates and joints are ordered by the front
    // of their list, which has to be the smallest position.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  return origins;
}

// A plate before the plates are put in order.
struct PlateCandidate {
  // Survives the sorting below and leads from a plate back to its merged face, so that edges can
  // find their plates.
  int map_index = 0;
  Plate plate;
  TopoDS_Face face;
};

// Smallest position first; a joint without edges after every other.
std::uint64_t first_position(const Positions& positions) {
  return positions.empty() ? std::numeric_limits<std::uint64_t>::max() : positions.front();
}

ReadLayout read_plate_layout(const Shape::Impl& body) {
  // Copies the geometry but not the mesh, so the merger works on shapes of its own and leaves the
  // body alone.
  BRepBuilderAPI_Copy copier(body.shape, Standard_True, Standard_False);
  ShapeUpgrade_UnifySameDomain merger(copier.Shape(), Standard_True, Standard_True, Standard_False);
  merger.Build();
  const TopoDS_Shape& merged = merger.Shape();
  TopTools_IndexedMapOfShape face_map;
  TopTools_IndexedMapOfShape edge_map;
  TopExp::MapShapes(merged, TopAbs_FACE, face_map);
  TopExp::MapShapes(merged, TopAbs_EDGE, edge_map);
  const std::vector<Positions> face_origins = unified_origins(body.faces, copier, *merger.History(), face_map);
  const std::vector<Positions> edge_origins = unified_origins(body.edges, copier, *merger.History(), edge_map);

  ReadLayout read;
  std::vector<PlateCandidate> candidates;
  for (int k = 1; k <= face_map.Extent(); ++k) {
    const TopoDS_Face& face = TopoDS::Face(face_map(k));
    const Positions& origins = face_origins[static_cast<std::size_t>(k - 1)];
    const BRepAdaptor_Surface surface(face, Standard_True);
    // A flat face that traces back to no body face also goes this way, but adds nothing because
    // its list is empty.
    if (surface.GetType() != GeomAbs_Plane || origins.empty()) {
      read.layout.curved_faces.insert(read.layout.curved_faces.end(), origins.begin(), origins.end());
      continue;
    }
    GProp_GProps properties;
    BRepGProp::SurfaceProperties(face, properties);
    candidates.push_back({k, {origins, oriented_face_plane(face, surface.Plane()), to_vec3(properties.CentreOfMass())}, face});
  }
  // Numbers the plates by their smallest body face instead of by the merger's order. Reading
  // front() needs a list that is not empty, which the test above ensures.
  std::stable_sort(candidates.begin(), candidates.end(), [](const PlateCandidate& a, const PlateCandidate& b) {
    return a.plate.faces.front() < b.plate.faces.front();
  });
  // One slot more than there are faces, because map indices start at 1. An empty slot marks a face
  // that became no plate.
  std::vector<std::optional<std::uint64_t>> place(static_cast<std::size_t>(face_map.Extent()) + 1);
  for (PlateCandidate& candidate : candidates) {
    place[static_cast<std::size_t>(candidate.map_index)] = read.layout.plates.size();
    read.layout.plates.push_back(std::move(candidate.plate));
    read.plate_faces.push_back(candidate.face);
  }
  std::vector<std::uint64_t>& curved = read.layout.curved_faces;
  std::sort(curved.begin(), curved.end());
  // One body face can have several images in the merged shape and would otherwise be listed more
  // than once.
  curved.erase(std::unique(curved.begin(), curved.end()), curved.end());

  TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
  // Lists each face once per edge, so exactly two entries mean two different faces. Edges with one
  // face, or with more than two, make no joint.
  TopExp::MapShapesAndUniqueAncestors(merged, TopAbs_EDGE, TopAbs_FACE, edge_faces);
  BRepClass3d_SolidClassifier classifier(merged);
  const std::vector<Plate>& plates = read.layout.plates;
  for (int k = 1; k <= edge_map.Extent(); ++k) {
    const TopoDS_Edge& edge = TopoDS::Edge(edge_map(k));
    if (BRep_Tool::Degenerated(edge)) continue;
    const TopTools_ListOfShape* faces = edge_faces.Seek(edge);
    if (faces == nullptr || faces->Extent() != 2) continue;
    const int face_a = face_map.FindIndex(faces->First());
    const int face_b = face_map.FindIndex(faces->Last());
    if (face_a == 0 || face_b == 0 || face_a == face_b) continue;
    const std::optional<std::uint64_t> place_a = place[static_cast<std::size_t>(face_a)];
    const std::optional<std::uint64_t> place_b = place[static_cast<std::size_t>(face_b)];
    if (!place_a || !place_b) continue;
    const BRepAdaptor_Curve curve(edge);
    if (curve.GetType() != GeomAbs_Line) continue;
    PlateJoint joint;
    joint.first = std::min(*place_a, *place_b);
    joint.second = std::max(*place_a, *place_b);
    const gp_Vec normal_first(to_xyz(plates[joint.first].normal));
    const gp_Vec normal_second(to_xyz(plates[joint.second].normal));
    // Rounding can push the product of two unit vectors just past 1, where acos gives no number.
    const double c = std::clamp(normal_first.Dot(normal_second), -1.0, 1.0);
    // Such faces form no corner, and the difference of their normals would be too short to give a
    // direction.
    if (c > kSameWay) continue;
    const gp_Pnt start = curve.Value(curve.FirstParameter());
    const gp_Pnt end = curve.Value(curve.LastParameter());
    joint.start = to_vec3(start);
    joint.end = to_vec3(end);
    joint.length = start.Distance(end);
    if (!(joint.length > kShortest)) continue;
    // Just off the edge's middle, between the two faces' outward sides: material there wraps it.
    const gp_Vec between = normal_first - normal_second;
    // Take normals +x and +y at an edge along z. The probe lies at about (0.0007, -0.0007) from
    // the edge: at a convex corner the material needs both x and y below 0, so the probe is
    // outside, while at a concave one either suffices, so it is inside.
    const gp_Pnt probe = gp_Pnt((start.XYZ() + end.XYZ()) / 2.0).Translated(between.Normalized() * 0.001);
    classifier.Perform(probe, kPlateTolerance);
    joint.concave = classifier.State() == TopAbs_IN;
    const double a = std::acos(c) * 180.0 / std::numbers::pi;
    // The angle is measured through the material. Normals 60 degrees apart give 120 at a convex
    // joint and 240 at a concave one; square joints give 90 or 270.
    joint.angle = joint.concave ? 180.0 + a : 180.0 - a;
    joint.edges = edge_origins[static_cast<std::size_t>(k - 1)];
    (std::abs(c) < kSquare ? read.layout.square_joints : read.layout.other_joints).push_back(std::move(joint));
  }
  for (std::vector<PlateJoint>* joints : {&read.layout.square_joints, &read.layout.other_joints}) {
    // The caller's fingers are matched to the square joints by this order, so changing it would
    // put them on the wrong edges.
    std::stable_sort(joints->begin(), joints->end(), [](const PlateJoint& a, const PlateJoint& b) {
      return first_position(a.edges) < first_position(b.edges);
    });
  }
  return read;
}

// A prism swept the wrong way round encloses negative volume; turned over, it encloses the same
// material the right way.
TopoDS_Shape with_positive_volume(const TopoDS_Shape& shape) {
  GProp_GProps properties;
  BRepGProp::VolumeProperties(shape, properties);
  return properties.Mass() < 0.0 ? shape.Reversed() : shape;
}

TopoDS_Shape cut_all(const TopoDS_Shape& shape, const std::vector<TopoDS_Shape>& tools) {
  BRepAlgoAPI_Cut cut;
  return boolean_with_tools(cut, shape, tools);
}

TopoDS_Shape fuse_all(const TopoDS_Shape& shape, const std::vector<TopoDS_Shape>& tools) {
  BRepAlgoAPI_Fuse fuse;
  return boolean_with_tools(fuse, shape, tools);
}

// A joint's direction and the two plates' thickness vectors, out of the material.
struct JointFrame {
  // Has unit length, so a distance along the joint scales it directly. The other two are as long
  // as the plate is thick.
  gp_Vec direction;
  gp_Vec first_out;
  gp_Vec second_out;
};

// The square corner behind both faces of a joint over one span: at a convex joint the region both
// plate prisms cover, at a concave joint the gap neither covers. Null when the span is empty.
TopoDS_Shape corner_block(const PlateJoint& joint, const JointFrame& frame, const FingerSpan& span) {
  // Trims the span to the joint. On a joint of 40 mm, -2 to 10 becomes 0 to 10, and 45 to 50
  // becomes 45 to 40, which counts as empty.
  const double s = std::max(span.start, 0.0);
  const double e = std::min(span.end, joint.length);
  if (!(e - s > kShortest)) return {};
  const gp_Pnt base = to_pnt(joint.start).Translated(frame.direction * s);
  // Goes round a square of one thickness per side, inward from the edge. With normals +x and +y
  // and a thickness of 3 its corners are (0, 0), (-3, 0), (-3, -3) and (0, -3).
  BRepBuilderAPI_MakePolygon polygon(base, base.Translated(-frame.first_out),
                                     base.Translated(-frame.first_out - frame.second_out),
                                     base.Translated(-frame.second_out), Standard_True);
  if (!polygon.IsDone()) return {};
  const BRepBuilderAPI_MakeFace face(polygon.Wire(), Standard_True);
  if (!face.IsDone()) return {};
  BRepPrimAPI_MakePrism block(face.Face(), frame.direction * (e - s), Standard_False, Standard_True);
  if (!block.IsDone()) return {};
  return with_positive_volume(block.Shape());
}

Bnd_Box box_of(const TopoDS_Shape& shape) {
  Bnd_Box box;
  BRepBndLib::Add(shape, box, Standard_True);
  return box;
}

// What happens to each plate: the finger blocks it gains, those cut from it, and whether it grew.
struct PlateWork {
  std::vector<TopoDS_Shape> add;
  std::vector<TopoDS_Shape> cut;
  // Set only when a concave joint adds a block. It ends the exemption that square neighbours
  // otherwise have when corners are settled.
  bool grown = false;
};

// Expects a solid body and a positive, finite thickness, which the public entry checks first.
PlateSet cut_plates_unguarded(const Shape::Impl& body, double thickness, const std::vector<JointFingers>& fingers,
                              KernelError& error) {
  const ReadLayout read = read_plate_layout(body);
  const std::vector<Plate>& plates = read.layout.plates;
  const std::vector<PlateJoint>& joints = read.layout.square_joints;
  if (fingers.size() != joints.size()) {
    error.set(kFingersMismatch);
    return {};
  }
  const std::size_t count = plates.size();
  std::vector<TopoDS_Shape> prisms;
  std::vector<Bnd_Box> prism_boxes;
  for (std::size_t i = 0; i < count; ++i) {
    // The normal points out of the material, so the negative thickness sweeps the plate into the
    // body and its outer side stays on the body's face.
    BRepPrimAPI_MakePrism prism(read.plate_faces[i], gp_Vec(to_xyz(plates[i].normal)) * -thickness, Standard_True,
                                Standard_True);
    if (!prism.IsDone()) {
      error.set(kPlateNotBuilt);
      return {};
    }
    prisms.push_back(with_positive_volume(prism.Shape()));
    prism_boxes.push_back(box_of(prisms.back()));
  }
  for (std::size_t i = 0; i < count; ++i) {
    const gp_Vec normal(to_xyz(plates[i].normal));
    for (std::size_t j = i + 1; j < count; ++j) {
      // Only plates facing opposite ways are compared, because plates meeting at an angle overlap
      // at their corners as a matter of course and are settled below. Prisms whose boxes are apart
      // cannot meet, which spares a costly boolean.
      if (normal.Dot(gp_Vec(to_xyz(plates[j].normal))) > -kSameWay || prism_boxes[i].IsOut(prism_boxes[j])) continue;
      BRepAlgoAPI_Common common;
      if (!run_common(common, prisms[i], prisms[j]) || common.HasErrors()) {
        error.set(kPlatesNotCompared);
        return {};
      }
      // Walls 5 mm apart cannot hold two plates of 3 mm, as they would share a slab 1 mm thick.
      // Plates that merely touch stay under the volume limit and pass.
      if (volume_of(common.Shape()) > kOverlapVolume) {
        const gp_Vec between(to_pnt(plates[j].centroid), to_pnt(plates[i].centroid));
        PlateSet collided;
        // Measures between the centroids along the normal only, so a sideways shift does not count
        // and the walls above give 5. The first colliding pair ends the work, with no error set
        // and no plates in the result.
        collided.overlap = {i, j, true, std::abs(between.Dot(normal))};
        return collided;
      }
    }
  }

  std::vector<PlateWork> work(count);
  std::vector<std::vector<bool>> adjacent(count, std::vector<bool>(count, false));
  for (std::size_t n = 0; n < joints.size(); ++n) {
    const PlateJoint& joint = joints[n];
    // Joints no longer than kShortest were left out of the layout, so this does not divide by
    // zero.
    const JointFrame frame{gp_Vec(to_pnt(joint.start), to_pnt(joint.end)) / joint.length,
                           gp_Vec(to_xyz(plates[joint.first].normal)) * thickness,
                           gp_Vec(to_xyz(plates[joint.second].normal)) * thickness};
    adjacent[joint.first][joint.second] = adjacent[joint.second][joint.first] = true;
    PlateWork& first = work[joint.first];
    PlateWork& second = work[joint.second];
    // At a concave joint the owner grows into the gap; at a convex one the other plate gives way.
    const auto share = [&](const std::vector<FingerSpan>& spans, PlateWork& owner, PlateWork& other) {
      for (const FingerSpan& span : spans) {
        const TopoDS_Shape block = corner_block(joint, frame, span);
        if (block.IsNull()) continue;
        if (joint.concave) {
          owner.add.push_back(block);
          owner.grown = true;
        } else {
          other.cut.push_back(block);
        }
      }
    };
    // The two calls swap the roles. At a convex joint with the first plate's finger at 0 to 10 and
    // the second's at 10 to 20, the second plate loses the block at 0 to 10 and the first loses
    // the one at 10 to 20.
    share(fingers[n].first, first, second);
    share(fingers[n].second, second, first);
    // Clearance is cut from both plates at a convex joint. At a concave one the corner starts
    // empty, so a span that neither plate claims is already open.
    if (joint.concave) continue;
    for (const FingerSpan& span : fingers[n].clearance) {
      const TopoDS_Shape block = corner_block(joint, frame, span);
      if (block.IsNull()) continue;
      first.cut.push_back(block);
      second.cut.push_back(block);
    }
  }

  std::vector<TopoDS_Shape> finished;
  std::vector<Bnd_Box> finished_boxes;
  for (std::size_t j = 0; j < count; ++j) {
    TopoDS_Shape plate = prisms[j];
    // Blocks are added before notches are cut, so a notch from one joint also goes through a block
    // gained at another.
    if (!work[j].add.empty() && (plate = fuse_all(plate, work[j].add)).IsNull()) {
      error.set(kFingersNotAdded);
      return {};
    }
    if (!work[j].cut.empty() && (plate = cut_all(plate, work[j].cut)).IsNull()) {
      error.set(kNotchesNotCut);
      return {};
    }
    // Earlier plates keep contested material, except at square joints whose fingers share it.
    const Bnd_Box box = box_of(plate);
    std::vector<TopoDS_Shape> corners;
    for (std::size_t k = 0; k < j; ++k) {
      // At a square joint where neither plate grew, the notches have already divided the corner,
      // and cutting again could take material from the fingers. Other pairs, such as plates
      // meeting at 120 degrees, are settled by trimming the later plate.
      if (!work[j].grown && !work[k].grown && adjacent[j][k]) continue;
      if (finished_boxes[k].IsOut(box)) continue;
      // Uses the finished plate rather than its first prism, so this plate keeps whatever fills
      // the notches already cut in the earlier one.
      corners.push_back(finished[k]);
    }
    if (!corners.empty() && (plate = cut_all(plate, corners)).IsNull()) {
      error.set(kCornerNotSettled);
      return {};
    }
    // Fusing and corner cuts can leave one flat side split into several faces, which are merged
    // again here. A plate that was only notched skips this.
    if (!work[j].add.empty() || !corners.empty()) {
      ShapeUpgrade_UnifySameDomain merger(plate, Standard_True, Standard_True, Standard_False);
      merger.Build();
      plate = merger.Shape();
    }
    finished.push_back(plate);
    finished_boxes.push_back(box_of(plate));
  }

  // Volumes and plates follow the order of the layout's plates, so an index from the layout fits
  // both lists.
  PlateSet set;
  for (const TopoDS_Shape& plate : finished) {
    GProp_GProps properties;
    BRepGProp::VolumeProperties(plate, properties);
    set.volumes.push_back(properties.Mass());
    set.plates.push_back(wrap_shape(plate).shape);
  }
  return set;
}

}  // namespace

PlateLayout plate_layout(const Shape& body, KernelError& error) {
  if (occt_shape(body).IsNull()) {
    error.set(kPlatesNoShape);
    return {};
  }
  if (body.solidity() != Solidity::solid) {
    error.set(kPlatesNoMaterial);
    return {};
  }
  // Hands out only the layout and drops the merged faces; cutting builds its own by reading the
  // body again.
  return run_guarded([&] { return read_plate_layout(*body.impl()).layout; },
                     [&](const Standard_Failure& failure) {
                       error.set(kPlateFacesNotRead, {{"because", failure_reason(failure)}});
                       return PlateLayout{};
                     });
}

PlateSet cut_plates(const Shape& body, double thickness, const std::vector<JointFingers>& fingers,
                    KernelError& error) {
  if (body.solidity() != Solidity::solid) {
    error.set(kPlatesNoMaterial);
    return {};
  }
  // The negated test also refuses a thickness that is not a number. Positive infinity passes it
  // and is caught by the next one, which reports an invalid argument instead.
  if (!(thickness > 0.0)) {
    error.set(kPlateNotThick);
    return {};
  }
  if (!std::isfinite(thickness)) {
    error.kind = KernelError::Kind::invalid_argument;
    error.set(kPlateThicknessInfinite);
    return {};
  }
  return run_guarded([&] { return cut_plates_unguarded(*body.impl(), thickness, fingers, error); },
                     [&](const Standard_Failure& failure) {
                       error.set(kPlatesNotCut, {{"because", failure_reason(failure)}});
                       return PlateSet{};
                     });
}

}  // namespace kelvo::kernel
