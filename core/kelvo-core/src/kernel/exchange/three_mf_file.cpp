// 3MF files through lib3mf, whose headers stay out of unity batches.
#include <TopoDS_Shape.hxx>

#include <algorithm>
#include <cmath>
#include <optional>

#include "exchange/exchange_guard.hpp"
#include "exchange/export_meshing.hpp"
#include "exchange/mesh_import.hpp"
#include "exchange/plain_zip.hpp"
#include "exchange/three_mf_items.hpp"
#include "exchange/three_mf_walk.hpp"
#include "exchange/writer_document.hpp"
#include "kernel/mesh_exchange.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate k3mfEmpty{"kernel.3mf_file_empty", "That 3MF file is empty"};
// The reason in {because} is either one read_model gives itself or the words of a Lib3mfError
// caught in read_3mf.
constexpr MessageTemplate k3mfNotRead{"kernel.3mf_file_not_read", "That 3MF file could not be read: {because}"};
constexpr MessageTemplate k3mfTooDeep{
    "kernel.3mf_file_nests_components_too_deeply",
    "That 3MF file nests its components too deeply to read — it may reference itself"};
constexpr MessageTemplate k3mfNoTriangles{"kernel.3mf_file_holds_no_triangles", "That 3MF file holds no triangles"};
// Applies to a list that has entries: write_3mf takes an empty one to mean that no body carries a
// look.
constexpr MessageTemplate kLooksPerBody{"kernel.list_body_looks_must_entry_per",
                                        "The list of body looks must have one entry per body being exported"};
constexpr MessageTemplate kLookOutsideMaterials{"kernel.body_names_base_material_list_not",
                                                "A body names a base material the list does not hold"};
constexpr MessageTemplate k3mfNoSurface{
    "kernel.3mf_file_not_produced_bodies_no",
    "The 3MF file could not be produced — one of the bodies has no surface to write"};
// add_body pairs this text with the kind result_invalid, as the failure lies in the mesh that came
// out and not in the arguments passed.
constexpr MessageTemplate k3mfNotClosed{
    "kernel.bodies_not_come_out_closed_correctly",
    "One of the bodies did not come out as a closed, correctly-oriented mesh and would be rejected by a slicer — "
    "check the model for self-intersections"};
constexpr MessageTemplate k3mfWriterEmpty{"kernel.3mf_writer_reported_success_but_produced",
                                          "The 3MF writer reported success but produced no data"};
constexpr MessageTemplate k3mfNotProduced{"kernel.3mf_file_not_produced", "The 3MF file could not be produced: {because}"};

// lib3mf's reading grows with the square of the build's items: this many take it a few seconds,
// and a print plate holds a few hundred.
constexpr std::uint64_t kMax3mfBuildItems = 10'000;
constexpr MessageTemplate k3mfTooManyItems{
    "kernel.3mf_file_places_too_many_items",
    "That 3MF file places more than {limit} items in its build — too many to read"};

// What one package may unpack to, all parts together: ten times the model of a large print plate,
// and short of what would hold the command thread for more than seconds while it inflates.
constexpr std::uint64_t kMax3mfUnpackedBytes = std::uint64_t{1} << 30;
constexpr MessageTemplate k3mfUnpacksTooLarge{
    "kernel.3mf_file_unpacks_too_large",
    "That 3MF file says it unpacks to {size} bytes, more than the {limit} Kelvo unpacks from one file - nothing was "
    "unpacked"};
// {part} is the zip entry's name, taken from the first entry found to unpack past its stated size.
constexpr MessageTemplate k3mfPartUnderstated{
    "kernel.3mf_part_unpacks_past_its_size",
    "That 3MF file's part {part} unpacks to more than the size the file states for it, so the file is damaged or "
    "made to exhaust memory"};

// lib3mf's number for millimetres, written by write_3mf and used as the starting value in
// read_model. It is also an index into kFactors, where entry 1 holds the factor 1.0.
constexpr DWORD kMillimetre = 1;

constexpr MessageTemplate k3mfUnitUnknown{
    "kernel.3mf_file_unit_unknown",
    "That 3MF file gives its unit as \"{unit}\", which is none of the six a 3MF file may name: micron, "
    "millimeter, centimeter, inch, foot or meter"};
constexpr MessageTemplate k3mfCoordinateMissing{
    "kernel.3mf_vertex_coordinate_missing",
    "That 3MF file gives vertex {vertex} of object {object} no {axis} coordinate"};
constexpr MessageTemplate k3mfCoordinateUnread{
    "kernel.3mf_vertex_coordinate_not_number",
    "That 3MF file gives vertex {vertex} of object {object} the {axis} coordinate \"{value}\", which is not a "
    "number"};
constexpr MessageTemplate k3mfIdUnread{
    "kernel.3mf_file_id_not_whole",
    "That 3MF file gives {element} the {attribute} \"{value}\", which is no 3MF id: ids are whole numbers from 1 to "
    "2147483647, and what it names cannot be told"};
// {count} is how many vertices the object had given when the triangle was reached, which lets the
// text state the valid range: after 8 vertices the numbers 0 to 7 are good and "8" is reported.
constexpr MessageTemplate k3mfTriangleIndex{
    "kernel.3mf_triangle_names_no_vertex",
    "That 3MF file gives triangle {triangle} of object {object} the vertex \"{value}\" as its corner v{corner}, where "
    "the object gives {count, plural, one {one vertex, numbered 0} other {# vertices, numbered from 0}} before it"};
constexpr MessageTemplate k3mfTagTooLong{
    "kernel.3mf_file_tag_too_long",
    "That 3MF file writes a {element} tag of more than {limit} bytes, longer than any Kelvo reads"};
// {zero} must arrive as the word "yes" or another word, since select matches text;
// refuse_flattened does that translation from the bool.
constexpr MessageTemplate k3mfItemFlattened{
    "kernel.3mf_build_item_flattens",
    "That 3MF file places build item {item} (object {object}) by a transform that flattens it to nothing: its "
    "matrix is {zero, select, yes {all zero} other {singular}}, so no solid is left of it"};
constexpr MessageTemplate k3mfComponentFlattened{
    "kernel.3mf_component_flattens",
    "That 3MF file places component {component} of object {parent} (object {object}) by a transform that flattens "
    "it to nothing: its matrix is {zero, select, yes {all zero} other {singular}}, so no solid is left of it"};

// Millimetres per unit of lib3mf's unit numbers: micron, millimetre, centimetre, inch, foot, metre;
// nothing for any other, which the look inside the package has already refused by its name.
std::optional<double> millimetres_per_unit(DWORD unit) {
  // The position in the table is lib3mf's unit number, so the order must not change: unit 3 gives
  // 25.4, and a vertex at 2 inches lands at 50.8 mm.
  constexpr double kFactors[] = {0.001, 1.0, 10.0, 25.4, 304.8, 1000.0};
  // DWORD is unsigned, so this one test bounds the index on both sides: 5 gives 1000.0 and 6 gives
  // nothing.
  if (unit >= std::size(kFactors)) return std::nullopt;
  return kFactors[unit];
}

// Turns the first fault ModelScan met into its message and returns an empty mesh, so that read_3mf
// can return the call directly. Several fields of the fault change meaning with its kind, so each
// case must read them the way ModelScan filled them.
ImportedMesh refuse_fault(const ModelFault& fault, KernelError& error) {
  // One character, either x, y or z for a coordinate or a placeholder for kinds that have no axis.
  const std::string axis(1, fault.axis);
  switch (fault.kind) {
    case ModelFault::Kind::unit:
      error.set(k3mfUnitUnknown, {{"unit", fault.value}});
      break;
    case ModelFault::Kind::coordinate_missing:
      error.set(k3mfCoordinateMissing, {{"vertex", fault.vertex}, {"object", fault.object}, {"axis", axis}});
      break;
    case ModelFault::Kind::coordinate_unread:
      error.set(k3mfCoordinateUnread,
                {{"vertex", fault.vertex}, {"object", fault.object}, {"axis", axis}, {"value", fault.value}});
      break;
    case ModelFault::Kind::id_unread:
      error.set(k3mfIdUnread, {{"element", fault.element}, {"attribute", fault.attribute}, {"value", fault.value}});
      break;
    case ModelFault::Kind::triangle_index:
      // For this kind the fault's vertex field carries the triangle's number, counted from 0, and
      // its axis field the corner digit 1, 2 or 3.
      error.set(k3mfTriangleIndex, {{"triangle", fault.vertex},
                                    {"object", fault.object},
                                    {"value", fault.value},
                                    {"corner", std::string(1, fault.axis)},
                                    {"count", fault.count}});
      break;
    case ModelFault::Kind::tag_too_long:
    case ModelFault::Kind::none:
      // Here the value field holds the element's name, such as vertex, and not an attribute's
      // text. A fault of kind none would land here too, but read_3mf tests for that before it
      // calls.
      error.set(k3mfTagTooLong, {{"element", fault.value}, {"limit", kMost3mfTag}});
      break;
  }
  return {};
}

// Picks between two messages for a transform that leaves no volume, and like refuse_fault returns
// an empty mesh for the caller to pass on.
ImportedMesh refuse_flattened(const FlatPlacement& flat, KernelError& error) {
  // A component number of 0 means the build item's own transform is the flat one; otherwise the
  // component and the parent object holding it are named.
  if (flat.component == 0) {
    error.set(k3mfItemFlattened, {{"item", flat.item}, {"object", flat.object}, {"zero", flat.zero ? "yes" : "no"}});
  } else {
    error.set(k3mfComponentFlattened, {{"component", flat.component},
                                       {"parent", flat.parent},
                                       {"object", flat.object},
                                       {"zero", flat.zero ? "yes" : "no"}});
  }
  return {};
}

Lib3mfHandle new_model() {
  Lib3mfHandle model;
  // No model exists yet to pass along, so nullptr stands where the later calls give the handle
  // they worked on.
  check_lib3mf(NMR::lib3mf_createmodel(model.slot()), nullptr);
  return model;
}

// Loads the package into a lib3mf model, gathers the placed triangles, scales them to millimetres
// and notes the farthest vertex. Refusals set error and return an empty mesh, while a Lib3mfError
// leaves this function and is handled in read_3mf.
ImportedMesh read_model(std::string_view bytes, KernelError& error) {
  Lib3mfHandle model = new_model();
  Lib3mfHandle reader;
  check_lib3mf(NMR::lib3mf_model_queryreader(model.get(), "3mf", reader.slot()), model.get());
  // lib3mf asks for a buffer it may write to.
  std::vector<BYTE> copy(bytes.begin(), bytes.end());
  check_lib3mf(NMR::lib3mf_reader_readfrombuffer(reader.get(), copy.data(), copy.size()), reader.get());
  copy = {};
  DWORD unit = kMillimetre;
  check_lib3mf(NMR::lib3mf_model_getunit(model.get(), &unit), model.get());
  const std::optional<double> factor = millimetres_per_unit(unit);
  // Without a factor the size of the model is unknown, so it is refused instead of being read as
  // millimetres.
  if (!factor) {
    error.set(k3mfNotRead, {{"because", std::string("its unit is none of the six a 3MF file may name")}});
    return {};
  }
  BuildTriangles build = gather_3mf_build(model.get());
  // The three refusals come before the triangles are used. A flat placement is tested first, so it
  // is the one reported if the gathering also flagged depth or count.
  if (build.flat) return refuse_flattened(*build.flat, error);
  if (build.too_deep) {
    error.set(k3mfTooDeep);
    return {};
  }
  if (build.too_many) {
    error.set(k3mfTooManyTriangles, {{"limit", kMax3mfTriangles}});
    return {};
  }
  ImportedMesh mesh;
  // Just the two arrays are moved out; build.placed stays in place because the search for the
  // farthest vertex's origin needs it below.
  mesh.positions = std::move(build.triangles.positions);
  mesh.indices = std::move(build.triangles.triangles);
  // Besides refusing an empty result, this guarantees at least one position, which the lookup of
  // the farthest vertex relies on.
  if (mesh.positions.empty() || mesh.indices.empty()) {
    error.set(k3mfNoTriangles);
    return {};
  }
  // Scaling comes before bound_positions so that the check sees the final values: 1e308 in metres
  // is finite as read but becomes infinite when multiplied by 1000.
  for (double& value : mesh.positions) value *= *factor;
  if (!bound_positions(mesh)) {
    error.set(k3mfNotRead, {{"because", std::string("a vertex lies at a coordinate that is not a finite number")}});
    return {};
  }
  // Where the farthest vertex lands, its unit and its placements applied, and what placed it there.
  std::size_t farthest = 0;
  // Any absolute value beats -1, so the first vertex is taken even when the whole mesh sits at the
  // origin.
  double reach = -1.0;
  // Positions are a flat run of x, y, z, so vertex v starts at 3 * v and the loop ends when that
  // start passes the array.
  for (std::size_t v = 0; 3 * v < mesh.positions.size(); ++v) {
    const double* at = &mesh.positions[3 * v];
    // Distance is the largest absolute coordinate, not the straight-line length: a vertex at (3,
    // -4, 0) reaches 4, not 5.
    const double here = std::max({std::abs(at[0]), std::abs(at[1]), std::abs(at[2])});
    // The strict comparison keeps the earliest vertex when several reach equally far.
    if (here > reach) {
      reach = here;
      farthest = v;
    }
  }
  mesh.farthest = {mesh.positions[3 * farthest], mesh.positions[3 * farthest + 1], mesh.positions[3 * farthest + 2]};
  // The blocks must be in rising order of their first vertex. upper_bound finds the first block
  // that starts after the farthest vertex, and the one before it holds that vertex: with blocks
  // starting at 0, 8 and 20, vertex 9 stops at 20 and steps back to 8.
  const auto block = std::upper_bound(build.placed.begin(), build.placed.end(), farthest,
                                      [](std::size_t v, const PlacedVertices& p) { return v < p.first; });
  // If no block starts at or before the vertex there is nothing to step back to, and
  // farthest_where is left as it was.
  if (block != build.placed.begin()) {
    const PlacedVertices& from = *std::prev(block);
    // Subtracting the block's start turns the number in the merged mesh into one within the placed
    // block, so vertex 9 in a block starting at 8 is named as vertex 1.
    mesh.farthest_where = "vertex " + std::to_string(farthest - from.first) + " of object " + std::to_string(from.object) +
                          ", as build item " + std::to_string(from.item) + " places it,";
  }
  return mesh;
}

// The base materials as one group of the model; the group's resource id, or nothing without any.
struct MaterialGroup {
  Lib3mfHandle group;
  // Stays 0 when there are no materials; add_body reads it just for a body with a look, which
  // needs a material to exist.
  DWORD id = 0;
  std::vector<DWORD> properties;  // each material's index in the group, in list order
};

// Creates one group and records the index lib3mf returns for each material, so that a look, which
// counts in list order, is translated through properties instead of being assumed equal to
// lib3mf's own index.
MaterialGroup add_materials(Lib3mfInstance model, const std::vector<BaseMaterial>& materials) {
  MaterialGroup added;
  // No group is created for an empty list, so a file without materials carries no empty resource.
  if (materials.empty()) return added;
  check_lib3mf(NMR::lib3mf_model_addbasematerialgroup(model, added.group.slot()), model);
  check_lib3mf(NMR::lib3mf_resource_getresourceid(added.group.get(), &added.id), added.group.get());
  for (const BaseMaterial& material : materials) {
    DWORD index = 0;
    check_lib3mf(NMR::lib3mf_basematerial_addmaterialutf8(added.group.get(), material.name.c_str(), material.red,
                                                          material.green, material.blue, &index),
                 added.group.get());
    added.properties.push_back(index);
  }
  return added;
}

// Adds the body's triangles as a named object with its look and places it once; the triangles
// written, or nothing with the refusal set.
std::optional<std::uint64_t> add_body(Lib3mfInstance model, const TopoDS_Shape& body, const std::string& name,
                                      const MaterialGroup& materials, std::optional<std::uint32_t> look,
                                      KernelError& error) {
  Lib3mfMesh triangles = shape_to_3mf_mesh(body);
  // Checked before the object is created, so a body without a surface adds nothing to the model.
  if (triangles.vertices.empty() || triangles.triangles.empty()) {
    error.set(k3mfNoSurface);
    return std::nullopt;
  }
  Lib3mfHandle object;
  check_lib3mf(NMR::lib3mf_model_addmeshobject(model, object.slot()), model);
  check_lib3mf(NMR::lib3mf_object_setnameutf8(object.get(), name.empty() ? kUnnamedBody : name.c_str()), object.get());
  check_lib3mf(NMR::lib3mf_meshobject_setgeometry(object.get(), triangles.vertices.data(),
                                                  static_cast<DWORD>(triangles.vertices.size()),
                                                  triangles.triangles.data(),
                                                  static_cast<DWORD>(triangles.triangles.size())),
               object.get());
  // A body without a look gets no property at all. The index into properties below is not tested
  // here: write_3mf has already refused any look at or past the number of materials.
  if (look) {
    Lib3mfHandle property;
    check_lib3mf(NMR::lib3mf_object_createdefaultpropertyhandler(object.get(), property.slot()), object.get());
    check_lib3mf(NMR::lib3mf_defaultpropertyhandler_setbasematerial(property.get(), materials.id,
                                                                    materials.properties[*look]),
                 property.get());
  }
  // lib3mf judges the geometry it was just given, so this has to follow setgeometry. It starts at
  // 0, which counts as not closed.
  BOOL closed = 0;
  check_lib3mf(NMR::lib3mf_meshobject_ismanifoldandoriented(object.get(), &closed), object.get());
  if (closed == 0) {
    error.kind = KernelError::Kind::result_invalid;
    error.set(k3mfNotClosed);
    return std::nullopt;
  }
  Lib3mfHandle item;
  // An object is part of the build once an item places it, and that happens after the closed
  // check. The null transform leaves the body at the coordinates its vertices already have.
  check_lib3mf(NMR::lib3mf_model_addbuilditem(model, object.get(), nullptr, item.slot()), model);
  // The count goes back for write_3mf to add up; it cannot be 0 here, as an empty mesh was refused
  // above.
  return triangles.triangles.size();
}

// Asks the writer for the size, allocates a string of that length and has the package written
// straight into it. An empty result is refused by write_3mf.
std::string model_bytes(Lib3mfInstance model) {
  Lib3mfHandle writer;
  check_lib3mf(NMR::lib3mf_model_querywriter(model, "3mf", writer.slot()), model);
  ULONG64 size = 0;
  check_lib3mf(NMR::lib3mf_writer_getstreamsize(writer.get(), &size), writer.get());
  std::string bytes(size, '\0');
  if (size > 0) {
    check_lib3mf(NMR::lib3mf_writer_writetobuffer(writer.get(), reinterpret_cast<BYTE*>(bytes.data()), size),
                 writer.get());
  }
  // lib3mf's zip64 frame hides the model from many readers; a package past the plain frame's
  // limits is kept as lib3mf wrote it.
  std::optional<std::string> plain = plain_zip(bytes);
  return plain ? std::move(*plain) : bytes;
}

}  // namespace

// Looks through the package first and hands it to lib3mf once the limits and values have passed.
// The order matters: size, item count and loosely read values must be settled before lib3mf starts
// its own costly parse.
ImportedMesh read_3mf(std::string_view bytes, KernelError& error) {
  if (bytes.empty()) {
    error.set(k3mfEmpty);
    return {};
  }
  const Package3mfLook look = look_inside_3mf(bytes, kMax3mfBuildItems, kMax3mfUnpackedBytes);
  if (look.too_large) {
    error.set(k3mfUnpacksTooLarge, {{"size", look.stated}, {"limit", kMax3mfUnpackedBytes}});
    return {};
  }
  if (!look.understated.empty()) {
    error.set(k3mfPartUnderstated, {{"part", look.understated}});
    return {};
  }
  // The count is filled in together with readable, so it is tested only for a package that was
  // read. One that could not be read falls through to lib3mf, whose own words then explain the
  // refusal.
  if (look.readable && look.items > kMax3mfBuildItems) {
    error.set(k3mfTooManyItems, {{"limit", kMax3mfBuildItems}});
    return {};
  }
  if (look.fault.kind != ModelFault::Kind::none) return refuse_fault(look.fault, error);
  return guarded_exchange(kRefusedImport, error, [&] {
    // Lib3mfError is caught inside the guard so that its text reaches the message.
    try {
      return read_model(bytes, error);
    } catch (const Lib3mfError& failure) {
      // Starts from a fresh error, so nothing set before the exception stays beside the new
      // message.
      error = KernelError{};
      error.set(k3mfNotRead, {{"because", std::string(failure.what())}});
      return ImportedMesh{};
    }
  });
}

// Checks the lists, meshes all bodies together, then adds them one by one to a single model. Any
// refusal returns an empty MeshFile, so a file lacking some of its bodies is not handed out.
MeshFile write_3mf(const std::vector<Shape>& bodies, const std::vector<std::string>& names,
                   const std::vector<BaseMaterial>& materials, const std::vector<std::optional<std::uint32_t>>& looks,
                   double tolerance, KernelError& error) {
  if (!names.empty() && names.size() != bodies.size()) {
    error.set(kNamesPerBody);
    return {};
  }
  if (!looks.empty() && looks.size() != bodies.size()) {
    error.set(kLooksPerBody);
    return {};
  }
  // Runs before any meshing, and add_body depends on it: with 3 materials the looks 0 to 2 pass
  // and 3 is refused.
  for (const std::optional<std::uint32_t>& look : looks) {
    if (look && *look >= materials.size()) {
      error.set(kLookOutsideMaterials);
      return {};
    }
  }
  return guarded_exchange(kRefusedExport, error, [&] {
    MeshFile file;
    // All bodies are meshed in one call at the same tolerance, which also fills in
    // file.not_watertight.
    const TopoDS_Shape meshed = export_compound(bodies, tolerance, file.not_watertight, error);
    if (error.reports_failure()) return MeshFile{};
    std::vector<TopoDS_Shape> pieces;
    // Splits the meshed compound back into bodies. Names and looks are then picked by the index of
    // a piece, so the pieces must keep the order of the bodies.
    top_level_shapes(meshed, pieces);
    try {
      const Lib3mfHandle model = new_model();
      // Coordinates go out as they are and the unit tells readers they are millimetres; read_model
      // would apply a factor of 1.0 to them.
      check_lib3mf(NMR::lib3mf_model_setunit(model.get(), kMillimetre), model.get());
      // The group has to be in the model before the bodies, whose looks refer to its resource id.
      const MaterialGroup group = add_materials(model.get(), materials);
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::optional<std::uint64_t> written =
            add_body(model.get(), pieces[i], names.empty() ? std::string() : names[i], group,
                     looks.empty() ? std::nullopt : looks[i], error);
        // error was set by add_body, so the empty file is returned without touching it.
        if (!written) return MeshFile{};
        file.triangles += *written;
      }
      file.bytes = model_bytes(model.get());
    } catch (const Lib3mfError& failure) {
      error = KernelError{};
      error.set(k3mfNotProduced, {{"because", std::string(failure.what())}});
      return MeshFile{};
    }
    if (file.bytes.empty()) {
      error.set(k3mfWriterEmpty);
      return MeshFile{};
    }
    return file;
  });
}

}  // namespace kelvo::kernel
