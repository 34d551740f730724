#include "exchange/three_mf_items.hpp"

#include "exchange/plain_zip.hpp"

#include <zlib.h>

#include <string>
#include <vector>

namespace kelvo::kernel {

namespace {

constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint16_t kStored = 0, kDeflated = 8;
constexpr std::size_t kChunk = 1 << 16;

std::uint64_t number(std::string_view bytes, std::uint64_t at, int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

bool has(std::string_view bytes, std::uint64_t at, std::uint64_t count) {
  return at <= bytes.size() && count <= bytes.size() - at;
}

// Counts `<item` and `<prefix:item` start tags across the chunks of one part, a tag split between
// two chunks included.
class ItemCounter {
public:
  void feed(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      const char c = data[i];
      if (c == '<') {
        name_.clear();
        in_name_ = true;
      } else if (in_name_) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>') {
          in_name_ = false;
          if (name_ == "item" || (name_.size() > 5 && name_.compare(name_.size() - 5, 5, ":item") == 0)) ++count_;
        } else if (name_.size() < 64) {
          name_ += c;
        }
      }
    }
  }
  std::uint64_t count() const { return count_; }

private:
  std::string name_;
  bool in_name_ = false;
  std::uint64_t count_ = 0;
};

// Inflates (or copies) one part through the counter until it ends or the count passes `enough`;
// false when its data is damaged.
bool count_part(std::string_view data, std::uint16_t method, ItemCounter& counter, std::uint64_t enough) {
  if (method == kStored) {
    counter.feed(data.data(), data.size());
    return true;
  }
  if (method != kDeflated) return false;
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
  std::vector<char> out(kChunk);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  int status = Z_OK;
  while (status == Z_OK && counter.count() <= enough) {
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    counter.feed(out.data(), out.size() - stream.avail_out);
    if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) break;  // truncated
  }
  inflateEnd(&stream);
  return status == Z_STREAM_END || status == Z_OK;
}

}  // namespace

std::optional<std::uint64_t> count_3mf_build_items(std::string_view archive, std::uint64_t enough) {
  // Framed again without zip64 fields (which lib3mf writes on every entry), so that each size
  // stands where the original headers keep it.
  const std::optional<std::string> plain = plain_zip(archive);
  if (!plain) return std::nullopt;
  const std::string_view zip = *plain;
  if (zip.size() < 22) return std::nullopt;
  // The end record lies within the last 22 + 65535 bytes.
  std::uint64_t end = zip.size() - 22;
  const std::uint64_t lowest = zip.size() > 22 + 0xFFFF ? zip.size() - 22 - 0xFFFF : 0;
  while (number(zip, end, 4) != kEndOfDirectory) {
    if (end == lowest) return std::nullopt;
    --end;
  }
  const std::uint64_t count = number(zip, end + 10, 2);
  std::uint64_t at = number(zip, end + 16, 4);
  ItemCounter counter;
  for (std::uint64_t i = 0; i < count && counter.count() <= enough; ++i) {
    if (!has(zip, at, 46) || number(zip, at, 4) != kCentralHeader) return std::nullopt;
    const auto method = static_cast<std::uint16_t>(number(zip, at + 10, 2));
    const std::uint64_t compressed = number(zip, at + 20, 4), local = number(zip, at + 42, 4);
    const std::uint64_t name = number(zip, at + 28, 2), extra = number(zip, at + 30, 2), comment = number(zip, at + 32, 2);
    if (!has(zip, at + 46, name + extra + comment)) return std::nullopt;
    const std::string_view part = zip.substr(at + 46, name);
    at += 46 + name + extra + comment;
    if (part.size() < 6 || part.substr(part.size() - 6) != ".model") continue;
    if (!has(zip, local, 30) || number(zip, local, 4) != kLocalHeader) return std::nullopt;
    const std::uint64_t data = local + 30 + number(zip, local + 26, 2) + number(zip, local + 28, 2);
    if (!has(zip, data, compressed)) return std::nullopt;
    if (!count_part(zip.substr(data, compressed), method, counter, enough)) return std::nullopt;
  }
  return counter.count();
}

}  // namespace kelvo::kernel
