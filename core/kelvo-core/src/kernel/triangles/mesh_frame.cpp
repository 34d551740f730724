/*
 * Packs a display mesh into one binary string: a 16-byte header, a JSON descriptor padded to four
 * bytes, then positions and normals as 32-bit floats and triangle indices of 16 or 32 bits.
 * encode_mesh_frame finds the bounds and their centre, writes the descriptor from them, asks
 * mesh_frame_byte_length for the total and fills a buffer of exactly that size through a moving
 * pointer. The size formula, the attribute offsets in the descriptor and the write loops describe
 * one layout and must change together.
 */
#include "kernel/mesh_frame.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace kelvo::kernel {

// put_raw copies numbers as they lie in memory, so the build stops on a machine that would lay
// them out the other way round.
static_assert(std::endian::native == std::endian::little, "mesh frames are written in the machine's byte order");

namespace {

constexpr char kFrameMagic[4] = {'K', 'M', 'S', 'H'};
constexpr std::uint32_t kFrameVersion = 1;
constexpr std::size_t kFrameHeaderBytes = 16;
// 65,535 vertices still fit 16-bit indices.
constexpr std::uint64_t kWideIndexPositionNumbers = 196608;

// Integer division drops the remainder after 3 is added: 5 gives 8 / 4 * 4 = 8, and 8 gives 11 / 4
// * 4 = 8.
std::uint64_t round_up_to_four(std::uint64_t n) { return (n + 3) / 4 * 4; }

void append_hex_escape(std::string& out, std::uint32_t unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

void append_code_point(std::string& out, std::uint32_t code) {
  switch (code) {
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    default: break;
  }
  if (code < 32 || (code > 127 && code <= 0xFFFF)) {
    append_hex_escape(out, code);
  } else if (code > 0xFFFF) {
    const std::uint32_t offset = code - 0x10000;
    append_hex_escape(out, 0xD800 + (offset >> 10));
    append_hex_escape(out, 0xDC00 + (offset & 0x3FF));
  } else {
    out += static_cast<char>(code);
  }
}

// A JSON string of the UTF-8 text in pure ASCII. Bytes that start no sequence become U+FFFD one
// at a time; a sequence cut short by the end becomes U+FFFD and ends the text. Continuation bytes
// are taken as they come, their low six bits used.
void append_ascii_json_string(std::string& out, std::string_view text) {
  constexpr std::uint32_t kReplacement = 0xFFFD;
  out += '"';
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      length = 1;
      code = lead;
    } else if (lead >= 0xC0 && lead < 0xE0) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF8) {
      length = 4;
      code = lead & 0x07;
    } else {
      append_code_point(out, kReplacement);
      ++at;
      continue;
    }
    if (at + length > text.size()) {
      append_code_point(out, kReplacement);
      break;
    }
    // Each further byte adds six bits: E2 82 AC starts as 0x02, becomes 0x82 and ends as 0x20AC.
    for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
    append_code_point(out, code);
    at += length;
  }
  out += '"';
}

void append_number_triple(std::string& out, const std::array<double, 3>& values) {
  out += '[';
  for (std::size_t i = 0; i < 3; ++i) {
    if (i > 0) out += ',';
    out += descriptor_number_text(values[i]);
  }
  out += ']';
}

// Copies the value's bytes and returns the position after them. memcpy needs no alignment of the
// target. For the magic, Value is deduced as char[4], so exactly four bytes go out. The room is
// not checked: the caller must have sized the buffer.
template <typename Value>
char* put_raw(char* at, const Value& value) {
  std::memcpy(at, &value, sizeof(Value));
  return at + sizeof(Value);
}

}  // namespace

// Formats a number for JSON by taking the shortest digits that read back as the same double and
// placing the decimal point by hand. NaN and infinities become null, which JSON has no number for,
// and -0 becomes 0.
std::string descriptor_number_text(double value) {
  if (!std::isfinite(value)) return "null";
  if (value == 0.0) return "0";
  char buffer[64];
  const std::to_chars_result written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  if (written.ec != std::errc()) throw std::invalid_argument("mesh frame: could not format a chunk coordinate");
  std::string_view scientific(buffer, static_cast<std::size_t>(written.ptr - buffer));
  std::string text;
  if (scientific.front() == '-') {
    text += '-';
    scientific.remove_prefix(1);
  }
  const std::size_t e = scientific.find('e');
  if (e == std::string_view::npos) throw std::invalid_argument("mesh frame: to_chars produced no exponent");
  // The digits are collected without the point, and trailing zeros go, so that k below counts
  // significant digits only.
  std::string digits;
  for (char c : scientific.substr(0, e)) {
    if (c != '.') digits += c;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string_view exponent_text = scientific.substr(e + 1);
  // The sign is taken off by hand because from_chars does not accept a leading plus.
  const bool negative_exponent = !exponent_text.empty() && exponent_text.front() == '-';
  if (!exponent_text.empty() && (exponent_text.front() == '-' || exponent_text.front() == '+')) {
    exponent_text.remove_prefix(1);
  }
  int exponent = 0;
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  if (negative_exponent) exponent = -exponent;

  // The decimal point sits after the n-th digit: digits x 10^(n - k).
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;
  // 1234.5 arrives as 1.2345e+03, so the digits are 12345, k is 5 and n is 4, and the second
  // branch gives 1234.5. 1e20 has n = 21 and is written out with 20 zeros, while 1e21 has n = 22
  // and stays 1e+21. 0.000001 has n = -5 and gets five zeros after the point; 1e-7 has n = -6 and
  // falls through to the exponent form.
  if (k <= n && n <= 21) {
    text += digits;
    text.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    text += digits.substr(0, static_cast<std::size_t>(n));
    text += '.';
    text += digits.substr(static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    text += "0.";
    text.append(static_cast<std::size_t>(-n), '0');
    text += digits;
  } else {
    text += digits[0];
    if (k > 1) {
      text += '.';
      text += digits.substr(1);
    }
    text += n - 1 < 0 ? "e-" : "e+";
    text += std::to_string(std::abs(n - 1));
  }
  return text;
}

// Name and type go in without escaping, so they must be plain text that needs none. The offset
// counts from the first byte after the descriptor.
std::string mesh_attribute_json(std::string_view name, std::string_view type, std::uint32_t components,
                                std::uint64_t offset, std::uint64_t byte_length) {
  std::string text;
  text += '"';
  text += name;
  text += "\":{\"type\":\"";
  text += type;
  text += "\",\"components\":" + std::to_string(components) + ",\"offset\":" + std::to_string(offset) +
          ",\"byteLength\":" + std::to_string(byte_length) + "}";
  return text;
}

// The descriptor length must be the padded one. One triangle on three vertices needs 24 * 3 + 6 =
// 78 bytes of mesh data, rounded up to 80.
std::uint64_t mesh_frame_byte_length(std::uint64_t position_numbers, std::uint64_t index_count,
                                     std::uint64_t descriptor_length) {
  const std::uint64_t vertices = position_numbers / 3;
  const std::uint64_t triangles = index_count / 3;
  // 65,535 vertices are 196,605 numbers and take 6 bytes per triangle; one vertex more reaches the
  // limit and takes 12. encode_mesh_frame makes the same choice through `wide`, and the two must
  // agree or the buffer size is wrong.
  const std::uint64_t index_bytes = triangles * (position_numbers < kWideIndexPositionNumbers ? 6 : 12);
  return kFrameHeaderBytes + descriptor_length + round_up_to_four(24 * vertices + index_bytes);
}

std::string encode_mesh_frame(const DisplayMesh& mesh, const MeshFrameDescriptor& descriptor) {
  const std::vector<double>& positions = mesh.positions;
  if (mesh.normals.size() != positions.size()) {
    throw std::invalid_argument("A mesh has one normal per vertex: " + std::to_string(positions.size()) +
                                " position components against " + std::to_string(mesh.normals.size()) +
                                " normal components. Fix the caller - this frame was not encoded.");
  }
  const std::uint64_t vertices = positions.size() / 3;
  const std::uint64_t triangles = mesh.indices.size() / 3;
  const bool wide = positions.size() >= kWideIndexPositionNumbers;
  const std::uint64_t index_bytes = triangles * (wide ? 12 : 6);

  // An empty mesh keeps these zeros, so its bounds and origin are 0 and not infinite.
  std::array<double, 3> low{}, high{}, origin{};
  if (positions.size() >= 3) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    low = {infinity, infinity, infinity};
    high = {-infinity, -infinity, -infinity};
    for (std::uint64_t v = 0; v < vertices; ++v) {
      for (std::size_t axis = 0; axis < 3; ++axis) {
        // A NaN fails both tests and so stays out of the box.
        const double coordinate = positions[3 * v + axis];
        if (coordinate < low[axis]) low[axis] = coordinate;
        if (coordinate > high[axis]) high[axis] = coordinate;
      }
    }
    // An axis on which every coordinate is NaN still has its infinities here; their sum is NaN,
    // and the descriptor then shows null for that axis.
    for (std::size_t axis = 0; axis < 3; ++axis) origin[axis] = (low[axis] + high[axis]) / 2.0;
  }

  std::string text = "{\"commandId\":";
  append_ascii_json_string(text, descriptor.commandId);
  text += ",\"bodyId\":";
  append_ascii_json_string(text, descriptor.bodyId);
  text += ",\"documentId\":";
  append_ascii_json_string(text, descriptor.documentId);
  text += ",\"revision\":" + std::to_string(descriptor.revision);
  text += ",\"segments\":" + std::to_string(descriptor.segments);
  text += ",\"chunks\":[{\"origin\":";
  append_number_triple(text, origin);
  text += ",\"bounds\":{\"min\":";
  append_number_triple(text, low);
  text += ",\"max\":";
  append_number_triple(text, high);
  text += "},\"vertexCount\":" + std::to_string(vertices);
  text += ",\"triangleCount\":" + std::to_string(triangles);
  text += ",\"lod\":" + std::to_string(descriptor.lod);
  text += ",\"attributes\":{";
  text += mesh_attribute_json("position", "f32", 3, 0, 12 * vertices);
  text += ',';
  text += mesh_attribute_json("normal", "f32", 3, 12 * vertices, 12 * vertices);
  text += ',';
  text += mesh_attribute_json("index", wide ? "u32" : "u16", 1, 24 * vertices, index_bytes);
  text += "}}]}";
  // Trailing spaces are legal after JSON. With the 16-byte header they make the mesh data start on
  // a multiple of four: 301 characters get three spaces.
  text.append(round_up_to_four(text.size()) - text.size(), ' ');

  const std::uint64_t byte_length = mesh_frame_byte_length(positions.size(), mesh.indices.size(), text.size());
  // Checked before the casts below, which would otherwise silently cut the size to its low 32
  // bits.
  if (byte_length > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("mesh frame: " + std::to_string(byte_length) +
                            " bytes do not fit a frame's 32-bit sizes; this mesh was not encoded");
  }
  // Sized once and filled in place: the zero bytes after the indices are already there.
  std::string frame(byte_length, '\0');
  char* at = frame.data();
  at = put_raw(at, kFrameMagic);
  at = put_raw(at, kFrameVersion);
  at = put_raw(at, static_cast<std::uint32_t>(byte_length));
  // This length includes the padding, so a reader that skips it lands on the first position.
  at = put_raw(at, static_cast<std::uint32_t>(text.size()));
  at = std::copy(text.begin(), text.end(), at);
  for (std::uint64_t v = 0; v < vertices; ++v) {
    for (std::size_t axis = 0; axis < 3; ++axis) {
      // The origin is subtracted in double precision, before the narrowing. Near 1,000,000 a float
      // moves in steps of 0.0625, so 1000000.1 would lose its fraction, but as 0.1 from an origin
      // of 1000000 it keeps it.
      at = put_raw(at, static_cast<float>(positions[3 * v + axis] - origin[axis]));
    }
  }
  for (std::uint64_t i = 0; i < 3 * vertices; ++i) at = put_raw(at, static_cast<float>(mesh.normals[i]));
  // Counting whole triangles leaves out a trailing partial one, as the size formula does; looping
  // over the full list would write past the reserved index bytes.
  for (std::uint64_t i = 0; i < 3 * triangles; ++i) {
    at = wide ? put_raw(at, mesh.indices[i]) : put_raw(at, static_cast<std::uint16_t>(mesh.indices[i] & 0xFFFF));
  }
  return frame;
}

}  // namespace kelvo::kernel
