#pragma once
// A 3MF build flattened into one triangle list: each build item's object, and everything its
// components reach, placed in document space; and a triangulated shape in the form lib3mf writes.
#include <TopoDS_Shape.hxx>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "exchange/lib3mf.hpp"
#include "kelvo/mesh_triangles.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::kernel {

// A 3 x 3 matrix by rows (m00, m01, m02, m10, ..., m22), then a translation: (x, y, z) goes to
// (m00 x + m01 y + m02 z + tx, ...).
struct AffineTransform {
  std::array<double, 12> values{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

  bool operator==(const AffineTransform&) const = default;
};

// lib3mf's transform: three rows, each three matrix entries and the translation.
AffineTransform lib3mf_transform(const NMR::MODELTRANSFORM& transform);

// Components nest at most this many levels below a build item.
inline constexpr std::uint32_t kMax3mfDepth = 32;
// What a file may place in all once its components are expanded. A components object may name one
// object twice, so each level can double what a few kilobytes place: the walk counts first and
// copies nothing past these.
inline constexpr std::uint64_t kMax3mfTriangles = 50'000'000;
inline constexpr std::uint64_t kMax3mfVertices = 50'000'000;
// The reader's refusal for a file past them, with the limit as `limit`.
inline constexpr MessageTemplate k3mfTooManyTriangles{
    "kernel.3mf_file_too_many_triangles",
    "That 3MF file places more than {limit} triangles or vertices once its components are expanded — too "
    "many to read"};

// Whether the transform leaves no solid of what it places: a matrix all zero, singular, or so near
// it that a part's height is a billionth of its width, or one that is not finite.
bool flattens(const AffineTransform& transform);

// A build item, or a component, whose transform flattens what it places.
struct FlatPlacement {
  std::uint64_t item = 0;       // the build item, from 1, the first flattened one
  std::uint64_t component = 0;  // from 1 within `parent`; 0 when the item's own transform flattens it
  DWORD parent = 0;             // the components object, with a component
  DWORD object = 0;             // what is placed
  bool zero = false;            // the matrix is all zero
};

// Where a run of the build's vertices came from: the first of them, the build item (from 1) that
// placed them and the mesh object that gives them.
struct PlacedVertices {
  std::size_t first = 0;
  std::uint64_t item = 0;
  DWORD object = 0;
};

// Grows over the whole build: vertices as placed (never welded), triangles offset onto them.
struct BuildTriangles {
  mesh::Triangles triangles;
  std::vector<PlacedVertices> placed;  // in order of their first vertex
  std::uint64_t item = 0;              // the build item being added
  // What of the build would come in flat; nothing of it was added, nor of the items after it.
  std::optional<FlatPlacement> flat;
  bool too_deep = false;  // a chain of components went past kMax3mfDepth; what lies below was left out
  bool too_many = false;  // an item would have passed the limits; nothing of it was added
};

// Adds the object and everything it reaches, `transform` taking the object's space to document
// space; the reader passes each build item's object at depth 0. An item that would pass the limits
// adds nothing and sets `too_many`. lib3mf's failures, a missing component or object, and a
// triangle naming a vertex its object does not have throw Lib3mfError.
void append_3mf_object(Lib3mfInstance object, const AffineTransform& transform, std::uint32_t depth,
                       BuildTriangles& build);

// Every build item's object, placed by the item's transform, through append_3mf_object; the items
// after one that went too deep or past the limits are left alone. lib3mf's failures throw
// Lib3mfError.
BuildTriangles gather_3mf_build(Lib3mfInstance model);

// The shape's welded triangles (shape_triangles) in single precision, welded again there: corners a
// float cannot tell apart are one vertex, and the triangles without area between them are gone.
struct Lib3mfMesh {
  std::vector<NMR::MODELMESHVERTEX> vertices;
  std::vector<NMR::MODELMESHTRIANGLE> triangles;
};
Lib3mfMesh shape_to_3mf_mesh(const TopoDS_Shape& shape);

}  // namespace kelvo::kernel
