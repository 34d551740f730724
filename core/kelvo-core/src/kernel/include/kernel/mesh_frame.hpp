#pragma once
// The binary form of a display mesh, sent as one WebSocket binary message just before the reply
// that describes it. Little-endian throughout, every buffer 4-byte aligned so that a client can
// view it directly as 32-bit floats and 16- or 32-bit integers:
//
//   "KMSH", version 1, byte length, descriptor length D (u32 each)
//   descriptor: ASCII JSON without white space, padded with spaces to a multiple of 4
//   positions (f32 x, y, z per vertex, relative to the chunk's origin), normals (f32 x, y, z),
//   indices (u16 below 65,536 vertices, else u32), zero bytes to a multiple of 4.
//
// Positions are sent relative to the centre of the mesh's box so that their precision follows the
// body's size, not its distance from the document's origin.
#include <cstdint>
#include <string>
#include <string_view>

#include "kelvo/display_mesh.hpp"

namespace kelvo::kernel {

struct MeshFrameDescriptor {
  std::string commandId;   // the request id of the command that asked
  std::string bodyId;
  std::string documentId;
  std::uint64_t revision = 0;
  std::int32_t segments = 0;
  std::int32_t lod = 0;
};

// The frame's bytes. Throws std::invalid_argument when the normals do not match the positions, and
// std::length_error for a mesh too large for the frame's 32-bit sizes.
std::string encode_mesh_frame(const DisplayMesh& mesh, const MeshFrameDescriptor& descriptor);

// The frame's size for the counts of position numbers and of indices and the descriptor's length,
// computed without overflow; above 2^32 - 1 the frame cannot be written.
std::uint64_t mesh_frame_byte_length(std::uint64_t position_numbers, std::uint64_t index_count,
                                     std::uint64_t descriptor_length);

// A descriptor number as ECMAScript writes it: the shortest digits that read back to the value,
// plain from 1e-6 to below 1e21 and exponential ("1e-7", "1e+21") beyond; null when not finite.
std::string descriptor_number_text(double value);

// One member of the descriptor's "attributes": "name":{"type":...,"components":...,"offset":...,
// "byteLength":...}.
std::string mesh_attribute_json(std::string_view name, std::string_view type, std::uint32_t components,
                                std::uint64_t offset, std::uint64_t byte_length);

}  // namespace kelvo::kernel
