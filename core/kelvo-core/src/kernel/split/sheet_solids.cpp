/*
 * Takes a sheet apart into its connected pieces: faces are grouped across shared edges, each group
 * becomes a compound, and the compounds are put in size order before being wrapped. Grouping works
 * on positions in the sheet's face list, so the same numbers serve the position index, the
 * disjoint sets and the final lookup of the faces. Origins are worked out last, against the pieces
 * in their final order. An empty sheet gives an empty list without an error, while a failure
 * raised by the kernel gives an empty list with one.
 */
#include "kernel/split.hpp"

#include <BRep_Builder.hxx>
#include <TopExp.hxx>
#include <TopoDS_Compound.hxx>

#include <algorithm>

#include "split/split_support.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kSheetNotTakenApart{
    "kernel.not_take_sheet_apart", "The geometry kernel could not take that sheet apart{because}"};

// Faces joined across every edge they share, each group's faces in body order, the groups in the
// order of their first faces.
std::vector<std::vector<std::size_t>> connected_face_groups(const Shape& sheet) {
  const ElementRuns<TopoDS_Face>& faces = sheet.impl()->faces;
  const ShapePositionIndex face_index(faces_of(sheet));
  TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
  TopExp::MapShapesAndAncestors(occt_shape(sheet), TopAbs_EDGE, TopAbs_FACE, edge_faces);
  PositionSets sets(faces.size());
  for (int e = 1; e <= edge_faces.Extent(); ++e) {
    // The first known face of an edge anchors the others: an edge bordering faces 2, 5 and 7 joins
    // 5 and 7 to 2, and an edge with a single face joins nothing.
    std::size_t anchor = face_index.none();
    for (const TopoDS_Shape& face : edge_faces.FindFromIndex(e)) {
      const std::size_t position = face_index.position_of(face);
      if (position == face_index.none()) continue;
      if (anchor == face_index.none()) {
        anchor = position;
      } else {
        sets.join(anchor, position);
      }
    }
  }
  std::vector<std::vector<std::size_t>> groups;
  std::vector<std::size_t> group_of_root(faces.size(), face_index.none());
  for (std::size_t f = 0; f < faces.size(); ++f) {
    // A reference into the table, so the number given at a set's first face is found again by its
    // later ones. Roots 0, 1, 0 give the groups {0, 2} and {1}.
    std::size_t& group = group_of_root[sets.root(f)];
    if (group == face_index.none()) {
      group = groups.size();
      groups.emplace_back();
    }
    groups[group].push_back(f);
  }
  return groups;
}

std::vector<Solid> take_sheet_apart(const Shape& sheet, std::vector<LumpOrigins>* origins) {
  const ElementRuns<TopoDS_Face>& faces = sheet.impl()->faces;
  BRep_Builder builder;
  std::vector<LumpCandidate> candidates;
  for (const std::vector<std::size_t>& group : connected_face_groups(sheet)) {
    TopoDS_Compound piece;
    builder.MakeCompound(piece);
    for (const std::size_t f : group) builder.Add(piece, faces[f]);
    // Ordered as solids are, by size and then by corner, with the area standing for the volume.
    candidates.push_back({piece, area_of(piece), bounding_box(piece)});
  }
  // Stable, so pieces that lump_before does not tell apart stay in the order of their first faces.
  std::stable_sort(candidates.begin(), candidates.end(), &lump_before);
  std::vector<Solid> pieces;
  pieces.reserve(candidates.size());
  for (const LumpCandidate& candidate : candidates) pieces.push_back(wrap_shape(candidate.solid));
  if (origins != nullptr) *origins = lump_origins(sheet, pieces);
  return pieces;
}

}  // namespace

std::vector<Solid> sheet_pieces(const Shape& sheet, KernelError& error,
                                std::vector<LumpOrigins>* origins) {
  if (origins != nullptr) origins->clear();
  if (occt_shape(sheet).IsNull() || sheet.face_count() == 0) return {};
  return run_guarded([&] { return take_sheet_apart(sheet, origins); },
                     [&](const Standard_Failure& failure) {
                       if (origins != nullptr) origins->clear();
                       error.set(kSheetNotTakenApart, {{"because", failure_reason(failure)}});
                       return std::vector<Solid>{};
                     });
}

}  // namespace kelvo::kernel
