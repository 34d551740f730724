// The browser tree: the fixed folders and construction and reference nodes here, the nodes of
// bodies, sketches, placements and user folders through one builder that indexes the document's
// lists once, so a tree of many placements and folders costs a sort, not a scan per node.
#include "modelling/document_tree.hpp"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/solid.hpp"
#include "sketch/sketch.hpp"
#include "document/assembly.hpp"
#include "document/organisation.hpp"
#include "modelling/record_json.hpp"

namespace kelvo::doc {
namespace document_tree_detail {

std::string feature_id_text(std::uint64_t number) {
  return format_entity_id(make_entity_id(EntityKind::feature, number));
}

// The entries whose face is still on the body, keyed by face id.
json face_appearances_json(const Body& body) {
  json entries = json::object();
  for (const auto& [face, colour] : body.face_appearances) {
    if (!body.has_face_number(face)) continue;
    entries[format_entity_id(make_sub_entity_id(EntityKind::face, body.number, face))] = colour_to_json(colour);
  }
  return entries;
}

// Distinct cage points that some face uses (indices past the points ignored), and faces with a point.
std::pair<std::uint64_t, std::uint64_t> cage_counts(const Cage& cage) {
  // Points are stored as flat x, y, z triples. With 12 coordinates there are 4 points; faces {0,
  // 1, 2}, {0, 2, 9} and {} then give 3 used points and 2 faces, because 9 is out of range, point
  // 3 is unused and the last face is empty.
  const std::uint64_t point_count = cage.points.size() / 3;
  std::vector<bool> used(point_count, false);
  std::uint64_t faces = 0;
  for (const auto& face : cage.faces) {
    if (!face.empty()) ++faces;
    for (std::uint32_t point : face) {
      if (point < point_count) used[point] = true;
    }
  }
  return {static_cast<std::uint64_t>(std::count(used.begin(), used.end(), true)), faces};
}

// Exact bodies get no "representation" key, so its absence means brep. The other kinds are told
// apart by the content they hold, tried in the order mesh, cage, field, and add their own size
// figures.
void add_representation(json& node, const Body& body) {
  if (body.representation == "brep") {
    // Without a shape there is no solidity to ask for, so the node carries neither flag.
    if (!body.shape || body.shape->empty()) return;
    const kernel::Solidity solidity = body.shape->shape.solidity();
    if (solidity == kernel::Solidity::sheet) node["sheet"] = true;
    if (solidity == kernel::Solidity::no_faces) node["wire"] = true;
    return;
  }
  node["representation"] = body.representation;
  if (const mesh::Triangles* mesh = body.mesh_triangles()) {
    // The index list holds three entries per triangle, so 36 entries are reported as 12 triangles.
    node["triangles"] = mesh->triangles.size() / 3;
  } else if (const Cage* cage = body.cage_part()) {
    const auto [points, faces] = cage_counts(*cage);
    node["cagePoints"] = points;
    node["cageFaces"] = faces;
    // A cage with an open edge encloses no volume, so it shares the flag that exact sheets use.
    if (cage->has_open_edge()) node["sheet"] = true;
  } else if (const std::vector<FieldNodeRecord>* field = body.field_nodes()) {
    node["fieldNodes"] = field->size();
  }
}

// The count is passed separately from the children because a shallow tree builds none: a folder
// may report 7 with no "children" key at all. Clients should read childCount to learn whether
// there is more to fetch.
json fixed_folder_node(std::string id, std::string_view name, std::uint64_t count, json children) {
  json node = {{"id", std::move(id)}, {"name", name}, {"kind", "folder"}, {"childCount", count}};
  if (!children.empty()) node["children"] = std::move(children);
  return node;
}

json leaf_node(const std::string& id, const std::string& name, std::string_view kind, bool visible) {
  return json{{"id", id}, {"name", name}, {"kind", kind}, {"visible", visible}, {"childCount", 0}};
}

// Optional properties are written only when they differ from the default, such as an opacity of
// 1.0 or a feature number of 0, so a missing key stands for that default. childCount gives the
// number of faces at any depth.
json body_node(std::int32_t depth, const Body& body) {
  json node = {{"id", body.id},       {"name", body.name},         {"kind", "body"},
               {"visible", body.visible}, {"shape", body.shape_text}, {"childCount", body.face_names.size()}};
  if (body.opacity != 1.0) node["opacity"] = body.opacity;
  if (body.material) node["material"] = material_to_json(*body.material);
  if (body.sheet_metal_rule) node["sheetMetalRule"] = sheet_metal_rule_to_json(*body.sheet_metal_rule);
  if (body.appearance) node["appearance"] = colour_to_json(*body.appearance);
  if (json faces = face_appearances_json(body); !faces.empty()) node["faceAppearances"] = std::move(faces);
  add_representation(node, body);
  if (body.feature_number != 0) node["featureId"] = feature_id_text(body.feature_number);
  // Depth 1 shows the folders, 2 the items in them and 3 the faces inside a body, hence the test
  // for more than 2.
  if (depth > 2 && !body.face_names.empty()) {
    json faces = json::array();
    // Face ids and names are read by the same position j, so both must follow the body's face
    // order.
    for (std::size_t j = 0; j < body.face_names.size(); ++j) {
      faces.push_back({{"id", body.face_id(j)}, {"name", body.face_names[j]}, {"kind", "face"}});
    }
    node["children"] = std::move(faces);
  }
  return node;
}

json sketch_node(const Document& document, std::int32_t depth, const sketch::Sketch& sketch) {
  json node = {{"id", sketch::sketch_id_text(sketch)}, {"name", sketch.name}, {"kind", "sketch"},
               {"visible", sketch.visible}, {"childCount", sketch.curves.size()}};
  const sketch::Support& support = sketch.support;
  // The kind decides which key names the support: 0 a base plane, 1 a face, 2 a construction
  // plane. Another kind adds no key. Only a face support also reports whether its reference has an
  // issue.
  if (support.kind == 0) {
    node["plane"] = sketch::base_plane_name(support.plane);
  } else if (support.kind == 1) {
    node["face"] = support.face;
    node["supportIssue"] = reference_issue_json(document.reference_issue(support));
  } else if (support.kind == 2) {
    node["constructionPlane"] = support.construction_plane;
  }
  // Curves sit one level below their sketch, like faces below a body, so they use the same depth
  // limit. Their nodes have no childCount.
  if (depth > 2 && !sketch.curves.empty()) {
    json curves = json::array();
    for (const sketch::SketchCurve& curve : sketch.curves) {
      curves.push_back({{"id", sketch::curve_id(sketch, curve.number)},
                        {"name", curve_display_name(curve)},
                        {"kind", "sketch_curve"},
                        {"construction", curve.construction},
                        {"centerline", curve.centerline},
                        {"projected", !curve.projected_from.empty()}});
    }
    node["children"] = std::move(curves);
  }
  return node;
}

// What lies in what, each list in the document's order: the document's lists read once.
class TreeBuilder {
public:
  // The indexes hold pointers into the document's lists, so a builder must not outlive the
  // document or be used after it changes.
  TreeBuilder(const Document& document, std::int32_t depth) : document_(document), depth_(depth) {
    for (const Occurrence& occurrence : document.occurrences()) {
      // A parent placement takes precedence over a folder, so an occurrence that has both is filed
      // once, under its parent.
      if (occurrence.parent) placements_in_placement_[occurrence.parent.value].push_back(&occurrence);
      else if (occurrence.folder) placements_in_folder_[occurrence.folder.value].push_back(&occurrence);
      // Numbers the placements of one component under one parent from 1, in document order. Two
      // placements of component 5 under parent 8 get 1 and 2, while one under parent 9 starts
      // again at 1. The folder is not part of the key, so moving a placement between folders does
      // not renumber it.
      const std::uint64_t ordinal = ++siblings_[{occurrence.component.value, occurrence.parent.value}];
      ordinals_.emplace(occurrence.number, ordinal);
    }
    for (const Body& body : document.bodies()) {
      // The same precedence as for placements: the occurrence wins over the folder. document_tree
      // treats a body as loose only when both are 0, so a filed body does not also appear under
      // "Bodies".
      if (body.occurrence != 0) bodies_in_placement_[body.occurrence].push_back(&body);
      else if (body.folder != 0) bodies_in_folder_[body.folder].push_back(&body);
    }
    for (const sketch::Sketch& sketch : document.sketches()) {
      if (sketch.folder != 0) sketches_in_folder_[sketch.folder].push_back(&sketch);
    }
    for (const Folder& folder : document.folders()) {
      if (folder.parent) folders_in_folder_[folder.parent.value].push_back(&folder);
    }
    // Stores the address of the name, not a copy, which again ties the builder to an unchanged
    // document.
    for (const Component& component : document.components()) component_names_.emplace(id_text(component), &component.name);
  }

  bool shows_children() const { return depth_ > 1; }

  json body(const Body& body) const { return body_node(depth_, body); }
  json sketch(const sketch::Sketch& sketch) const { return sketch_node(document_, depth_, sketch); }

  // `nesting` counts the placements and folders above this one and grows with each recursion. The
  // depth setting does not limit it: once children are shown, nested placements are followed down
  // to kMaxTreeNesting.
  json occurrence(const Occurrence& placement, int nesting) const {
    const std::string component_id = format_entity_id(make_entity_id(EntityKind::component, placement.component.value));
    const auto component = component_names_.find(component_id);
    const auto ordinal = ordinals_.find(placement.number);
    json children = json::array();
    // Adds up direct children only, and does so even when gather builds no nodes for them.
    const std::uint64_t count =
        gather(children, nesting, placements_in_placement_, placement.number,
               [&](const Occurrence& inner) { return occurrence(inner, nesting + 1); }) +
        gather(children, nesting, bodies_in_placement_, placement.number, [&](const Body& b) { return body(b); });
    // A component that is not in the index leaves the name empty instead of failing. Ordinals
    // start at 1, so 0 marks a placement that was not numbered.
    json node = {{"id", id_text(placement)},
                 {"name", component == component_names_.end() ? std::string() : *component->second},
                 {"kind", "occurrence"},
                 {"componentId", component_id},
                 {"ordinal", ordinal == ordinals_.end() ? 0 : ordinal->second},
                 {"grounded", placement.grounded},
                 {"childCount", count}};
    if (placement.feature) node["featureId"] = feature_id_text(placement.feature.value);
    if (placement.appearance) node["appearance"] = colour_to_json(*placement.appearance);
    if (!children.empty()) node["children"] = std::move(children);
    return node;
  }

  // A folder can hold folders, placements, bodies and sketches, and its count covers all four. The
  // parameter hides the method of the same name, which is why the recursion is written
  // this->folder.
  json folder(const Folder& folder, int nesting) const {
    json children = json::array();
    const std::uint64_t count =
        gather(children, nesting, folders_in_folder_, folder.number,
               [&](const Folder& inner) { return this->folder(inner, nesting + 1); }) +
        gather(children, nesting, placements_in_folder_, folder.number,
               [&](const Occurrence& placement) { return occurrence(placement, nesting + 1); }) +
        gather(children, nesting, bodies_in_folder_, folder.number, [&](const Body& b) { return body(b); }) +
        gather(children, nesting, sketches_in_folder_, folder.number,
               [&](const sketch::Sketch& s) { return sketch(s); });
    json node = {{"id", id_text(folder)}, {"name", folder.name}, {"kind", "folder"}, {"childCount", count}};
    if (!children.empty()) node["children"] = std::move(children);
    return node;
  }

private:
  // Counts what `index` files under `key`, and builds its nodes when the depth shows them.
  template <typename T, typename Build>
  std::uint64_t gather(json& children, int nesting, const std::map<std::uint64_t, std::vector<const T*>>& index,
                       std::uint64_t key, Build build) const {
    const auto found = index.find(key);
    if (found == index.end()) return 0;
    // The nesting limit bounds the recursion even if parent links formed a loop. At the limit the
    // items are still counted: with three of them, the function returns 3 and adds nothing to
    // `children`.
    if (shows_children() && nesting < kMaxTreeNesting) {
      for (const T* item : found->second) children.push_back(build(*item));
    }
    return found->second.size();
  }

  // Held by reference, so the document must live as long as the builder.
  const Document& document_;
  std::int32_t depth_;
  std::map<std::uint64_t, std::vector<const Occurrence*>> placements_in_placement_;
  std::map<std::uint64_t, std::vector<const Occurrence*>> placements_in_folder_;
  std::map<std::uint64_t, std::vector<const Body*>> bodies_in_placement_;
  std::map<std::uint64_t, std::vector<const Body*>> bodies_in_folder_;
  std::map<std::uint64_t, std::vector<const sketch::Sketch*>> sketches_in_folder_;
  std::map<std::uint64_t, std::vector<const Folder*>> folders_in_folder_;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> siblings_;  // (component, parent)
  std::map<std::uint64_t, std::uint64_t> ordinals_;  // by placement number; the first wins
  std::map<std::string, const std::string*, std::less<>> component_names_;  // by id text; the first wins
};

// Reports one issue even if several references are broken. Those from plane_reference_issues come
// first, then the entity references in the order edge, cylinder, normal, points, curve. The result
// is JSON null when none has an issue.
json plane_base_issue(const Document& document, const ConstructionPlane& plane) {
  for (const std::optional<ReferenceIssue>& issue : document.plane_reference_issues(plane)) {
    if (issue) return reference_issue_json(issue);
  }
  // Collects addresses to avoid copying the strings; they stay valid because `plane` is not
  // changed here.
  std::vector<const std::string*> references = {&plane.edge, &plane.cylinder, &plane.normal};
  for (const std::string& point : plane.points) references.push_back(&point);
  references.push_back(&plane.curve);
  for (const std::string* reference : references) {
    if (std::optional<ReferenceIssue> issue = document.entity_reference_issue(*reference)) {
      return reference_issue_json(issue);
    }
  }
  return nullptr;
}

// Lists planes, axes, points and coordinate systems. document_tree computes the folder's count
// from the sizes of the same four lists, so a kind added here must be added to that sum as well.
json construction_children(const Document& document) {
  json nodes = json::array();
  for (const ConstructionPlane& plane : document.planes()) {
    json node = leaf_node(id_text(plane), plane.name, "construction_plane", plane.visible);
    node["planeType"] = plane.type;
    node["baseIssue"] = plane_base_issue(document, plane);
    nodes.push_back(std::move(node));
  }
  for (const ConstructionAxis& axis : document.axes()) {
    json node = leaf_node(id_text(axis), axis.name, "construction_axis", axis.visible);
    node["axisType"] = axis.type;
    node["cylinderIssue"] = reference_issue_json(document.entity_reference_issue(axis.cylinder));
    nodes.push_back(std::move(node));
  }
  for (const ConstructionPoint& point : document.points()) {
    json node = leaf_node(id_text(point), point.name, "construction_point", point.visible);
    node["pointType"] = point.type;
    node["entityIssue"] = reference_issue_json(document.entity_reference_issue(point.entity));
    nodes.push_back(std::move(node));
  }
  for (const CoordinateSystem& system : document.coordinate_systems()) {
    json node = leaf_node(id_text(system), system.name, "coordinate_system", system.visible);
    node["csType"] = system.type;
    nodes.push_back(std::move(node));
  }
  return nodes;
}

// Holds reference meshes and canvases. As with the construction folder, the count is summed in
// document_tree and must cover the same lists.
json reference_children(const Document& document) {
  json nodes = json::array();
  for (const ReferenceMesh& mesh : document.reference_meshes()) {
    json node = leaf_node(id_text(mesh), mesh.name, "reference_mesh", mesh.visible);
    node["format"] = mesh.format;
    node["triangles"] = mesh.triangles.size() / 3;
    nodes.push_back(std::move(node));
  }
  for (const Canvas& canvas : document.canvases()) {
    json node = leaf_node(id_text(canvas), canvas.name, "canvas", canvas.visible);
    node["format"] = canvas.format;
    node["widthPx"] = canvas.width_px;
    node["heightPx"] = canvas.height_px;
    nodes.push_back(std::move(node));
  }
  return nodes;
}

json origin_children(const Document& document) {
  json planes = json::array();
  // The enum value doubles as the index into the visibility flags, so the order of the enum and of
  // those flags must match. The caller states a fixed count of 3 for this list.
  for (const sketch::Plane plane : {sketch::Plane::xy, sketch::Plane::xz, sketch::Plane::yz}) {
    planes.push_back(leaf_node(sketch::base_plane_id(plane), std::string(sketch::base_plane_name(plane)),
                               "origin_plane", document.origin_plane_visible()[static_cast<std::size_t>(plane)]));
  }
  return planes;
}

// Stands in for a node outside the page so that its descendants keep their place in the tree. The
// original childCount is kept and can exceed the number of children listed.
json stub_of(const json& node, json children) {
  json stub = {{"id", node.at("id")}, {"name", node.at("name")}, {"kind", node.at("kind")}, {"partial", true}};
  // Looked up instead of read with at(), because face and curve nodes carry no such key and at()
  // would throw.
  if (auto count = node.find("childCount"); count != node.end()) stub["childCount"] = *count;
  stub["children"] = std::move(children);
  return stub;
}

// Copies key by key, so a large subtree is not duplicated just to be thrown away.
json without_children(const json& node) {
  json copy = json::object();
  for (const auto& [key, value] : node.items()) {
    if (key != "children") copy[key] = value;
  }
  return copy;
}

}  // namespace document_tree_detail

using namespace document_tree_detail;

// Capitalises the kind name by ASCII offset and appends the number: "line" with number 3 becomes
// "Line3". This relies on kind names that are not empty and begin with a lowercase letter a to z.
std::string curve_display_name(const sketch::SketchCurve& curve) {
  std::string name(sketch::curve_kind_name(curve.kind));
  name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return name + std::to_string(curve.number);
}

json body_tree_node(const Document&, std::int32_t depth, const Body& body) { return body_node(depth, body); }

json sketch_tree_node(const Document& document, std::int32_t depth, const sketch::Sketch& sketch) {
  return sketch_node(document, depth, sketch);
}

// Indexes the whole document to build one node. Code that needs many nodes should share one
// TreeBuilder, as document_tree does.
json occurrence_tree_node(const Document& document, std::int32_t depth, const Occurrence& occurrence) {
  return TreeBuilder(document, depth).occurrence(occurrence, 0);
}

json folder_tree_node(const Document& document, std::int32_t depth, const Folder& folder) {
  return TreeBuilder(document, depth).folder(folder, 0);
}

// A depth of 0 or less gives the root alone, 1 adds the top-level folders with their counts, 2
// adds their contents, and 3 or more adds faces and curves.
json document_tree(const Document& document, std::int32_t depth) {
  const TreeBuilder builder(document, depth);
  const bool shown = depth > 1;

  json loose_bodies = json::array();
  // Counted apart from the array, which stays empty at shallow depths while the folder must still
  // report the true number.
  std::uint64_t body_count = 0;
  for (const Body& body : document.bodies()) {
    // Has to mirror the filing rules in TreeBuilder's constructor; if the two differed, a body
    // could appear twice or drop out of the tree.
    if (body.occurrence != 0 || body.folder != 0) continue;
    ++body_count;
    if (shown) loose_bodies.push_back(builder.body(body));
  }
  json loose_sketches = json::array();
  std::uint64_t sketch_count = 0;
  for (const sketch::Sketch& sketch : document.sketches()) {
    if (sketch.folder != 0) continue;
    ++sketch_count;
    if (shown) loose_sketches.push_back(builder.sketch(sketch));
  }
  json top_placements = json::array();
  std::uint64_t placement_count = 0;
  for (const Occurrence& occurrence : document.occurrences()) {
    if (occurrence.parent || occurrence.folder) continue;
    ++placement_count;
    // Starts at nesting 1 because the fixed folder already sits above the placement, whereas the
    // single-node functions start at 0.
    if (shown) top_placements.push_back(builder.occurrence(occurrence, 1));
  }
  json top_folders = json::array();
  for (const Folder& folder : document.folders()) {
    // Built at any depth, since the root's childCount needs their number and depth 1 shows them
    // without contents.
    if (!folder.parent) top_folders.push_back(builder.folder(folder, 1));
  }

  // The 6 stands for the fixed folders added below, Origin to Placements. With two top-level user
  // folders the root reports 8. Adding or removing a fixed folder means changing this number too.
  json root = {
      {"id", document.id()}, {"name",
          document.name()}, {"kind", "document"}, {"units", document.units()}, {"childCount", 6 + top_folders.size()}};
  if (depth <= 0) return root;
  json children = json::array();
  children.push_back(
      fixed_folder_node(document.id() + "/origin", "Origin", 3, shown ? origin_children(document) : json::array()));
  children.push_back(fixed_folder_node(document.bodies_folder_id(), "Bodies", body_count, std::move(loose_bodies)));
  children.push_back(
      fixed_folder_node(document.sketches_folder_id(), "Sketches", sketch_count, std::move(loose_sketches)));
  const std::uint64_t construction_count = document.planes().size() + document.axes().size() +
                                           document.points().size() + document.coordinate_systems().size();
  children.push_back(fixed_folder_node(document.construction_folder_id(), "Construction", construction_count,
                                       shown ? construction_children(document) : json::array()));
  children.push_back(fixed_folder_node(document.reference_folder_id(), "Reference",
                                       document.reference_meshes().size() + document.canvases().size(),
                                       shown ? reference_children(document) : json::array()));
  children.push_back(
      fixed_folder_node(document.placements_folder_id(), "Placements", placement_count, std::move(top_placements)));
  // User folders come after the fixed ones, so the first six positions under the root do not
  // depend on what the user has created.
  for (json& folder : top_folders) children.push_back(std::move(folder));
  root["children"] = std::move(children);
  return root;
}

// Counts the node itself and everything below it. TreePager numbers the same nodes from 0, so
// valid start values run from 0 to this total minus 1.
std::uint64_t count_tree_nodes(const json& node) {
  std::uint64_t count = 1;
  if (auto children = node.find("children"); children != node.end()) {
    for (const json& child : *children) count += count_tree_nodes(child);
  }
  return count;
}

// Walks in preorder and returns the part of the subtree that belongs to the page. Take a root 0
// with children A 1 and B 4, where A holds 2 and 3. With start 2 and limit 1, node 2 is emitted,
// node 3 sets `next` to 3, and the result is node 2 inside stubs of A and the root.
std::optional<json> TreePager::walk(const json& node) {
  // The index is taken before the children are visited, so a parent precedes its descendants and
  // uses up its own slot on the page first.
  const std::uint64_t index = visited++;
  const bool on_page = index >= start;
  if (on_page) {
    if (emitted >= limit) {
      // Records where the following page starts. With a limit of 0 this happens at the first node
      // in range, so nothing is emitted and `next` equals `start`.
      if (!next) next = index;
      return std::nullopt;
    }
    ++emitted;
  }
  json gathered = json::array();
  if (auto children = node.find("children"); children != node.end()) {
    for (const json& child : *children) {
      // Once the page is full no later sibling can belong to it, so the walk unwinds without
      // visiting the rest. This is why the total is counted separately.
      if (next) break;
      if (std::optional<json> part = walk(child)) gathered.push_back(std::move(*part));
    }
  }
  if (!on_page) {
    // A node before the page with nothing on it below is dropped; one with such descendants is
    // kept as a stub, which does not count towards the limit.
    if (gathered.empty()) return std::nullopt;
    return stub_of(node, std::move(gathered));
  }
  json copy = without_children(node);
  if (!gathered.empty()) copy["children"] = std::move(gathered);
  return copy;
}

// Rebuilds the whole tree for every page. The indices are positions in that tree, so `next`
// continues correctly only with the same depth and an unchanged document.
TreePage tree_page(const Document& document, std::int32_t depth, std::uint64_t limit, std::uint64_t start) {
  const json whole = document_tree(document, depth);
  TreePage page;
  page.tree = nullptr;
  page.total = count_tree_nodes(whole);
  // A start past the end is not an error: the page keeps a null tree but still reports the total,
  // from which a client can correct its position.
  if (start >= page.total) return page;
  TreePager pager{start, limit, 0, 0, std::nullopt};
  // walk gives nothing when no node fitted, as with a limit of 0, and the tree then stays null.
  if (std::optional<json> walked = pager.walk(whole)) page.tree = std::move(*walked);
  page.returned = pager.emitted;
  page.next = pager.next;
  return page;
}

}  // namespace kelvo::doc
