#pragma once
// One body of a document and the payloads of its four representations. The exact shape is a
// shared handle to the kernel's value, declared here only, so the kernel's headers never reach
// the document; the face names and the stable element numbering belong to the body and survive
// replacing the shape.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/chunked_list.hpp"
#include "kelvo/cage.hpp"
#include "kelvo/field_definition.hpp"
#include "kelvo/mesh_triangles.hpp"
#include "kelvo/run_list.hpp"
#include "kelvo/values.hpp"

namespace kelvo::kernel {
class Solid;
class KeptMeshBodyShape;
}

namespace kelvo::naming {

// The entity kinds of their ids are face, edge and vertex.
enum class ElementKind : std::uint8_t { face = 0, edge = 1, vertex = 2 };
struct Step;

}  // namespace kelvo::naming

namespace kelvo::doc {

// A shared, immutable kernel shape: copying a body shares it. Null means no exact geometry.
using ShapeHandle = std::shared_ptr<const kernel::Solid>;

// An immutable list of stable numbers that copies share: a step that divides a whole body gives
// every retired record the same successors, and every new one the same origins, so the table
// stays linear in the body's size. Compared by value.
class NumberList {
public:
  using value_type = std::uint64_t;
  using const_iterator = std::vector<std::uint64_t>::const_iterator;
  using iterator = const_iterator;
  using size_type = std::size_t;

  NumberList() = default;
  NumberList(std::vector<std::uint64_t> numbers)  // NOLINT(google-explicit-constructor)
      : numbers_(numbers.empty() ? nullptr
                                 : std::make_shared<const std::vector<std::uint64_t>>(std::move(numbers))) {}
  NumberList(std::initializer_list<std::uint64_t> numbers)
      : NumberList(std::vector<std::uint64_t>(numbers)) {}

  const std::vector<std::uint64_t>& values() const { return numbers_ ? *numbers_ : empty_list(); }
  const_iterator begin() const { return values().begin(); }
  const_iterator end() const { return values().end(); }
  std::size_t size() const { return values().size(); }
  bool empty() const { return values().empty(); }
  std::uint64_t front() const { return values().front(); }
  std::uint64_t operator[](std::size_t i) const { return values()[i]; }
  void clear() { numbers_.reset(); }

  bool operator==(const NumberList& other) const {
    return numbers_ == other.numbers_ || values() == other.values();
  }

private:
  static const std::vector<std::uint64_t>& empty_list() {
    static const std::vector<std::uint64_t> none;
    return none;
  }
  std::shared_ptr<const std::vector<std::uint64_t>> numbers_;
};

struct ElementRecord {
  std::uint64_t number = 0;  // its own index in the table's entries
  std::string name;          // the durable name; a retired record keeps it
  std::uint8_t kind = 0;     // a copy of the table's kind, written with the record
  bool live = false;         // the element exists in the current shape
  bool tie = false;          // named alike a neighbour of the same lineage when last named
  // Empty while live. Retired: one number = merged into it, several = divided, none = removed.
  NumberList successors;
  // Set when the name stands for its origins by their digest ("@~" and sixteen hexadecimal digits):
  // the origins themselves, ascending. See `naming::name_text`.
  NumberList origins;

  bool operator==(const ElementRecord&) const = default;
};

// What became of a stable number, with the English sentence that says so (empty when found).
enum class ElementStatus : std::uint32_t { found = 0, merged = 1, ambiguous = 2, removed = 3, never_existed = 4 };
struct ElementLookup {
  ElementStatus status = ElementStatus::found;
  std::uint64_t number = 0;  // found or tied: itself; merged: where it went; otherwise 0
  std::vector<std::uint64_t> candidates;  // ambiguous: what it could mean; merged: its successor
  std::string message;

  bool operator==(const ElementLookup&) const = default;
};

// The durable names of one element kind of a body; record i holds stable number i. Every version
// of a body (each before-image an undo keeps) holds the table, and an edit changes a few of its
// thousands of records: the versions share the records they did not change.
struct BodyElementTable {
  explicit BodyElementTable(naming::ElementKind kind = naming::ElementKind::face) : kind(kind) {}

  naming::ElementKind kind;  // fixed when the table is made
  std::uint64_t next_number = 0;  // always the number of records
  // In chunks of 16: an edit's few changed and appended records cost a version the chunks they lie
  // in, and a short recipe's tables are small beside what those chunks copy.
  ChunkedList<ElementRecord, 16> entries;

  ElementLookup resolve_element(std::uint64_t number) const;

  bool operator==(const BodyElementTable&) const = default;
};

// The face of another body a face of a copy (a pattern's instances, a mirror's image) was made
// from: kept beside the names, which a copy made as a body of its own starts afresh, so that a
// face can be traced to its source while the names saved documents point at stay as they were.
struct CopiedFace {
  std::uint64_t body = 0;  // the bd:<n> copied from
  std::uint64_t face = 0;  // its stable face number

  bool operator==(const CopiedFace&) const = default;
};

struct Body {
  std::string id;  // bd:<number>
  std::uint64_t number = 0;
  std::string name;
  std::string shape_text;  // what made the shape; the stem of the default name
  // One per face, in face order: the runs the shape's labels hold, which the versions of the
  // body share where an edit left them.
  RunList<std::string> face_names;
  std::uint64_t changed_at_revision = 0;
  std::uint32_t segments = 64;  // display segment count of curved geometry
  bool visible = true;
  double opacity = 1.0;
  std::optional<Material> material;
  std::optional<SheetMetalRule> sheet_metal_rule;
  std::optional<Colour> appearance;
  std::map<std::uint64_t, Colour> face_appearances;  // by stable face number
  std::map<std::uint64_t, CopiedFace> face_copies;   // by stable face number, as first numbered
  std::uint64_t feature_number = 0;                  // the ft:<n> that made it; 0 = none
  // The stable number of each current face, edge and vertex index. An edit inserts and removes a
  // few numbers among thousands, so the versions of the body share the runs between.
  BodyElementTable face_table{naming::ElementKind::face};
  RunList<std::uint64_t> face_numbers;
  BodyElementTable edge_table{naming::ElementKind::edge};
  RunList<std::uint64_t> edge_numbers;
  BodyElementTable vertex_table{naming::ElementKind::vertex};
  RunList<std::uint64_t> vertex_numbers;
  std::uint64_t occurrence = 0;  // owning placement; 0 = a loose body
  std::uint64_t folder = 0;      // 0 = in no folder
  std::string representation = "brep";  // "brep", "mesh", "subdiv" or "field"
  // The payloads of all four representations; only the one `representation` names is meaningful.
  ShapeHandle shape;
  mesh::Triangles mesh;
  // Whether `mesh` passes through itself, as far as known: set with the mesh, from where it came.
  mesh::SelfIntersection mesh_self_intersection = mesh::SelfIntersection::unknown;
  // The shape the file writers take for `mesh`, made when first asked for. set_mesh starts it
  // afresh and copies of the body share it; it answers only for the triangles it was made from,
  // so it is no part of the body's value.
  struct KeptMeshShape {
    std::shared_ptr<kernel::KeptMeshBodyShape> kept;
    bool operator==(const KeptMeshShape&) const { return true; }
  };
  KeptMeshShape mesh_shape;
  Cage cage;
  std::vector<FieldNodeRecord> field;

  // Each payload only when `representation` names it exactly, else null.
  const mesh::Triangles* mesh_triangles() const;
  mesh::Triangles* mesh_triangles();
  const Cage* cage_part() const;
  Cage* cage_part();
  const std::vector<FieldNodeRecord>* field_nodes() const;
  std::vector<FieldNodeRecord>* field_nodes();

  // Whether a face has this stable number: one of `face_numbers`, or, for a body without a
  // stable numbering, below the number of faces.
  bool has_face_number(std::uint64_t number) const;

  // The id of the element at a position of the current shape: its stable number, or the position
  // itself past the number table.
  std::string face_id(std::uint64_t index) const;
  std::string edge_id(std::uint64_t index) const;
  std::string vertex_id(std::uint64_t index) const;
  // One list per face, in face order, each holding that face's id alone: where every face
  // comes from when an edit names the body's elements anew.
  std::vector<std::vector<std::string>> face_ids() const;
  // The position of a stable number in the current shape. Without a number table, faces answer
  // the number below the face count, edges and vertices the number unchecked.
  std::optional<std::uint64_t> face_index_of(std::uint64_t number) const;
  std::optional<std::uint64_t> edge_index_of(std::uint64_t number) const;
  std::optional<std::uint64_t> vertex_index_of(std::uint64_t number) const;
  // Names the elements of one kind of the current shape anew; a step that does not fit the shape
  // is replaced by one that descends every element from every live number.
  void apply_face_step(naming::Step step);
  void apply_edge_step(naming::Step step);
  void apply_vertex_step(naming::Step step);

  // --- Representation setters and the exact shape ----------------------------------------------
  // Each makes the body that representation with the given payload and empties the other three;
  // the face names stay, so a body that turns back into an exact one keeps its names.
  void set_brep(ShapeHandle solid);
  void set_mesh(mesh::Triangles triangles, mesh::SelfIntersection known = mesh::SelfIntersection::unknown);
  void set_subdiv(Cage cage_payload);
  void set_field(std::vector<FieldNodeRecord> nodes);
  // The kernel shape of an exact body; null for any other representation or a body without one.
  const kernel::Solid* find_brep_solid() const;
  // The same, or one shared empty shape, so that any body can be asked without a test.
  const kernel::Solid& brep_solid() const;
  // An exact body whose shape encloses volume: what a feature may cut, join or pass through. Sheets
  // and wires are left out as well as the other representations and an exact body without a shape.
  bool is_exact_solid() const;
  // --- End of representation setters ------------------------------------------------------------

  // Shapes compare by handle: two bodies are equal only when they share the one shape.
  bool operator==(const Body&) const = default;
};

// One body a command made, before the document numbers it.
struct ResultBody {
  std::string shape_text;
  RunList<std::string> face_names;
  std::string name;  // empty: the default name
  ShapeHandle shape;  // empty for a mesh
  std::optional<mesh::Triangles> mesh;
  mesh::SelfIntersection mesh_self_intersection = mesh::SelfIntersection::unknown;  // of `mesh`
  std::uint32_t segments = 64;
  std::uint64_t feature_number = 0;
  std::uint64_t source_body = 0;
  std::uint64_t occurrence = 0;  // 0: the placement of the source body, when there is one

  bool operator==(const ResultBody&) const = default;
};

}  // namespace kelvo::doc
