// The only unit that compiles the PNG decoder of stb_image, and only its PNG decoder: no other
// format's parser is reachable, whatever the bytes claim to be. Its assertions throw instead of
// aborting, and every block it allocates is charged to a budget set per decode from the expected
// size, so a compressed stream that inflates without end fails as out of memory instead of taking
// the process's memory; blocks still held when an assertion throws are released.
#include "pixel_decoders.hpp"

#include <cstdlib>
#include <cstring>
#include <new>

namespace kelvo::picture {
namespace png_pixels_detail {

struct AssertionFailed {};

// Each block carries its size and its place in the list of the decode's live blocks.
struct alignas(16) BlockHeader {
  BlockHeader* previous;
  BlockHeader* next;
  std::size_t size;
};

struct Budget {
  std::size_t remaining = 0;
  BlockHeader* live = nullptr;
};
thread_local Budget budget;

void* budget_malloc(std::size_t size) {
  if (size > budget.remaining || size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  auto* block = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
  if (!block) return nullptr;
  budget.remaining -= size;
  *block = {nullptr, budget.live, size};
  if (budget.live) budget.live->previous = block;
  budget.live = block;
  return block + 1;
}

void budget_free(void* pointer) {
  if (!pointer) return;
  BlockHeader* block = static_cast<BlockHeader*>(pointer) - 1;
  if (block->previous) block->previous->next = block->next;
  else budget.live = block->next;
  if (block->next) block->next->previous = block->previous;
  budget.remaining += block->size;
  std::free(block);
}

void* budget_realloc(void* pointer, std::size_t size) {
  if (!pointer) return budget_malloc(size);
  const std::size_t old_size = (static_cast<BlockHeader*>(pointer) - 1)->size;
  void* grown = budget_malloc(size);
  if (!grown) return nullptr;
  std::memcpy(grown, pointer, old_size < size ? old_size : size);
  budget_free(pointer);
  return grown;
}

void release_all() {
  while (budget.live) budget_free(budget.live + 1);
}

std::uint64_t be32(std::string_view bytes, std::uint64_t at) {
  std::uint64_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Whether the picture may hold transparency: an alpha channel by its colour type, or a tRNS chunk
// before its pixel data (which is the only place the decoder takes one). When it cannot, the decoder
// is asked for the result's own channels and nothing is left to flatten.
bool may_be_transparent(std::string_view bytes) {
  if (bytes.size() < 26) return true;
  const unsigned char colour_type = static_cast<unsigned char>(bytes[25]);
  if (colour_type == 4 || colour_type == 6) return true;
  for (std::uint64_t at = 8; at + 8 <= bytes.size(); at += be32(bytes, at) + 12) {
    const std::string_view type = bytes.substr(at + 4, 4);
    if (type == "tRNS") return true;
    if (type == "IDAT" || type == "IEND") return false;
  }
  return true;
}

}  // namespace png_pixels_detail
}  // namespace kelvo::picture

#define STBI_ASSERT(x)                                                          \
  do {                                                                          \
    if (!(x)) throw ::kelvo::picture::png_pixels_detail::AssertionFailed{};     \
  } while (0)
#define STBI_MALLOC(size) ::kelvo::picture::png_pixels_detail::budget_malloc(size)
#define STBI_REALLOC(pointer, size) ::kelvo::picture::png_pixels_detail::budget_realloc(pointer, size)
#define STBI_FREE(pointer) ::kelvo::picture::png_pixels_detail::budget_free(pointer)
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wcast-qual"
#pragma GCC diagnostic ignored "-Wuseless-cast"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmisleading-indentation"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace kelvo::picture {

PixelDecode decode_png_pixels(std::string_view bytes, std::uint32_t width, std::uint32_t height, int colours,
                              std::vector<std::uint8_t>& out) {
  using namespace png_pixels_detail;
  PixelDecode result;
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  // The decoder's own reading of the size, before it allocates anything of the picture: it never
  // decodes a size other than the one the pixel limit was checked against.
  int seen_width = 0, seen_height = 0, stored = 0;
  if (!stbi_info_from_memory(data, length, &seen_width, &seen_height, &stored)) {
    const char* reason = stbi_failure_reason();
    result.phrase = reason ? reason : "";
    return result;
  }
  if (seen_width <= 0 || seen_height <= 0 || std::uint64_t(seen_width) != width ||
      std::uint64_t(seen_height) != height) {
    result.status = PixelDecode::size_mismatch;
    result.width = seen_width;
    result.height = seen_height;
    return result;
  }
  // Room for 16-bit samples of four channels three times over (the inflated rows, the image, its
  // conversion), the compressed data gathered from its chunks, and a fixed margin.
  const std::size_t pixels = std::size_t{width} * height;
  budget = Budget{3 * 8 * pixels + bytes.size() + (std::size_t{64} << 20), nullptr};
  const int channels = may_be_transparent(bytes) ? colours + 1 : colours;
  stbi_uc* decoded = nullptr;
  int decoded_width = 0, decoded_height = 0;
  try {
    decoded = stbi_load_from_memory(data, length, &decoded_width, &decoded_height, &stored, channels);
  } catch (const AssertionFailed&) {
    release_all();
    result.phrase = "damaged data";
    return result;
  }
  if (!decoded) {
    release_all();
    const char* reason = stbi_failure_reason();
    result.phrase = reason ? reason : "";
    return result;
  }
  if (decoded_width <= 0 || decoded_height <= 0 || std::uint64_t(decoded_width) != width ||
      std::uint64_t(decoded_height) != height) {
    stbi_image_free(decoded);
    result.status = PixelDecode::size_mismatch;
    result.width = decoded_width;
    result.height = decoded_height;
    return result;
  }
  if (channels == colours) {
    out.assign(decoded, decoded + pixels * static_cast<std::size_t>(colours));
  } else {
    out.resize(pixels * static_cast<std::size_t>(colours));
    flatten_onto_white(decoded, pixels, colours, out.data());
  }
  stbi_image_free(decoded);
  result.status = PixelDecode::decoded;
  return result;
}

}  // namespace kelvo::picture
