#include "exchange/three_mf_items.hpp"

#include "exchange/plain_zip.hpp"

#include <zlib.h>

#include <string>
#include <vector>

namespace kelvo::kernel {

namespace {

constexpr std::uint16_t kStored = 0, kDeflated = 8;
constexpr std::size_t kChunk = 1 << 16;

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
  const std::optional<std::vector<ZipEntry>> entries = zip_entries(archive);
  if (!entries) return std::nullopt;
  ItemCounter counter;
  for (const ZipEntry& entry : *entries) {
    if (counter.count() > enough) break;
    if (entry.name.size() < 6 || entry.name.substr(entry.name.size() - 6) != ".model") continue;
    if (!count_part(entry.data, entry.method, counter, enough)) return std::nullopt;
  }
  return counter.count();
}

}  // namespace kelvo::kernel
