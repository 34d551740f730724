/*
 * Builds a zip file as one string in a single pass over the entries. Each entry's header, name and
 * data go straight into the archive, while its central record collects in a second string that is
 * appended after the last entry, followed by the end record. Offsets are therefore taken from the
 * archive's length just before the bytes they point to are written. Content is deflated only where
 * that saves space, and both records of an entry are written from the same values so that they
 * agree.
 */
#include "bundle_archive.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <optional>

#include "host_log.hpp"

namespace kelvo::shell::bundle_archive {

namespace {

constexpr std::uint32_t local_header_signature = 0x04034B50;
constexpr std::uint32_t central_record_signature = 0x02014B50;
constexpr std::uint32_t end_record_signature = 0x06054B50;
// Version 2.0, the lowest that covers deflate.
constexpr std::uint16_t zip_version = 20;
constexpr std::uint16_t utf8_names_flag = 0x0800;
constexpr std::uint16_t method_stored = 0;
constexpr std::uint16_t method_deflated = 8;
constexpr int deflate_level = 6;

void archive_put16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

// Lowest byte first, as zip requires: 0x04034B50 becomes the bytes 50 4B 03 04.
void archive_put32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

struct DosStamp {
  std::uint16_t time = 0;
  std::uint16_t date = 0;
};

// Packs the time into MS-DOS fields: 09:14:03 on 8 November 2026 gives 9*2048 + 14*32 + 1 = 18881
// and 46*512 + 11*32 + 8 = 23912. Seconds are halved, so 3 reads back as 2. Years outside 1980 to
// 2107 are clamped because the year has seven bits; month and day stay as they are.
DosStamp dos_stamp(std::int64_t utc_seconds) {
  const host_log::UtcDateTime moment = host_log::utc_date_time(utc_seconds);
  const std::int64_t year = std::clamp<std::int64_t>(moment.year, 1980, 2107);
  return {static_cast<std::uint16_t>(moment.hour * 2048 + moment.minute * 32 + moment.second / 2),
          static_cast<std::uint16_t>((year - 1980) * 512 + moment.month * 32 + moment.day)};
}

// A raw deflate stream of the content when it comes out strictly shorter; the output buffer is one
// byte short of the content, so an incompressible entry stops the compressor instead of growing.
std::optional<std::string> deflate_if_smaller(const std::string& content) {
  // One byte would leave no output room, and empty content would wrap the buffer size below zero;
  // above UINT_MAX the cast to uInt would cut the length.
  if (content.size() < 2 || content.size() > UINT_MAX) return std::nullopt;
  z_stream stream{};
  if (deflateInit2(&stream, deflate_level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  std::string compressed(content.size() - 1, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  stream.avail_in = static_cast<uInt>(content.size());
  stream.next_out = reinterpret_cast<Bytef*>(compressed.data());
  stream.avail_out = static_cast<uInt>(compressed.size());
  const int result = deflate(&stream, Z_FINISH);
  const uLong produced = stream.total_out;
  // Comes before the result is judged, so that giving up frees the compressor as well.
  deflateEnd(&stream);
  if (result != Z_STREAM_END) return std::nullopt;
  compressed.resize(produced);
  return compressed;
}

// The fields a local header and its central record share, from "version needed" to the name's
// length.
void put_shared_fields(std::string& out, std::uint16_t method, DosStamp stamp, std::uint32_t crc,
                       std::uint32_t compressed, std::uint32_t size, std::uint16_t name_length) {
  archive_put16(out, zip_version);
  archive_put16(out, utf8_names_flag);
  archive_put16(out, method);
  archive_put16(out, stamp.time);
  archive_put16(out, stamp.date);
  archive_put32(out, crc);
  archive_put32(out, compressed);
  archive_put32(out, size);
  archive_put16(out, name_length);
  archive_put16(out, 0);  // extra field length
}

}  // namespace

std::string write_bundle_archive(const std::vector<BundleEntry>& entries, std::int64_t utc_seconds) {
  const DosStamp stamp = dos_stamp(utc_seconds);
  std::string archive;
  std::string directory;
  for (const BundleEntry& entry : entries) {
    // The checksum covers the content before compression, whichever way the entry is stored.
    const auto crc = static_cast<std::uint32_t>(
        crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(entry.content.data()), entry.content.size()));
    std::optional<std::string> compressed = deflate_if_smaller(entry.content);
    const std::string& data = compressed ? *compressed : entry.content;
    const std::uint16_t method = compressed ? method_deflated : method_stored;
    const auto name_length = static_cast<std::uint16_t>(entry.name.size());
    // Points at the local header's signature, so it is read before that is appended; the first
    // entry gets 0.
    const auto offset = static_cast<std::uint32_t>(archive.size());

    archive_put32(archive, local_header_signature);
    put_shared_fields(archive, method, stamp, crc, static_cast<std::uint32_t>(data.size()),
                      static_cast<std::uint32_t>(entry.content.size()), name_length);
    archive += entry.name;
    archive += data;

    archive_put32(directory, central_record_signature);
    archive_put16(directory, zip_version);  // version made by
    put_shared_fields(directory, method, stamp, crc, static_cast<std::uint32_t>(data.size()),
                      static_cast<std::uint32_t>(entry.content.size()), name_length);
    archive_put16(directory, 0);  // comment length
    archive_put16(directory, 0);  // disk number start
    archive_put16(directory, 0);  // internal attributes
    archive_put32(directory, 0);  // external attributes
    archive_put32(directory, offset);
    directory += entry.name;
  }
  const auto directory_offset = static_cast<std::uint32_t>(archive.size());
  archive += directory;
  const auto count = static_cast<std::uint16_t>(entries.size());
  archive_put32(archive, end_record_signature);
  archive_put16(archive, 0);  // this disk
  archive_put16(archive, 0);  // disk of the central directory
  // Entries on this disk, then entries in all: equal, as there is one disk.
  archive_put16(archive, count);
  archive_put16(archive, count);
  archive_put32(archive, static_cast<std::uint32_t>(directory.size()));
  archive_put32(archive, directory_offset);
  archive_put16(archive, 0);  // comment length
  return archive;
}

}  // namespace kelvo::shell::bundle_archive
