// JPEG pixels through libjpeg-turbo. The decoder reports a fatal error by jumping back here, so the
// function that sets the jump point holds nothing with a destructor: everything it touches lives in
// a job the caller owns. Memory is capped by the library's own limit, a scan count by a progress
// monitor (a progressive file of thousands of whole-frame scans would hold the thread for minutes),
// and a file that ends early, or keeps warning of corrupt data, is refused as damaged.
#include "pixel_decoders.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

namespace kelvo::picture {
namespace jpeg_pixels_detail {

constexpr int kMaxScans = 1000;
constexpr long kMaxWarnings = 100;

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char phrase[JMSG_LENGTH_MAX];
};

struct Job {
  jpeg_decompress_struct info;
  ErrorManager errors;
  jpeg_progress_mgr progress;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int colours = 1;
  std::vector<std::uint8_t>* out = nullptr;
  std::vector<std::uint8_t> cmyk_row;  // one row of a four-channel file
  PixelDecode result;
};

[[noreturn]] void fail_with(j_common_ptr common, const char* phrase) {
  auto* errors = reinterpret_cast<ErrorManager*>(common->err);
  std::snprintf(errors->phrase, sizeof errors->phrase, "%s", phrase);
  std::longjmp(errors->jump, 1);
}

[[noreturn]] void on_error(j_common_ptr common) {
  auto* errors = reinterpret_cast<ErrorManager*>(common->err);
  common->err->format_message(common, errors->phrase);
  std::longjmp(errors->jump, 1);
}

void on_message(j_common_ptr common, int level) {
  if (level >= 0) return;  // trace messages
  if (common->err->msg_code == JWRN_JPEG_EOF) on_error(common);
  if (++common->err->num_warnings > kMaxWarnings) fail_with(common, "too many corrupt-data warnings");
}

void on_progress(j_common_ptr common) {
  auto* info = reinterpret_cast<j_decompress_ptr>(common);
  if (info->input_scan_number > kMaxScans) fail_with(common, "too many scans");
}

// stb's rule for a four-channel file: each colour is the stored value scaled by the last one.
std::uint8_t scaled(unsigned value, unsigned k) {
  const unsigned t = value * k + 128;
  return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}

void convert_cmyk_row(const std::uint8_t* cmyk, std::uint32_t width, int colours, std::uint8_t* out) {
  for (std::uint32_t x = 0; x < width; ++x, cmyk += 4) {
    const std::uint8_t r = scaled(cmyk[0], cmyk[3]), g = scaled(cmyk[1], cmyk[3]), b = scaled(cmyk[2], cmyk[3]);
    if (colours == 1) {
      *out++ = grey_of(r, g, b);
    } else {
      *out++ = r;
      *out++ = g;
      *out++ = b;
    }
  }
}

// False when the decoder jumped out; the job's phrase says why.
bool run(Job& job, std::string_view bytes) {
  j_decompress_ptr info = &job.info;
  if (setjmp(job.errors.jump)) {
    jpeg_destroy_decompress(info);
    return false;
  }
  jpeg_create_decompress(info);
  const std::uint64_t pixels = std::uint64_t{job.width} * job.height;
  // Whole-image coefficients of a progressive file take 2 bytes a sample of three components.
  info->mem->max_memory_to_use = static_cast<long>(8 * pixels + (std::uint64_t{64} << 20));
  info->progress = &job.progress;
  jpeg_mem_src(info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(info, TRUE);
  if (info->image_width != job.width || info->image_height != job.height) {
    job.result.status = PixelDecode::size_mismatch;
    job.result.width = info->image_width;
    job.result.height = info->image_height;
    jpeg_destroy_decompress(info);
    return true;
  }
  job.out->resize(std::size_t{job.width} * job.height * static_cast<std::size_t>(job.colours));
  const bool four = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
  info->out_color_space = four ? JCS_CMYK : job.colours == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(info);
  const std::size_t stride = std::size_t{job.width} * static_cast<std::size_t>(job.colours);
  std::uint8_t* base = job.out->data();
  while (info->output_scanline < info->output_height) {
    std::uint8_t* row = base + stride * info->output_scanline;
    JSAMPROW target = four ? job.cmyk_row.data() : row;
    if (jpeg_read_scanlines(info, &target, 1) != 1) fail_with(reinterpret_cast<j_common_ptr>(info), "no rows");
    if (four) convert_cmyk_row(job.cmyk_row.data(), job.width, job.colours, row);
  }
  jpeg_finish_decompress(info);
  jpeg_destroy_decompress(info);
  job.result.status = PixelDecode::decoded;
  return true;
}

}  // namespace jpeg_pixels_detail

PixelDecode decode_jpeg_pixels(std::string_view bytes, std::uint32_t width, std::uint32_t height, int colours,
                               std::vector<std::uint8_t>& out) {
  using namespace jpeg_pixels_detail;
  Job job{};
  job.info.err = jpeg_std_error(&job.errors.base);
  job.errors.base.error_exit = on_error;
  job.errors.base.emit_message = on_message;
  job.errors.phrase[0] = '\0';
  job.progress.progress_monitor = on_progress;
  job.width = width;
  job.height = height;
  job.colours = colours;
  job.out = &out;
  job.cmyk_row.resize(std::size_t{width} * 4);
  if (!run(job, bytes)) {
    job.result.status = PixelDecode::undecodable;
    job.result.phrase = job.errors.phrase;
  }
  if (job.result.status != PixelDecode::decoded) out.clear();
  return job.result;
}

}  // namespace kelvo::picture
