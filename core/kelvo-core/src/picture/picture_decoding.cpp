/*
 * Turns the bytes of a PNG or JPEG file into grey or RGB pixels of a size the caller already
 * expects. Both entry points run the same decode, with one or three colours a pixel; it checks the
 * limits, picks the decoder by the leading bytes and, on failure, leaves the kind of refusal and
 * the decoder's own result in a record. Each entry point then words that record its own way: a
 * message id with arguments for grey, a finished sentence for RGB. Beside them stands the blending
 * of pixels with alpha onto white.
 */
#include "picture/picture_decoding.hpp"

#include "picture/picture_header.hpp"
#include "pixel_decoders.hpp"

namespace kelvo::picture {
namespace {

// Why a decode was refused, before it is worded for either entry point.
struct Refused {
  enum Kind { no_pixels, too_many_pixels, file_too_large, undecodable, size_mismatch };
  Kind kind = no_pixels;
  // Filled only once the limits are passed; before that `kind` alone carries the reason.
  PixelDecode decode;
};

std::optional<DecodedPicture> decode(std::string_view bytes, std::uint32_t width, std::uint32_t height, int colours,
                                     Refused& refused) {
  // Widened before multiplying: 65536 x 65536 would come to 0 in 32 bits and pass for an empty
  // picture. The limits come before the format test, so no decoder sizes a buffer for a picture
  // over them.
  const std::uint64_t count = std::uint64_t{width} * height;
  if (count == 0) {
    refused.kind = Refused::no_pixels;
    return std::nullopt;
  }
  if (count > max_picture_pixels) {
    refused.kind = Refused::too_many_pixels;
    return std::nullopt;
  }
  if (bytes.size() > max_picture_bytes) {
    refused.kind = Refused::file_too_large;
    return std::nullopt;
  }
  DecodedPicture picture{width, height, {}};
  // The format is told by the content alone; what is neither is named as the decoder names it.
  if (bytes.starts_with(png_signature)) {
    refused.decode = decode_png_pixels(bytes, width, height, colours, picture.pixels);
  } else if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
             static_cast<unsigned char>(bytes[1]) == 0xD8) {
    refused.decode = decode_jpeg_pixels(bytes, width, height, colours, picture.pixels);
  } else {
    refused.decode.phrase = "unknown image type";
  }
  switch (refused.decode.status) {
    case PixelDecode::decoded:
      return picture;
    case PixelDecode::size_mismatch:
      refused.kind = Refused::size_mismatch;
      return std::nullopt;
    case PixelDecode::undecodable:
      break;
  }
  // `kind` still holds its default, no_pixels, when the switch is left by the break, so it has to
  // be overwritten.
  refused.kind = Refused::undecodable;
  return std::nullopt;
}

}  // namespace

// Each colour c becomes (c * a + 255 * (255 - a)) / 255, the added 127 rounding to nearest. Black
// at alpha 128 gives (0 + 32385 + 127) / 255 = 127; alpha 0 gives 255, and alpha 255 leaves the
// colour unchanged. The input holds two bytes a pixel for one colour and four otherwise; `out`
// needs room for `count` times one or three bytes.
void flatten_onto_white(const std::uint8_t* with_alpha, std::size_t count, int colours, std::uint8_t* out) {
  if (colours == 1) {
    for (std::size_t i = 0; i < count; ++i, with_alpha += 2) {
      const std::uint32_t a = with_alpha[1];
      *out++ = static_cast<std::uint8_t>((std::uint32_t(with_alpha[0]) * a + 255 * (255 - a) + 127) / 255);
    }
    return;
  }
  for (std::size_t i = 0; i < count; ++i, with_alpha += 4) {
    const std::uint32_t a = with_alpha[3];
    const std::uint32_t white = 255 * (255 - a) + 127;
    *out++ = static_cast<std::uint8_t>((with_alpha[0] * a + white) / 255);
    *out++ = static_cast<std::uint8_t>((with_alpha[1] * a + white) / 255);
    *out++ = static_cast<std::uint8_t>((with_alpha[2] * a + white) / 255);
  }
}

std::optional<DecodedPicture> decode_picture_grey(std::string_view bytes, std::uint32_t width, std::uint32_t height,
                                                  Reason& reason) {
  Refused refused;
  std::optional<DecodedPicture> picture = decode(bytes, width, height, 1, refused);
  if (picture) return picture;
  switch (refused.kind) {
    case Refused::no_pixels:
      reason.set("image.no_pixels", "The image has no pixels to read");
      break;
    case Refused::too_many_pixels:
      reason.set("image.too_many_pixels",
                 "The image is {width} x {height} pixels, more than the 100 million Kelvo will decode for one picture",
                 {{"width", width}, {"height", height}});
      break;
    case Refused::file_too_large:
      reason.set("image.file_too_large", "The image file is larger than 2 GB, which the decoder cannot read",
                 {});
      break;
    case Refused::undecodable:
      // An empty phrase sends `said` as "no", which selects the fixed words; otherwise the
      // decoder's phrase is put in.
      reason.set("image.undecodable",
                 "The image could not be decoded - the file is damaged, or is stored in a way Kelvo does not read "
                 "(the decoder said: {said, select, no {no reason given} other {{decoder}}})",
                 {{"said", refused.decode.phrase.empty() ? "no" : "yes"}, {"decoder", refused.decode.phrase}});
      break;
    case Refused::size_mismatch:
      // Here width and height are what the decoder found, and the caller's own go in as the
      // header's; in the too-many-pixels message width and height are the caller's.
      reason.set("image.size_mismatch",
                 "The image decodes to {width} x {height} pixels but its header says {headerWidth} x {headerHeight}, "
                 "so the file is damaged",
                 {{"width", refused.decode.width},
                  {"height", refused.decode.height},
                  {"headerWidth", width},
                  {"headerHeight", height}});
      break;
  }
  return std::nullopt;
}

// Decodes the whole picture in grey and drops the pixels, so a yes costs a full decode and its
// memory.
bool decodes_whole(std::string_view bytes, std::uint32_t width, std::uint32_t height, Reason& reason) {
  return decode_picture_grey(bytes, width, height, reason).has_value();
}

std::optional<DecodedPicture> decode_picture_rgb(std::string_view bytes, std::uint32_t width, std::uint32_t height,
                                                 std::string& refusal) {
  Refused refused;
  std::optional<DecodedPicture> picture = decode(bytes, width, height, 3, refused);
  if (picture) return picture;
  switch (refused.kind) {
    case Refused::no_pixels:
      refusal = "The image has no pixels to read.";
      break;
    case Refused::too_many_pixels:
      refusal = "The image is " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels, more than the 100 million Kelvo will decode for one picture.";
      break;
    case Refused::file_too_large:
      refusal = "The image file is larger than 2 GB, which the decoder cannot read.";
      break;
    case Refused::undecodable:
      refusal = "The image could not be decoded - the file is damaged, or is stored in a way Kelvo does not read (the "
                "decoder said: " +
                (refused.decode.phrase.empty() ? std::string("no reason given") : refused.decode.phrase) + ").";
      break;
    case Refused::size_mismatch:
      // The sentence differs from the grey one: it calls the caller's size expected and does not
      // blame the file's header.
      refusal = "The image decodes to " + std::to_string(refused.decode.width) + " x " +
                std::to_string(refused.decode.height) + " pixels but " + std::to_string(width) + " x " +
                std::to_string(height) + " was expected.";
      break;
  }
  return std::nullopt;
}

}  // namespace kelvo::picture
