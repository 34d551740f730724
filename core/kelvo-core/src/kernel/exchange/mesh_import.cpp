#include <BRep_Tool.hxx>
#include <Message_ProgressRange.hxx>
#include <RWObj_TriangulationReader.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <optional>
#include <set>
#include <cstring>

#include "exchange/exchange_guard.hpp"
#include "exchange/export_meshing.hpp"
#include "exchange/mesh_import.hpp"
#include "exchange/point_weld.hpp"
#include "exchange/polygon_triangles.hpp"
#include "kernel/exchange_scratch.hpp"
#include "kernel/mesh_exchange.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kStlEmpty{"kernel.stl_file_empty", "That STL file is empty"};
constexpr MessageTemplate kStlNotRead{"kernel.stl_file_not_read", "That STL file could not be read"};
constexpr MessageTemplate kStlNoTriangles{"kernel.stl_file_holds_no_triangles", "That STL file holds no triangles"};
constexpr MessageTemplate kStlTooMany{"kernel.stl_file_too_many_triangles",
                                      "That STL file holds more than {limit} triangles — too many to read"};
constexpr MessageTemplate kObjEmpty{"kernel.obj_file_empty", "That OBJ file is empty"};
constexpr MessageTemplate kObjNotRead{"kernel.obj_file_not_read", "That OBJ file could not be read"};
constexpr MessageTemplate kObjNoTriangles{"kernel.obj_file_holds_no_triangles", "That OBJ file holds no triangles"};
constexpr MessageTemplate kObjTooMany{
    "kernel.obj_file_too_many_triangles",
    "That OBJ file holds more than {limit} triangles or vertices — too many to read"};
constexpr MessageTemplate kObjFaceTooLarge{
    "kernel.obj_file_face_too_many_corners",
    "That OBJ file has a face of more than {limit} corners — too many to read"};
constexpr MessageTemplate kObjNotStaged{
    "kernel.kelvo_not_stage_obj_file_reading",
    "Kelvo could not stage that OBJ file for reading — the scratch folder in its data folder is full or not "
    "writable"};

// A binary STL: an 80-byte header, a 32-bit triangle count, then per triangle a normal, three
// corners (twelve 32-bit floats, little-endian) and two bytes of attributes.
constexpr std::size_t kStlHeader = 84;
constexpr std::size_t kStlFacet = 50;

// Welds the corners of each triangle as it comes, drops the triangles whose corners weld together.
class StlMesh {
public:
  explicit StlMesh(std::uint64_t expected_triangles) {
    mesh_.indices.reserve(3 * expected_triangles);
    // A closed mesh has about half as many vertices as triangles.
    mesh_.positions.reserve(3 * (expected_triangles / 2 + 3));
    weld_.reserve(expected_triangles / 2 + 3, mesh_.positions);
  }

  // False, with nothing added, past the limit.
  bool add(const double (&corners)[9]) {
    if (mesh_.indices.size() / 3 >= kMaxImportedTriangles) return false;
    std::uint32_t vertex[3];
    for (std::size_t c = 0; c < 3; ++c) {
      vertex[c] = weld_.vertex(corners[3 * c], corners[3 * c + 1], corners[3 * c + 2], mesh_.positions);
    }
    if (vertex[0] != vertex[1] && vertex[1] != vertex[2] && vertex[0] != vertex[2]) {
      for (const std::uint32_t corner : vertex) mesh_.indices.push_back(corner);
    }
    return true;
  }
  // A solid of a text file welds only its own corners, as separate solids are separate surfaces.
  void next_solid() { weld_.clear(); }
  // Forgets everything, as if just made.
  void restart() {
    weld_.clear();
    mesh_.positions.clear();
    mesh_.indices.clear();
  }
  ImportedMesh& mesh() { return mesh_; }

private:
  PointWeld weld_;
  ImportedMesh mesh_;
};

float little_endian_float(const char* bytes) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < 4; ++i) bits |= std::uint32_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return std::bit_cast<float>(bits);
}

std::uint64_t binary_stl_count(std::string_view bytes) {
  std::uint32_t count = 0;
  for (std::size_t i = 0; i < 4; ++i) count |= std::uint32_t(static_cast<unsigned char>(bytes[80 + i])) << (8 * i);
  return count;
}

enum class StlRead { read, malformed, too_many };

StlRead read_binary_stl(std::string_view bytes, StlMesh& mesh) {
  const std::uint64_t count = binary_stl_count(bytes);
  const char* facet = bytes.data() + kStlHeader;
  for (std::uint64_t t = 0; t < count; ++t, facet += kStlFacet) {
    double corners[9];
    for (std::size_t k = 0; k < 9; ++k) corners[k] = little_endian_float(facet + 12 + 4 * k);
    if (!mesh.add(corners)) return StlRead::too_many;
  }
  return StlRead::read;
}

// The words of a text STL, one after another, lines mattering only where a name runs to the end of one.
class StlText {
public:
  explicit StlText(std::string_view text) : text_(text) {}

  bool at_end() {
    skip_space();
    return at_ == text_.size();
  }
  // The next word is `keyword`, in any case; consumed when it is.
  bool keyword(std::string_view keyword) {
    const std::string_view next = peek();
    if (next.size() != keyword.size()) return false;
    for (std::size_t i = 0; i < keyword.size(); ++i) {
      const char c = next[i];
      if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != keyword[i]) return false;
    }
    at_ += next.size();
    return true;
  }
  bool number(double& value) {
    std::string_view next = peek();
    const std::size_t length = next.size();
    if (!next.empty() && next.front() == '+') next.remove_prefix(1);
    const auto [end, failure] = std::from_chars(next.data(), next.data() + next.size(), value);
    if (failure != std::errc() || end != next.data() + next.size()) return false;
    at_ += length;
    return true;
  }
  // Past the end of the line: the name after "solid" and "endsolid".
  void skip_line() {
    while (at_ < text_.size() && text_[at_] != '\n') ++at_;
  }

private:
  static bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
  void skip_space() {
    while (at_ < text_.size() && space(text_[at_])) ++at_;
  }
  std::string_view peek() {
    skip_space();
    std::size_t end = at_;
    while (end < text_.size() && !space(text_[end])) ++end;
    return text_.substr(at_, end - at_);
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// solid [name] { facet [normal n n n] outer loop vertex x y z (three times) endloop endfacet }
// endsolid [name], any number of solids; blank lines and any case are fine.
StlRead read_text_stl(std::string_view bytes, StlMesh& mesh) {
  StlText text(bytes);
  if (!text.keyword("solid")) return StlRead::malformed;
  for (;;) {
    text.skip_line();
    mesh.next_solid();
    while (!text.keyword("endsolid")) {
      double ignored = 0.0;
      if (!text.keyword("facet")) return StlRead::malformed;
      if (text.keyword("normal") && !(text.number(ignored) && text.number(ignored) && text.number(ignored))) {
        return StlRead::malformed;
      }
      if (!text.keyword("outer") || !text.keyword("loop")) return StlRead::malformed;
      double corners[9];
      for (std::size_t c = 0; c < 3; ++c) {
        if (!text.keyword("vertex") || !text.number(corners[3 * c]) || !text.number(corners[3 * c + 1]) ||
            !text.number(corners[3 * c + 2])) {
          return StlRead::malformed;
        }
      }
      if (!text.keyword("endloop") || !text.keyword("endfacet")) return StlRead::malformed;
      if (!mesh.add(corners)) return StlRead::too_many;
    }
    text.skip_line();
    if (text.at_end()) return StlRead::read;
    if (!text.keyword("solid")) return StlRead::malformed;
  }
}

bool starts_with_solid(std::string_view bytes) {
  StlText text(bytes);
  return text.keyword("solid");
}

ImportedMesh refuse(KernelError& error, const MessageTemplate& refusal, MessageArguments arguments = {}) {
  error.set(refusal, std::move(arguments));
  return {};
}

// Whatever follows the word: the reader may not ask for a space after it.
bool line_names_material_library(std::string_view line) {
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos || line.size() - start < 6) return false;
  for (std::size_t i = 0; i < 6; ++i) {
    const char c = line[start + i];
    if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != "mtllib"[i]) return false;
  }
  return true;
}

// The words of a line, split at spaces and tabs (a carriage return ends a word too), into `words`:
// one vector serves every line of a file.
void obj_words(std::string_view line, std::vector<std::string_view>& words) {
  words.clear();
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
    if (at == line.size()) break;
    const std::size_t start = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r') ++at;
    words.push_back(line.substr(start, at - start));
  }
}

// The position a corner word ("7", "7/2", "-1//3") names among the `count` read so far, counted
// back from the last for a negative number; nothing for a word that names none of them.
std::optional<std::uint64_t> corner_position(std::string_view word, std::uint64_t count) {
  const std::string_view number = word.substr(0, word.find('/'));
  std::int64_t index = 0;
  const auto [end, failure] = std::from_chars(number.data(), number.data() + number.size(), index);
  if (failure != std::errc() || end != number.data() + number.size() || index == 0) return std::nullopt;
  if (index > 0 && std::uint64_t(index) <= count) return std::uint64_t(index) - 1;
  if (index < 0 && std::uint64_t(-(index + 1)) < count) return count - std::uint64_t(-(index + 1)) - 1;
  return std::nullopt;
}

// The position a vertex line gives; `words` holds its words afterwards.
PolygonCorner vertex_position(std::string_view line, std::vector<std::string_view>& words) {
  obj_words(line, words);
  PolygonCorner position{std::nan(""), std::nan(""), std::nan("")};
  for (std::size_t k = 0; k < 3 && k + 1 < words.size(); ++k) {
    std::string_view word = words[k + 1];
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    std::from_chars(word.data(), word.data() + word.size(), position[k]);
  }
  return position;
}

// A face of more corners than a quad as the triangles that cover it, each with its corners' own
// words (texture and normal numbers kept); triangles that name one position twice, or the
// positions of one already written, are left out.
// False, with nothing written, when a corner names no position read so far.
bool write_face_triangles(const std::vector<std::string_view>& words, const std::vector<std::string_view>& vertex_lines,
                          std::string& text, std::uint64_t& triangles) {
  std::vector<PolygonCorner> corners;
  std::vector<std::uint64_t> named;
  std::vector<std::string_view> vertex_words;
  corners.reserve(words.size() - 1);
  named.reserve(words.size() - 1);
  for (std::size_t w = 1; w < words.size(); ++w) {
    const std::optional<std::uint64_t> at = corner_position(words[w], vertex_lines.size());
    if (!at) return false;
    named.push_back(*at);
    corners.push_back(vertex_position(vertex_lines[*at], vertex_words));
  }
  std::set<std::array<std::uint64_t, 3>> written;
  for (const auto& [a, b, c] : polygon_triangles(corners)) {
    if (named[a] == named[b] || named[b] == named[c] || named[a] == named[c]) continue;
    std::array<std::uint64_t, 3> key{named[a], named[b], named[c]};
    std::sort(key.begin(), key.end());
    if (!written.insert(key).second) continue;
    text.append("f ").append(words[a + 1]).append(" ").append(words[b + 1]).append(" ").append(words[c + 1]).push_back('\n');
    ++triangles;
  }
  return true;
}

}  // namespace

StagedObj stage_obj_text(std::string_view bytes) {
  StagedObj staged;
  staged.text.reserve(bytes.size());
  // Only faces of more than four corners need the positions (the reader triangulates the rest),
  // so a vertex line is read for its numbers only when such a face names it.
  std::vector<std::string_view> vertex_lines;
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = std::min(bytes.find('\n', at), bytes.size());
    const std::string_view line = bytes.substr(at, end - at);
    at = end + 1;
    if (line_names_material_library(line)) continue;
    obj_words(line, words);
    const std::string_view record = words.empty() ? std::string_view() : words.front();
    if (record == "v" || record == "vn" || record == "vt") ++staged.vertex_records;
    if (record == "v" && staged.vertex_records <= kMaxImportedVertices) vertex_lines.push_back(line);
    const std::uint64_t corners = words.size() - (words.empty() ? 0 : 1);
    if (record == "f" && corners > kMaxObjFaceCorners) {
      staged.largest_face = std::max(staged.largest_face, corners);
      continue;
    }
    if (record == "f" && corners > 4) {
      // The library's own cutting of a face overruns its memory past a few thousand corners.
      if (!write_face_triangles(words, vertex_lines, staged.text, staged.triangles)) staged.unnamed_corner = true;
      continue;
    }
    // Every line ends in a newline, the last one too: the reader runs past the end of a last line
    // without one.
    staged.text.append(line).push_back('\n');
    if (record == "f" && corners > 2) staged.triangles += corners - 2;
  }
  return staged;
}

ImportedMesh read_stl(std::string_view bytes, KernelError& error) {
  if (bytes.empty()) return refuse(error, kStlEmpty);
  return guarded_exchange(kRefusedImport, error, [&] {
    const bool sized_as_binary = bytes.size() >= kStlHeader && kStlHeader + kStlFacet * binary_stl_count(bytes) == bytes.size();
    const std::uint64_t expected = sized_as_binary ? binary_stl_count(bytes) : bytes.size() / 200;
    if (expected > kMaxImportedTriangles) return refuse(error, kStlTooMany, {{"limit", kMaxImportedTriangles}});
    StlMesh mesh(expected);
    StlRead read = StlRead::malformed;
    // A binary header may start with "solid" too; the text reading is tried first only then.
    const bool text_first = starts_with_solid(bytes);
    if (text_first) read = read_text_stl(bytes, mesh);
    if (read == StlRead::malformed && sized_as_binary) {
      if (text_first) mesh.restart();
      read = read_binary_stl(bytes, mesh);
    }
    if (read == StlRead::too_many) return refuse(error, kStlTooMany, {{"limit", kMaxImportedTriangles}});
    if (read == StlRead::malformed || !bound_positions(mesh.mesh())) return refuse(error, kStlNotRead);
    if (mesh.mesh().indices.empty()) return refuse(error, kStlNoTriangles);
    return std::move(mesh.mesh());
  });
}

ImportedMesh read_obj(std::string_view bytes, KernelError& error) {
  if (bytes.empty()) return refuse(error, kObjEmpty);
  const StagedObj staged = stage_obj_text(bytes);
  if (staged.triangles > kMaxImportedTriangles || staged.vertex_records > kMaxImportedVertices) {
    return refuse(error, kObjTooMany, {{"limit", kMaxImportedTriangles}});
  }
  if (staged.largest_face > 0) return refuse(error, kObjFaceTooLarge, {{"limit", kMaxObjFaceCorners}});
  if (staged.unnamed_corner) return refuse(error, kObjNotRead);
  // Made outside the guard, so that it is removed on every way out, a fault inside included.
  const ExchangeTempFile file = write_exchange_temp_file(staged.text, ".obj");
  if (!file) return refuse(error, kObjNotStaged);
  return guarded_exchange(kRefusedImport, error, [&] {
    RWObj_TriangulationReader reader;
    if (!reader.Read(TCollection_AsciiString(file.path().c_str()), Message_ProgressRange())) {
      return refuse(error, kObjNotRead);
    }
    ImportedMesh mesh;
    for (TopExp_Explorer faces(reader.ResultShape(), TopAbs_FACE); faces.More(); faces.Next()) {
      TopLoc_Location location;
      append_triangulation(BRep_Tool::Triangulation(TopoDS::Face(faces.Current()), location), location, mesh);
    }
    if (!bound_positions(mesh)) return refuse(error, kObjNotRead);
    if (mesh.indices.empty() || mesh.positions.empty()) return refuse(error, kObjNoTriangles);
    return mesh;
  });
}

}  // namespace kelvo::kernel
