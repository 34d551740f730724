#pragma once
// One short text that names the exact geometry of a list of bodies, so that a document reopened or
// rebuilt can be checked against the model it was saved as. No Open CASCADE here.
//
// The text is only as stable as the binary shape writer it hashes: equal for equal shapes within
// one build of the core, usually different under another Open CASCADE version.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"

namespace kelvo {

// The 64-bit FNV-1a hash of the bytes; no bytes give the offset basis 0xcbf29ce484222325.
std::uint64_t fnv1a64(const void* bytes, std::size_t length);
inline std::uint64_t fnv1a64(std::string_view bytes) { return fnv1a64(bytes.data(), bytes.size()); }
// Exactly sixteen lower-case hexadecimal digits, most significant first.
std::string hex16(std::uint64_t value);

}  // namespace kelvo

namespace kelvo::kernel {

inline constexpr std::string_view kBrepDigestPrefix = "brep5-fnv1a64-";

// "brep5-fnv1a64-" and sixteen hexadecimal digits for the bodies in the order given, or empty
// text with `error` set. The bodies' cached triangulations and validity marks never enter it, and
// the bodies come out of it as they went in.
std::string brep_digest(const std::vector<Shape>& bodies, KernelError& error);

}  // namespace kelvo::kernel
