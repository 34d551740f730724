#include "exchange/three_mf_items.hpp"

#include "exchange/plain_zip.hpp"

#include <zlib.h>

#include <cstdint>
#include <optional>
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

// Inflates (or copies) one part, feeding a model part to the counter, until it ends, passes the
// size it states or the count passes `enough`. Its sizes' verdict: whole, damaged or understated.
enum class PartRead { whole, damaged, understated };
PartRead read_part(const ZipEntry& entry, ItemCounter* counter, std::uint64_t enough) {
  if (entry.method == kStored) {
    if (entry.data.size() > entry.uncompressed) return PartRead::understated;
    if (counter) counter->feed(entry.data.data(), entry.data.size());
    return PartRead::whole;
  }
  if (entry.method != kDeflated) return PartRead::damaged;
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return PartRead::damaged;
  std::vector<char> out(kChunk);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(entry.data.data()));
  stream.avail_in = static_cast<uInt>(entry.data.size());
  int status = Z_OK;
  PartRead read = PartRead::whole;
  while (status == Z_OK && (!counter || counter->count() <= enough)) {
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    if (stream.total_out > entry.uncompressed) {
      read = PartRead::understated;
      break;
    }
    if (counter) counter->feed(out.data(), out.size() - stream.avail_out);
    if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) break;  // truncated
  }
  inflateEnd(&stream);
  if (read == PartRead::understated) return read;
  return status == Z_STREAM_END || status == Z_OK ? PartRead::whole : PartRead::damaged;
}

}  // namespace

Package3mfLook look_inside_3mf(std::string_view archive, std::uint64_t most_items, std::uint64_t most_unpacked) {
  Package3mfLook look;
  const std::optional<std::vector<ZipEntry>> entries = zip_entries(archive);
  if (!entries) return look;
  for (const ZipEntry& entry : *entries) {
    look.stated = entry.uncompressed > UINT64_MAX - look.stated ? UINT64_MAX : look.stated + entry.uncompressed;
  }
  if (look.stated > most_unpacked) {
    look.readable = true;
    look.too_large = true;
    return look;
  }
  ItemCounter counter;
  for (const ZipEntry& entry : *entries) {
    const bool model = entry.name.size() >= 6 && entry.name.substr(entry.name.size() - 6) == ".model";
    const bool counting = model && counter.count() <= most_items;
    const PartRead read = read_part(entry, counting ? &counter : nullptr, most_items);
    if (read == PartRead::damaged) return look;
    if (read == PartRead::understated) {
      look.understated = std::string(entry.name);
      break;
    }
  }
  look.readable = true;
  look.items = counter.count();
  return look;
}

}  // namespace kelvo::kernel
