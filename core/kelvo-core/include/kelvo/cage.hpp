#pragma once
// The stored payload of a subdivision body: its control cage, shared by the document that keeps it
// and the mesh library that refines and draws it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kelvo/geometry.hpp"

namespace kelvo::mesh {
struct WorkingCage;
}

namespace kelvo::doc {

struct CageCrease {
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  double sharpness = 0.0;

  bool operator==(const CageCrease&) const = default;
};

struct CageEdge {
  std::uint32_t a = 0;
  std::uint32_t b = 0;

  bool operator==(const CageEdge&) const = default;
};

struct CageSymmetry {
  std::string type;  // "mirror" or "circular"
  Vec3 origin;
  Vec3 direction;  // the mirror plane's normal, or the axis
  std::uint64_t count = 0;

  bool operator==(const CageSymmetry&) const = default;
};

// A subdivision cage.
struct Cage {
  std::vector<double> points;                     // x, y, z per cage point
  std::vector<std::vector<std::uint32_t>> faces;  // point indices around each face; empty = gone
  std::vector<CageCrease> creases;
  std::vector<CageEdge> edges;  // by stable edge number, the n of ce:<body>.<n>
  std::optional<CageSymmetry> symmetry;

  // Some edge is used by exactly one face: the cage bounds a sheet, not a closed body.
  bool has_open_edge() const;

  // The public number of the face at a position of the working form: the stored position it came
  // from, so that faces an edit emptied never renumber the others (defined by the mesh library).
  static std::uint64_t face_number(const mesh::WorkingCage& cage, std::uint64_t position);
  // The working-form position of the face numbered `number`: the kept faces before its slot; -1
  // when the slot is past the stored faces or empty.
  std::int64_t face_position(std::uint64_t number) const;

  bool operator==(const Cage&) const = default;
};

}  // namespace kelvo::doc
