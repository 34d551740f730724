/*
 * Checks the binary frame that encode_mesh_frame builds from a DisplayMesh, and the number text
 * used for its JSON. The decode helper takes a frame apart in layout order: a 16-byte header, a
 * padded JSON descriptor, then positions, normals and indices as raw buffers. Tests build a small
 * mesh or a long strip, encode it with a shared descriptor and compare the text and bytes at
 * computed offsets. Others cover refused input, the 32-bit size limit, escaping of ids and the
 * spelling of doubles.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "kelvo/json.hpp"
#include "kernel/mesh_frame.hpp"

namespace kelvo::kernel {
namespace {

template <typename Value>
Value read_at(const std::string& frame, std::size_t offset) {
  // Copying the bytes avoids a misaligned read, since offsets into a string need not suit Value.
  // There is no range check, so offset + sizeof(Value) must lie within the frame.
  Value value{};
  std::memcpy(&value, frame.data() + offset, sizeof(Value));
  return value;
}

// The descriptor as text (padding included) and as JSON.
struct Decoded {
  std::uint32_t byte_length = 0;
  std::string text;
  json descriptor;
  std::size_t payload = 0;  // where the buffers start
};

// The header is four 4-byte fields: the tag, a 1, the whole frame's length and the descriptor's
// length. The checks are EXPECTs, so decoding carries on after a mismatch. The padding spaces need
// no trimming before the parse because JSON allows trailing whitespace.
Decoded decode(const std::string& frame) {
  Decoded decoded;
  EXPECT_EQ(frame.substr(0, 4), "KMSH");
  EXPECT_EQ(read_at<std::uint32_t>(frame, 4), 1u);
  decoded.byte_length = read_at<std::uint32_t>(frame, 8);
  const auto length = read_at<std::uint32_t>(frame, 12);
  EXPECT_EQ(decoded.byte_length, frame.size());
  EXPECT_EQ(length % 4, 0u);
  decoded.text = frame.substr(16, length);
  decoded.descriptor = json::parse(decoded.text);
  decoded.payload = 16 + length;
  return decoded;
}

// n vertices along x, each with a normal, and one triangle per three vertices.
DisplayMesh strip(std::uint32_t vertices) {
  DisplayMesh mesh;
  for (std::uint32_t i = 0; i < vertices; ++i) {
    mesh.positions.insert(mesh.positions.end(), {static_cast<double>(i), 0.0, 0.0});
    mesh.normals.insert(mesh.normals.end(), {0.0, 0.0, 1.0});
  }
  // Leftover vertices get no triangle: 65535 and 65536 vertices both give 21845 triangles whose
  // largest index is 65534.
  for (std::uint32_t i = 0; i + 2 < vertices; i += 3) mesh.indices.insert(mesh.indices.end(), {i, i + 1, i + 2});
  return mesh;
}

const MeshFrameDescriptor kDescriptor{"req-1", "bd:1", "doc:1", 7, 64, 0};

TEST(MeshFrame, WritesTheDescriptorInItsOrderAndThePaddedPayload) {
  DisplayMesh cube;
  // The box runs over x 100..101, y -1..1 and z 5..6, so its centre, the expected origin, is
  // (100.5, 0, 5.5).
  cube.positions = {100, -1, 5, 101, 1, 5, 100.25, 0, 6};
  cube.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  cube.indices = {0, 1, 2};
  const std::string frame = encode_mesh_frame(cube, kDescriptor);
  const Decoded d = decode(frame);
  EXPECT_THAT(d.text, ::testing::StartsWith(
                          "{\"commandId\":\"req-1\",\"bodyId\":\"bd:1\",\"documentId\":\"doc:1\",\"revision\":7,"
                          "\"segments\":64,\"chunks\":[{\"origin\":[100.5,0,5.5],\"bounds\":{\"min\":[100,-1,5],"
                          "\"max\":[101,1,6]},\"vertexCount\":3,\"triangleCount\":1,\"lod\":0,\"attributes\":{"
                          "\"position\":{\"type\":\"f32\",\"components\":3,\"offset\":0,\"byteLength\":36},"
                          "\"normal\":{\"type\":\"f32\",\"components\":3,\"offset\":36,\"byteLength\":36},"
                          "\"index\":{\"type\":\"u16\",\"components\":1,\"offset\":72,\"byteLength\":6}}}]}"));
  // Counts the spaces after the closing brace. Rounding the text up to a multiple of 4 takes at
  // most three.
  const std::size_t trailing = d.text.size() - d.text.find_last_not_of(' ') - 1;
  EXPECT_LE(trailing, 3u);
  // Positions are relative to the box's centre; one triangle of u16 indices pads 6 bytes to 8.
  EXPECT_EQ(frame.size(), d.payload + 80);
  // The first two vertices have x 100 and 101, stored as 100 - 100.5 and 101 - 100.5.
  EXPECT_EQ(read_at<float>(frame, d.payload), -0.5f);
  EXPECT_EQ(read_at<float>(frame, d.payload + 12), 0.5f);
  // Normals follow 3 x 12 bytes of positions, and 8 more bytes reach the first normal's z.
  EXPECT_EQ(read_at<float>(frame, d.payload + 36 + 8), 1.0f);
  EXPECT_EQ(read_at<std::uint16_t>(frame, d.payload + 72 + 4), 2u);
  // Bytes 78 and 79 are the payload's padding and must be zero.
  EXPECT_EQ(read_at<std::uint16_t>(frame, d.payload + 78), 0u);
}

TEST(MeshFrame, AnEmptyMeshIsAFrameOfItsDescriptorAlone) {
  const std::string frame = encode_mesh_frame(DisplayMesh{}, kDescriptor);
  const Decoded d = decode(frame);
  const json& chunk = d.descriptor["chunks"][0];
  // With no points to bound, the box and its centre must come out as zeros, not as infinities or
  // NaN.
  EXPECT_EQ(chunk["origin"], json::array({0, 0, 0}));
  EXPECT_EQ(chunk["bounds"]["min"], json::array({0, 0, 0}));
  EXPECT_EQ(chunk["bounds"]["max"], json::array({0, 0, 0}));
  EXPECT_EQ(chunk["vertexCount"], 0);
  EXPECT_EQ(chunk["triangleCount"], 0);
  EXPECT_EQ(chunk["attributes"]["index"]["type"], "u16");
  for (const char* name : {"position", "normal", "index"}) {
    EXPECT_EQ(chunk["attributes"][name]["offset"], 0) << name;
    EXPECT_EQ(chunk["attributes"][name]["byteLength"], 0) << name;
  }
  EXPECT_EQ(frame.size(), d.payload);
}

TEST(MeshFrame, WidensIndicesFromTheVertexCountThatNeedsThem) {
  // The largest index used is 65534 in both meshes, so the switch to u32 at 65536 can come only
  // from the vertex count.
  for (const std::uint32_t vertices : {65535u, 65536u}) {
    const DisplayMesh mesh = strip(vertices);
    const std::string frame = encode_mesh_frame(mesh, kDescriptor);
    const Decoded d = decode(frame);
    const bool wide = vertices == 65536;
    const json& index = d.descriptor["chunks"][0]["attributes"]["index"];
    EXPECT_EQ(index["type"], wide ? "u32" : "u16") << vertices;
    const std::size_t triangles = mesh.indices.size() / 3;
    EXPECT_EQ(index["byteLength"], triangles * (wide ? 12 : 6));
    EXPECT_EQ(frame.size(), mesh_frame_byte_length(mesh.positions.size(), mesh.indices.size(), d.text.size()));
    // A vertex takes 24 bytes, 12 for its position and 12 for its normal, so the indices start at
    // 24 * vertices. Reading the last one shows that the width holds to the end of the buffer.
    const std::size_t last = d.payload + 24 * vertices + (mesh.indices.size() - 1) * (wide ? 4 : 2);
    EXPECT_EQ(wide ? read_at<std::uint32_t>(frame, last) : read_at<std::uint16_t>(frame, last), mesh.indices.back());
  }
}

TEST(MeshFrame, RefusesMismatchedNormalsAndSizesPastThirtyTwoBits) {
  DisplayMesh mesh = strip(3);
  mesh.normals.pop_back();
  try {
    encode_mesh_frame(mesh, kDescriptor);
    // Reached only when nothing was thrown; an exception of another type escapes the catch and
    // fails the test as well.
    ADD_FAILURE() << "no exception";
  } catch (const std::invalid_argument& thrown) {
    EXPECT_STREQ(thrown.what(),
                 "A mesh has one normal per vertex: 9 position components against 8 normal components. Fix the "
                 "caller - this frame was not encoded.");
  }
  // 180 million vertices would need a frame past 4 GiB.
  EXPECT_GT(mesh_frame_byte_length(540'000'000, 0, 400), std::numeric_limits<std::uint32_t>::max());
}

TEST(MeshFrame, KeepsTheDescriptorAsciiWhateverTheIds) {
  struct Case {
    const char* id;
    const char* written;
  };
  const Case cases[] = {
      {"bd:\xc3\xa9\xf0\x9f\x98\x80", "\"bd:\\u00e9\\ud83d\\ude00\""},
      {"a\"b\\c\n\t\x01\x7f", "\"a\\\"b\\\\c\\n\\t\\u0001\x7f\""},
      {"x\x80y", "\"x\\ufffdy\""},         // a continuation byte starts nothing
      {"x\xf8y", "\"x\\ufffdy\""},         // nor does F8
      {"x\xe2\x82", "\"x\\ufffd\""},       // cut short: the text ends there
  };
  for (const Case& c : cases) {
    MeshFrameDescriptor descriptor = kDescriptor;
    descriptor.bodyId = c.id;
    const std::string text = decode(encode_mesh_frame(DisplayMesh{}, descriptor)).text;
    EXPECT_NE(text.find(std::string("\"bodyId\":") + c.written + ","), std::string::npos) << text;
    // Where char is signed, a byte of 0x80 or more is negative and would pass without the cast.
    for (char ch : text) EXPECT_LT(static_cast<unsigned char>(ch), 128);
  }
}

TEST(DescriptorNumberText, WritesNumbersAsScriptsDo) {
  struct Case {
    double value;
    const char* text;
  };
  // The pairs sit on both sides of each switch to exponent form: 0.000001 against 1e-7, and 1e20
  // against 1e21. Negative zero loses its sign, and NaN and infinity become null because JSON has
  // no number for them.
  const Case cases[] = {
      {0.1, "0.1"},          {0.000001, "0.000001"},           {1e-7, "1e-7"},
      {1e20, "100000000000000000000"},                          {1e21, "1e+21"},
      {123.456, "123.456"},  {-0.0, "0"},                      {-2.5, "-2.5"},
      {100, "100"},          {1.5e-10, "1.5e-10"},             {5e-324, "5e-324"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(descriptor_number_text(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace kelvo::kernel
