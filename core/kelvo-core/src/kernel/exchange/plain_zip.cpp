/*
 * Reads a zip archive through its central directory and writes its entries into a new one without
 * zip64 fields. find_directory locates the directory, zip_entries walks it and follows each record
 * to the entry's local header and data, and plain_zip writes local headers with data, then a new
 * directory, then the end record. Nothing is decompressed. Names and data remain views into the
 * input, so the archive's bytes must outlive the entries. Sizes and offsets that need more than 32
 * bits make the rewrite return nothing.
 */
#include "exchange/plain_zip.hpp"

#include <cstdint>
#include <vector>

namespace kelvo::kernel {

namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kZip64End = 0x06064b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::uint16_t kZip64Extra = 0x0001;
// A field with all bits set does not hold a value but says that the real one is in a zip64 record,
// so the largest plain value is one less.
constexpr std::uint32_t kEscape32 = 0xFFFFFFFFu;
constexpr std::uint16_t kEscape16 = 0xFFFF;
// Version 2.0: deflate, the newest feature any entry here needs.
constexpr std::uint16_t kVersion = 20;
// Encrypted, and sizes after the data (which the new headers carry in front of it).
constexpr std::uint16_t kEncrypted = 0x0001;
constexpr std::uint16_t kSizesAfterData = 0x0008;
// 1980-01-01 00:00, the first day a zip date can name.
constexpr std::uint16_t kDosDate = (1 << 5) | 1;

class Reader {
public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  // Subtracts instead of adding, because at + count could wrap round for 64-bit values read from a
  // file. The first test keeps the subtraction from going below zero.
  bool has(std::uint64_t at, std::uint64_t count) const { return at <= bytes_.size() && count <= bytes_.size() - at; }
  // Little-endian, lowest byte first: the bytes 34 12 read as 0x1234. It checks no bounds itself,
  // so callers establish the range beforehand.
  std::uint64_t number(std::uint64_t at, int width) const {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes_[at + i]);
    return value;
  }
  std::string_view span(std::uint64_t at, std::uint64_t count) const { return bytes_.substr(at, count); }
  std::uint64_t size() const { return bytes_.size(); }

private:
  std::string_view bytes_;
};

// The inverse of Reader::number. Bits above the width are dropped silently, which is why plain_zip
// checks sizes and offsets against the escapes.
void put(std::string& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The directory's place and count, from the end record, or from the zip64 one it points to.
bool find_directory(const Reader& zip, std::uint64_t& offset, std::uint64_t& count) {
  if (zip.size() < 22) return false;
  // The end record lies within the last 22 + 65535 bytes (its comment at most that long).
  const std::uint64_t lowest = zip.size() > 22 + 0xFFFF ? zip.size() - 22 - 0xFFFF : 0;
  // Searches backwards from the last place where the 22-byte record fits. A match also needs its
  // comment to end exactly at the end of the file, which rules out most chance signatures inside a
  // comment. The test against `lowest` comes before the decrement, as an unsigned position would
  // wrap below 0.
  for (std::uint64_t at = zip.size() - 22;; --at) {
    if (zip.number(at, 4) == kEndOfDirectory && at + 22 + zip.number(at + 20, 2) == zip.size()) {
      count = zip.number(at + 10, 2);
      offset = zip.number(at + 16, 4);
      if (count != kEscape16 && offset != kEscape32) return true;
      // The zip64 locator is 20 bytes long and stands directly before the end record; the place of
      // the zip64 end record is 8 bytes into it, hence at - 12.
      if (at < 20 || zip.number(at - 20, 4) != kZip64Locator) return false;
      const std::uint64_t end64 = zip.number(at - 12, 8);
      if (!zip.has(end64, 56) || zip.number(end64, 4) != kZip64End) return false;
      count = zip.number(end64 + 32, 8);
      offset = zip.number(end64 + 48, 8);
      return true;
    }
    if (at == lowest) return false;
  }
}

// The zip64 field stands in for each 32-bit one that holds the escape, in this order.
bool read_zip64(const Reader& zip, std::uint64_t extra, std::uint64_t length, ZipEntry& entry, bool sizes32_escaped[3]) {
  // The extra area is a row of blocks, each a two-byte id, a two-byte size and then the content.
  // Blocks with other ids are stepped over, and one reaching past the area fails the read.
  for (std::uint64_t at = extra; at + 4 <= extra + length;) {
    const std::uint64_t id = zip.number(at, 2), size = zip.number(at + 2, 2);
    if (at + 4 + size > extra + length) return false;
    if (id == kZip64Extra) {
      std::uint64_t field = at + 4;
      std::uint64_t* targets[3] = {&entry.uncompressed, &entry.compressed, &entry.local};
      for (int i = 0; i < 3; ++i) {
        // Values that are not escaped take no room in the block: if only the compressed size is
        // escaped, it is the first 8 bytes, not the second.
        if (!sizes32_escaped[i]) continue;
        if (field + 8 > at + 4 + size) return false;
        *targets[i] = zip.number(field, 8);
        field += 8;
      }
    }
    at += 4 + size;
  }
  return true;
}

}  // namespace

std::optional<std::vector<ZipEntry>> zip_entries(std::string_view archive) {
  const Reader zip(archive);
  std::uint64_t at = 0, count = 0;
  // Keeping the count below 0xFFFF also lets plain_zip write it in 16 bits without producing the
  // escape.
  if (!find_directory(zip, at, count) || count >= kEscape16) return std::nullopt;
  std::vector<ZipEntry> entries;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (!zip.has(at, 46) || zip.number(at, 4) != kCentralHeader) return std::nullopt;
    ZipEntry entry;
    entry.flags = static_cast<std::uint16_t>(zip.number(at + 8, 2));
    entry.method = static_cast<std::uint16_t>(zip.number(at + 10, 2));
    entry.crc = static_cast<std::uint32_t>(zip.number(at + 16, 4));
    entry.compressed = zip.number(at + 20, 4);
    entry.uncompressed = zip.number(at + 24, 4);
    entry.local = zip.number(at + 42, 4);
    const std::uint64_t name = zip.number(at + 28, 2), extra = zip.number(at + 30, 2), comment = zip.number(at + 32, 2);
    // The fixed 46 bytes are followed by name, extra field and comment; all three are checked here
    // in one go before being read.
    if (!zip.has(at + 46, name + extra + comment) || (entry.flags & kEncrypted) != 0) return std::nullopt;
    entry.name = zip.span(at + 46, name);
    bool escaped[3] = {entry.uncompressed == kEscape32, entry.compressed == kEscape32, entry.local == kEscape32};
    if (!read_zip64(zip, at + 46 + name, extra, entry, escaped)) return std::nullopt;
    if (!zip.has(entry.local, 30) || zip.number(entry.local, 4) != kLocalHeader) return std::nullopt;
    // The lengths of name and extra field come from the local header, as they may differ from the
    // directory's. With a header at 0, a name of 19 and an extra field of 20, the data starts at
    // 69.
    const std::uint64_t data = entry.local + 30 + zip.number(entry.local + 26, 2) + zip.number(entry.local + 28, 2);
    if (!zip.has(data, entry.compressed)) return std::nullopt;
    entry.data = zip.span(data, entry.compressed);
    entries.push_back(entry);
    at += 46 + name + extra + comment;
  }
  return entries;
}

std::optional<std::string> plain_zip(std::string_view archive) {
  const std::optional<std::vector<ZipEntry>> read = zip_entries(archive);
  if (!read) return std::nullopt;
  const std::vector<ZipEntry>& entries = *read;
  for (const ZipEntry& entry : entries) {
    // Equality is refused too, since a size of exactly 0xFFFFFFFF would be read as the escape.
    if (entry.compressed >= kEscape32 || entry.uncompressed >= kEscape32) return std::nullopt;
  }
  std::string out;
  out.reserve(archive.size());
  std::vector<std::uint64_t> offsets;
  // The 26 bytes that local and central headers have in common, from the version needed to the
  // extra field's length of 0. With its signature a local header comes to 30 bytes.
  const auto header = [&](const ZipEntry& entry) {
    put(out, kVersion, 2);
    // The sizes now stand in the header and no descriptor follows the data, so this bit must go;
    // the other flags are kept.
    put(out, entry.flags & ~kSizesAfterData, 2);
    put(out, entry.method, 2);
    put(out, 0, 2);
    put(out, kDosDate, 2);
    put(out, entry.crc, 4);
    put(out, entry.compressed, 4);
    put(out, entry.uncompressed, 4);
    put(out, entry.name.size(), 2);
    put(out, 0, 2);
  };
  for (const ZipEntry& entry : entries) {
    // Taken before the header is written, as the directory must point to the signature.
    offsets.push_back(out.size());
    put(out, kLocalHeader, 4);
    header(entry);
    out.append(entry.name).append(entry.data);
  }
  const std::uint64_t directory = out.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    put(out, kCentralHeader, 4);
    put(out, kVersion, 2);  // made by: MS-DOS attributes, version 2.0
    header(entries[i]);
    put(out, 0, 2);  // comment
    put(out, 0, 2);  // disk
    put(out, 0, 2);  // internal attributes
    put(out, 0, 4);  // external attributes
    put(out, offsets[i], 4);
    out.append(entries[i].name);
  }
  const std::uint64_t directory_size = out.size() - directory;
  // The entries all start before the directory, so this one check also covers the offsets already
  // written in 32 bits.
  if (directory >= kEscape32 || directory_size >= kEscape32) return std::nullopt;
  put(out, kEndOfDirectory, 4);
  put(out, 0, 2);
  put(out, 0, 2);
  // Written twice: the entries on this disk and the entries in total, equal in an archive of one
  // part.
  put(out, entries.size(), 2);
  put(out, entries.size(), 2);
  put(out, directory_size, 4);
  put(out, directory, 4);
  put(out, 0, 2);
  return out;
}

}  // namespace kelvo::kernel
