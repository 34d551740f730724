#pragma once
// Bought standard parts as recipes: the bus commands that model a socket head cap screw, a hex nut,
// a plain washer, a heat-set insert or a deep-groove ball bearing from one row of the shipped hole
// table, the designation the part is known by, and the radius and pitch of its cosmetic thread.
//
// Every number comes from the shipped table only, never from a user's overlay, so a document
// rebuilds the same part on every machine. A recipe runs in a fresh scratch document, so the ids it
// names (bd:1, bd:2, sk:1, pr:1.0) are fixed. Every part stands on +Z through the origin: a screw's
// head above z = 0 and its shank below, an insert below z = 0 with its top flush, the rest above.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assembly/assembly_refusal.hpp"
#include "document/recorded.hpp"
#include "kelvo/geometry.hpp"
#include "kelvo/hole.hpp"

namespace kelvo::doc {
struct Body;
struct Component;
class Document;
struct ResultBody;
}  // namespace kelvo::doc

namespace kelvo::assembly {

struct StandardPartPlan {
  std::string name;  // the designation: the component's name and the key a later insert finds it by
  doc::Recorded steps;  // the recipe, in the document file's form
  double threadRadius = 0.0;  // of the cylindrical faces that carry the thread; 0: no thread
  double pitch = 0.0;         // 0: no thread

  bool threaded() const { return threadRadius > 0.0 && pitch > 0.0; }
};

enum class StandardPart { socketHeadCapScrew, hexNut, washer, insert, bearing };

// The part named by the command's `part` text; none for any other text.
std::optional<StandardPart> standard_part_named(std::string_view part);

// "socket head cap screw", "hex nut", "heat-set insert", "bearing", and "washer" for anything else.
std::string_view standard_part_kind_word(std::string_view part);
// The leading words of a hardware reference that begin with a capital or a digit, up to a colon
// ("ISO 4762"); the part's kind word when there are none.
std::string designation_prefix(std::string_view standard_ref, std::string_view part);
// The reference cut before its first '(', ':', ';' or ',', trailing blanks dropped, when 1 to 32
// characters remain; else "Heat-set insert " and the label.
std::string insert_designation(std::string_view standard_ref, std::string_view label);

// A screw, nut or washer of the size row `size` of a fastener standard, a screw `length` long.
// Refuses a size the standard lacks, a part the row does not publish, and a screw length that is
// missing or not sold.
std::optional<AssemblyRefusal> fastener_part_recipe(const catalog::HoleStandard& standard, std::string_view size,
                                                    StandardPart part, std::optional<double> length,
                                                    StandardPartPlan& plan);
// An insert or a bearing of the row `size` of an insert or bearing standard. `plan` is to be
// discarded after a refusal.
std::optional<AssemblyRefusal> bearing_or_insert_plan(const catalog::HoleStandard& standard, std::string_view size,
                                                      StandardPart part, StandardPartPlan& plan);

// What an insertion asks for; a text that was not sent as one is empty.
struct StandardPartRequest {
  std::string standard;
  std::string size;
  std::string part;
  bool length_sent = false;
  std::optional<double> length;  // when sent as a number
};

// Everything the insertion checks before it builds anything, in its order: the part's name, the
// standard (shipped ones only), the standard's kind against the part's, a length sent with a part
// other than a screw, then the part's own recipe.
std::optional<AssemblyRefusal> standard_part_plan(const StandardPartRequest& request, StandardPartPlan& plan);

// The part already in the document under a designation: the first component whose name and
// description are both that designation. Renaming it, or changing its description, makes the next
// insertion build a new one.
const doc::Component* find_standard_part(const doc::Document& document, const std::string& designation);

// The built bodies moved by `origin`, each in turn; nothing is moved when it is the origin itself.
// Refuses at the first body the kernel cannot move, naming the part by `designation`.
std::optional<AssemblyRefusal> move_to_origin(std::vector<doc::ResultBody>& bodies, const Vec3& origin,
                                              const std::string& designation);

// The ids of a body's cylindrical faces of radius `radius` (within 1e-6 mm), in face order. A face
// the kernel cannot read is passed over.
std::vector<std::string> thread_face_ids(const doc::Body& body, double radius);

}  // namespace kelvo::assembly
