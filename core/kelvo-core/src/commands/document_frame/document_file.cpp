/*
 * Writes and reads the document file, a JSON object whose core is the list of operations to
 * replay, and computes a digest of the resulting geometry. Text goes through parse_document_file
 * into read_document_json, which checks the version, then the operations, then picks up parameters
 * and branches. A refused file comes back as contents with the error fields set through fail, so
 * callers must look at those before using the operations. The digest is taken from the document's
 * bodies, not from the file's text.
 */
#include "document_frame/document_file.hpp"

#include <bit>

#include "base/journal_reader.hpp"
#include "document/document.hpp"
#include "kelvo/messages.hpp"
#include "kernel/geometry_digest.hpp"

namespace kelvo::bus {

namespace document_file_detail {

constexpr MessageTemplate file_not_json{
    "docfile.not_json",
    "That file is not valid JSON, so it is not a Kelvo document. Open it in a text editor to check it is a Kelvo "
    "document, or restore an earlier copy."};
constexpr MessageTemplate no_version{
    "docfile.no_version",
    "That file has no `kelvo` version key, so it is not a Kelvo document. Open it in a text editor to check it is a "
    "Kelvo document, or restore an earlier copy."};
// The newer argument picks the advice, so only a version above the current one suggests updating
// Kelvo.
constexpr MessageTemplate version_unread{
    "docfile.version_unread",
    "That document is format version {version} and this build of Kelvo reads versions {oldest} to {newest}. {newer, "
    "select, yes {Update Kelvo if the file came from a newer one.} other {Open it in a text editor to check it is a "
    "Kelvo document, or restore an earlier copy.}}"};
constexpr MessageTemplate no_operations{
    "docfile.no_operations",
    "That document has no `operations` list, so there is nothing to open. Open it in a text editor to check it is a "
    "Kelvo document, or restore an earlier copy."};
constexpr MessageTemplate operation_not_object{
    "docfile.operation_not_object",
    "Operation {seq} of that document is not an object, so the file is damaged. Open it in a text editor to check it "
    "is a Kelvo document, or restore an earlier copy."};
constexpr MessageTemplate operation_no_command{
    "docfile.operation_no_command",
    "Operation {seq} of that document names no command, so the file is damaged. Open it in a text editor to check it "
    "is a Kelvo document, or restore an earlier copy."};
constexpr MessageTemplate too_many_operations{
    "docfile.too_many_operations",
    "That document holds {count} operations, more than the {limit} this build of Kelvo replays, so it was not "
    "opened. Open it in a text editor to check it is a Kelvo document, or restore an earlier copy."};

// The byte string behind the digest of a document holding more than exact bodies: every count,
// index and number as eight bytes, least significant first.
class DigestBytes {
public:
  // The line break sets the text for the exact bodies apart from the binary bytes that follow it.
  explicit DigestBytes(std::string exact) : bytes_(std::move(exact)) { bytes_.push_back('\n'); }
  // Writes one bare byte with no length, so text of varying length needs its size written first,
  // as add_body_bytes does for a node's type.
  void tag(char kind) { bytes_.push_back(kind); }
  // Shifting instead of copying memory gives the same bytes on every processor: 258 becomes 2, 1
  // and six zeros.
  void count(std::uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8) bytes_.push_back(static_cast<char>((value >> shift) & 0xffu));
  }
  // Takes the exact bit pattern, so a difference in the last bit changes the digest, and 0.0 and
  // -0.0 count as different.
  void number(double value) { count(std::bit_cast<std::uint64_t>(value)); }
  // The length goes first so that neighbouring lists cannot run together: 1 followed by 2, 3
  // differs from 1, 2 followed by 3.
  void numbers(const std::vector<double>& values) {
    count(values.size());
    for (double value : values) number(value);
  }
  void indices(const std::vector<std::uint32_t>& values) {
    count(values.size());
    for (std::uint32_t value : values) count(value);
  }
  const std::string& bytes() const { return bytes_; }

private:
  std::string bytes_;
};

// Each body starts with a letter for its kind, and the order of bodies matters. The byte layout is
// part of the digest: changing a field's order or width gives unchanged models a new digest that
// no longer matches those already saved.
void add_body_bytes(DigestBytes& bytes, const doc::Body& body) {
  if (const doc::Cage* cage = body.cage_part()) {
    bytes.tag('C');
    bytes.numbers(cage->points);
    // Empty faces are left out of the count and of the list alike, so a cage with four face
    // entries of which one is empty writes a count of 3 and three faces, just as if the empty
    // entry were not there.
    std::uint64_t faces = 0;
    for (const auto& face : cage->faces) faces += face.empty() ? 0 : 1;
    bytes.count(faces);
    for (const auto& face : cage->faces) {
      if (!face.empty()) bytes.indices(face);
    }
    bytes.count(cage->creases.size());
    for (const doc::CageCrease& crease : cage->creases) {
      bytes.count(crease.from);
      bytes.count(crease.to);
      bytes.number(crease.sharpness);
    }
  } else if (const std::vector<doc::FieldNodeRecord>* nodes = body.field_nodes()) {
    bytes.tag('F');
    bytes.count(nodes->size());
    for (const doc::FieldNodeRecord& node : *nodes) {
      bytes.count(node.type.size());
      for (char c : node.type) bytes.tag(c);
      bytes.numbers(node.numbers);
      bytes.indices(node.inputs);
    }
  } else if (const mesh::Triangles* mesh = body.mesh_triangles()) {
    bytes.tag('M');
    bytes.numbers(mesh->positions);
    bytes.indices(mesh->triangles);
  } else {
    // An exact body adds only its letter, since its shape is already in the text DigestBytes was
    // built from; the letter keeps its place among the other bodies.
    bytes.tag('B');
  }
}

// Writes exactly the three members that read_parameters requires of each entry, so the two must
// change together.
json parameters_json(const std::vector<doc::DocumentParameter>& parameters) {
  json list = json::array();
  for (const doc::DocumentParameter& parameter : parameters) {
    list.push_back({{"expression", parameter.expression},
                    {"kind", doc::parameter_kind_name(parameter.kind)},
                    {"name", parameter.name}});
  }
  return list;
}

// A list this build cannot read whole is no start for a replay: none.
SavedParameters read_parameters(const json& file) {
  auto list = file.find("parameters");
  // A missing list gives none, whereas an empty array gives a list with nothing in it. The length
  // cap is the one used for operations.
  if (list == file.end() || !list->is_array() || list->size() > kMaxDocumentOperations) return std::nullopt;
  std::vector<doc::DocumentParameter> parameters;
  parameters.reserve(list->size());
  for (const json& entry : *list) {
    if (!entry.is_object()) return std::nullopt;
    const auto name = entry.find("name");
    const auto expression = entry.find("expression");
    const auto kind = entry.find("kind");
    if (name == entry.end() || !name->is_string() || expression == entry.end() || !expression->is_string() ||
        kind == entry.end() || !kind->is_string()) {
      return std::nullopt;
    }
    const std::optional<doc::ParameterKind> read_kind = doc::parse_parameter_kind(kind->get<std::string>());
    if (!read_kind) return std::nullopt;
    // The last member stays empty, as the file holds the expression and kind but no value for it.
    parameters.push_back({name->get<std::string>(), expression->get<std::string>(), *read_kind, std::nullopt});
  }
  return parameters;
}

}  // namespace document_file_detail

// Clears the operations so that a partly read file cannot be replayed: if the third one is
// damaged, the two already read go as well. Fields read earlier, such as the version and
// generator, stay. The text is rendered before arguments is moved away, so the move has to come
// last.
void DocumentFileContents::fail(const MessageTemplate& message, json arguments) {
  operations.clear();
  error_text = render_message(message.text, arguments);
  error_id = message.id;
  error_template = message.text;
  error_args = std::move(arguments);
}

// Stamps the current format version, whatever version the operations were first read from.
// branches is expected in the shape write_branches returns, and anything that is not an object
// adds nothing.
std::string serialise_document_file(const std::vector<journal::Record>& operations, const std::string& saved_at,
                                    const std::string& generator, const std::string& digest, const json& branches,
                                    const SavedParameters& parameters) {
  json file = {{"kelvo", kDocumentFormatVersion}, {"generator", generator}, {"savedAt", saved_at}};
  // An empty digest is left out, and reading such a file gives an empty digest again.
  if (!digest.empty()) file["geometryDigest"] = digest;
  json list = json::array();
  for (const journal::Record& record : operations) list.push_back(journal::operation_to_json(record));
  file["operations"] = std::move(list);
  // A document without parameters writes the file it always did.
  if (parameters && !parameters->empty()) file["parameters"] = document_file_detail::parameters_json(*parameters);
  if (branches.is_object()) {
    // Only these two keys are copied, so no other member of branches can overwrite a part of the
    // file.
    for (const char* key : {"currentBranch", "otherBranches"}) {
      if (auto member = branches.find(key); member != branches.end()) file[key] = *member;
    }
  }
  return dump_json(file, 2) + "\n";
}

// Rebuilds the JSON from contents already read. Unlike serialise_document_file it keeps the
// version that was read and writes no savedAt, and the result can be given to read_document_json.
json document_file_json(const DocumentFileContents& contents) {
  json file = {{"kelvo", contents.format_version}, {"generator", contents.generator}};
  if (!contents.digest.empty()) file["geometryDigest"] = contents.digest;
  json list = json::array();
  for (const journal::Record& record : contents.operations) list.push_back(journal::operation_to_json(record));
  file["operations"] = std::move(list);
  if (contents.parameters && !contents.parameters->empty()) {
    file["parameters"] = document_file_detail::parameters_json(*contents.parameters);
  }
  if (contents.currentBranch.is_object()) file["currentBranch"] = contents.currentBranch;
  if (contents.otherBranches.is_array()) file["otherBranches"] = contents.otherBranches;
  return file;
}

DocumentFileContents parse_document_file(std::string_view text) {
  using namespace document_file_detail;
  // Drops a UTF-8 byte order mark, which some editors put in front of the text, so that the JSON
  // parser does not meet it.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::optional<json> parsed = parse_json_capped(text);
  if (!parsed || !parsed->is_object()) {
    DocumentFileContents contents;
    contents.fail(file_not_json, json::object());
    return contents;
  }
  return read_document_json(*parsed);
}

// The version is judged before the operations, so a file from a newer format is reported as such
// and not as damaged. A generator or digest of the wrong type is ignored, while a fault in the
// operations refuses the file. The object test is repeated here for callers that bring their own
// JSON.
DocumentFileContents read_document_json(const json& file) {
  using namespace document_file_detail;
  DocumentFileContents contents;
  if (!file.is_object()) {
    contents.fail(file_not_json, json::object());
    return contents;
  }
  auto version = file.find("kelvo");
  if (version == file.end() || !version->is_number_integer()) {
    contents.fail(no_version, json::object());
    return contents;
  }
  // Going through an unsigned value lets one comparison catch negative versions too: -1 becomes
  // 4294967295, which is above the limit, and the cast back makes the message say -1 with the
  // advice for a file that is not newer.
  const auto low_bits = static_cast<std::uint32_t>(version->is_number_unsigned()
                                                       ? version->get<std::uint64_t>()
                                                       : static_cast<std::uint64_t>(version->get<std::int64_t>()));
  contents.format_version = static_cast<std::int32_t>(low_bits);
  if (low_bits > static_cast<std::uint32_t>(kDocumentFormatVersion)) {
    contents.fail(version_unread, {{"version", std::to_string(contents.format_version)},
                                   {"oldest", std::to_string(kOldestDocumentFormatVersion)},
                                   {"newest", std::to_string(kDocumentFormatVersion)},
                                   {"newer", contents.format_version > kDocumentFormatVersion ? "yes" : "no"}});
    return contents;
  }
  if (auto generator = file.find("generator"); generator != file.end() && generator->is_string()) {
    contents.generator = generator->get<std::string>();
  }
  if (auto digest = file.find("geometryDigest"); digest != file.end() && digest->is_string()) {
    contents.digest = digest->get<std::string>();
  }
  auto operations = file.find("operations");
  if (operations == file.end() || !operations->is_array()) {
    contents.fail(no_operations, json::object());
    return contents;
  }
  // Checked before reserve and before any operation is read, so an oversized list costs no further
  // memory or time.
  if (operations->size() > kMaxDocumentOperations) {
    contents.fail(too_many_operations, {{"count", std::to_string(operations->size())},
                                        {"limit", std::to_string(kMaxDocumentOperations)}});
    return contents;
  }
  contents.operations.reserve(operations->size());
  // Counts from 1, and the same number goes into the record and into any error, so a message about
  // operation 3 means the third element.
  std::uint64_t seq = 0;
  for (const json& element : *operations) {
    ++seq;
    if (!element.is_object()) {
      contents.fail(operation_not_object, {{"seq", std::to_string(seq)}});
      return contents;
    }
    std::optional<journal::Record> record = journal::operation_from_json(element, seq);
    if (!record) {
      contents.fail(operation_no_command, {{"seq", std::to_string(seq)}});
      return contents;
    }
    contents.operations.push_back(std::move(*record));
  }
  // An unreadable parameter list does not refuse the file; the contents then simply carry no
  // parameters.
  contents.parameters = read_parameters(file);
  // Branches are kept as raw JSON with only their outer type checked; their content is not
  // examined here.
  if (auto current = file.find("currentBranch"); current != file.end() && current->is_object()) {
    contents.currentBranch = *current;
  }
  if (auto others = file.find("otherBranches"); others != file.end() && others->is_array()) {
    contents.otherBranches = *others;
  }
  return contents;
}

// A document with only exact bodies gets the kernel's digest unchanged. As soon as one mesh, cage
// or field body is present, that text becomes the start of a longer byte string covering every
// body in order, which is then hashed.
std::string geometry_digest(const doc::Document& document) {
  using namespace document_file_detail;
  bool mesh = false;
  bool cage = false;
  bool field = false;
  std::vector<kernel::Shape> exact;
  for (const doc::Body& body : document.bodies()) {
    if (body.representation == "mesh") {
      mesh = true;
    } else if (body.representation == "subdiv") {
      cage = true;
    } else if (body.representation == "field") {
      field = true;
    } else {
      // A body without a solid to offer still adds an empty shape, so it is counted in the exact
      // list and not silently passed over.
      const kernel::Solid* solid = body.representation == "brep" ? body.find_brep_solid() : nullptr;
      exact.push_back(solid ? solid->shape : kernel::Shape());
    }
  }
  kernel::KernelError error;
  std::string exact_text = kernel::brep_digest(exact, error);
  // No text from the kernel means no digest at all, even if other kinds of body are present;
  // serialise_document_file then leaves the member out.
  if (exact_text.empty()) return {};
  if (!mesh && !cage && !field) return exact_text;
  DigestBytes bytes(std::move(exact_text));
  for (const doc::Body& body : document.bodies()) add_body_bytes(bytes, body);
  // The prefix follows the furthest kind present, field before cage before mesh, and names the
  // earlier ones whether or not they occur: a document with a field body and no cage still gets
  // the longest prefix.
  const char* prefix = field  ? "brep5+mesh1+cage1+field1-fnv1a64-"
                       : cage ? "brep5+mesh1+cage1-fnv1a64-"
                              : "brep5+mesh1-fnv1a64-";
  return prefix + hex16(fnv1a64(bytes.bytes()));
}

}  // namespace kelvo::bus
