#pragma once
// The holes a body holds now, read from its current faces: each face a hole feature made is
// found by tracing its durable name back through later edits (moves, divisions, copies made by
// patterns and mirrors), and the hole's place, direction and sizes are measured on those faces,
// not taken from the sketch points the feature was drilled at. A hole the body no longer holds has
// no faces left and is not listed; a hole feature lists holes only in bodies it actually cut.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "feature/hole.hpp"
#include "feature/hole_records.hpp"
#include "kelvo/geometry.hpp"

namespace kelvo::doc {
class Document;
struct Body;
}  // namespace kelvo::doc

namespace kelvo::feature {

// A thread as a drawing names it. An inside thread is named by the major diameter its form reaches
// from the wall it is cut on: the standard's nominal size when the wall is that size's tap drill
// at its pitch (a Ø5 wall at pitch 1 is M6), else the diameter the form cuts to. An outside
// thread is named by its boss's own diameter.
struct ThreadSize {
  double nominal = 0.0;  // mm
  double pitch = 0.0;    // mm
  bool left_handed = false;
  // The standard's own name of an inch thread whose tap drill the wall is, "1/4-20 UNC"; empty for
  // every other thread, which is named by its numbers.
  std::string unified;

  bool operator==(const ThreadSize&) const = default;
};
ThreadSize thread_size(double wall_diameter, double pitch, bool left_handed, bool internal);

// A thread feature that names one of the hole's wall faces (or a face the wall was copied from).
struct HoleThread {
  std::uint64_t feature = 0;  // the ft:<n> of the thread
  double diameter = 0.0;      // of the threaded wall as measured, millimetres
  ThreadSize size;

  bool operator==(const HoleThread&) const = default;
};

// One hole as the body holds it. Lengths in millimetres, angles in radians, points and directions
// in the body's coordinates carried through the caller's placement.
struct BodyHole {
  std::uint64_t feature = 0;  // the ft:<n> of the hole feature
  std::uint64_t point = 0;    // which of the feature's points it was drilled at
  Vec3 entry;                 // on the axis, where the hole opens into the material
  Vec3 direction;             // unit, from the entry into the material
  // As measured: `depth` runs from the entry to the bottom of the drilled wall (a through hole
  // measures the material it passes), `tip_angle` is 0 without a drill point left in the body,
  // and the head numbers are those of the head the body still holds.
  HoleForm measured;
  HoleForm recorded;  // the feature's own numbers, as its callout states them
  // How far past the entry the drilled wall begins: the depth of a counterbore, the height of a
  // countersink, else 0. The wall runs from there to `measured.depth`.
  double wall_from = 0.0;
  // The body holds neither the floor nor the drill point the feature's tool ended in, however deep
  // the feature said to drill: a hole drilled through.
  bool through = false;
  std::optional<HoleThread> thread;
  std::vector<std::uint64_t> faces;  // stable numbers of the body's faces that make the hole

  bool operator==(const BodyHole&) const = default;
};

// A wall no hole feature drilled that carries a thread: a face the thread names, or a face copied
// from one (by a pattern or a mirror, into this body or a body of its own), found by tracing its
// durable name back as a hole's walls are.
struct ThreadedWall {
  std::uint64_t thread = 0;  // the ft:<n> of the thread
  std::uint64_t named = 0;   // which of the thread's faces it is, or was copied from
  std::uint64_t face = 0;    // stable number of the body's face
  Vec3 axis_point;           // the axis point nearest the face's centroid, carried through the placement
  Vec3 axis;                 // unit, along the wall's axis, carried through the placement
  double diameter = 0.0;     // as measured, millimetres
  double depth = 0.0;        // the wall's length along its axis
  Vec3 start;                // its axis's ends, carried through the placement
  Vec3 end;
  bool internal = false;     // a bore's wall rather than a boss's
  // Whether the faces beyond each end lead out of the material: a plate's face round a bore, a
  // boss's free end; not a bore's floor, nor the shoulder a boss stands on.
  bool start_open = false;
  bool end_open = false;
  bool through = false;      // a bore open at both ends
  ThreadSize size;

  bool operator==(const ThreadedWall&) const = default;
};

// What one tracing of a body's walls finds: its holes, and its threaded walls that are no hole's.
struct BodyHoleFacts {
  std::vector<BodyHole> holes;
  std::vector<ThreadedWall> threaded_walls;  // in the body's face order
};

// Every hole of `body`, ordered by feature, then point, then position along x, y and z (the
// placed entry), so copies of one hole list in a fixed order, and every threaded wall no hole
// feature drilled. `placement` maps the body's coordinates to the caller's (an assembly placement
// or a joint); the identity by default. Only an exact body holds holes.
BodyHoleFacts body_hole_facts(const doc::Document& document, const HoleFeatureRecords& records, const doc::Body& body,
                              const RigidMotion& placement = {});
BodyHoleFacts body_hole_facts(const doc::Document& document, const doc::Body& body, const RigidMotion& placement = {});
// The faces of `body` a modelled thread's groove made, or that were copied from one, as positions
// in the body's face order, ascending: what a drawing takes out to draw the thread as the wall it
// was cut on. None when no unsuppressed thread of the document is modelled.
std::vector<std::uint64_t> thread_groove_faces(const doc::Document& document, const HoleFeatureRecords& records,
                                               const doc::Body& body);
// Only the holes.
std::vector<BodyHole> body_holes(const doc::Document& document, const doc::Body& body,
                                 const RigidMotion& placement = {});

}  // namespace kelvo::feature
