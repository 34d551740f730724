/*
 * Inspects a 3MF package before lib3mf parses it, and reports whether it is too large, holds too
 * many build items, or gives values that should be refused. look_inside_3mf adds up the sizes the
 * zip entries state, then has read_part unpack each entry a chunk at a time and compare the real
 * size with the stated one. Parts named as models pass through a ModelScan, which follows the
 * markup character by character across chunk borders and keeps the first fault. Each part gets its
 * own scan, while the item count runs on over all parts. A package that cannot be read here is
 * reported as such, without a fault.
 */
#include "exchange/three_mf_items.hpp"

#include "exchange/plain_zip.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kelvo/number_text.hpp"

namespace kelvo::kernel {

namespace {

// The zip methods read_part can unpack; an entry with any other number makes it report the part as
// damaged.
constexpr std::uint16_t kStored = 0, kDeflated = 8;
// Size of the output buffer, 65536 bytes, which bounds both the memory for unpacking and how far a
// part can run past its stated size before it is noticed.
constexpr std::size_t kChunk = 1 << 16;

// Compared as a whole string with what a prefix is bound to, so a file may choose any prefix for
// the core elements.
constexpr std::string_view kCoreNamespace = "http://schemas.microsoft.com/3dmanufacturing/core/2015/02";

// The units a 3MF model may name, exactly as the format spells them.
bool is_3mf_unit(std::string_view unit) {
  return unit == "micron" || unit == "millimeter" || unit == "centimeter" || unit == "inch" || unit == "foot" ||
         unit == "meter";
}

// Returns a view into the same text, empty when there is nothing but blanks.
std::string_view without_xml_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

bool xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The largest id a 3MF file may give: its resource ids and indices are below 2^31.
constexpr std::uint64_t kMostId = (std::uint64_t{1} << 31) - 1;

// A whole decimal number as an attribute writes it, read in full, blanks around it allowed;
// nothing for any other text, and the largest value for one past 64 bits.
std::optional<std::uint64_t> whole_number(std::string_view text) {
  text = without_xml_blanks(text);
  // One plus sign is dropped; a second one, or a minus, is no digit and refuses the number below.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so the sum cannot wrap. For digit 6 the bound is
    // 1844674407370955160, so 18446744073709551616 is held at the maximum, while the same number
    // ending in 5 still fits exactly. Once at the maximum it stays there, yet later characters are
    // still checked to be digits.
    value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : 10 * value + digit;
  }
  return value;
}

// The markup of one part, fed in chunks as it inflates: counts `<item` and `<prefix:item` start
// tags, and reads the start tags of the core namespace whose values lib3mf reads loosely. Only
// what is needed is read; markup lib3mf would refuse is passed over for lib3mf to refuse.
class ModelScan {
public:
  // A chunk may end anywhere, even inside a name or a quoted value, because all progress is kept
  // in members. After a fault the rest of the input is ignored.
  void feed(const char* data, std::size_t size) {
    std::size_t i = 0;
    while (i < size && fault_.kind == ModelFault::Kind::none) {
      // Text, and a tag's runs between its quotes and its end, are passed or kept a run at a time.
      if (state_ == State::text) {
        const void* open = std::memchr(data + i, '<', size - i);
        if (!open) return;
        i = static_cast<std::size_t>(static_cast<const char*>(open) - data) + 1;
        state_ = State::open;
        continue;
      }
      if (state_ == State::tag) {
        std::size_t end = i;
        // Inside quotes just the same quote ends the run, so a > or the other quote within a value
        // is plain text.
        if (quote_ != 0) {
          const void* close = std::memchr(data + i, quote_, size - i);
          end = close ? static_cast<std::size_t>(static_cast<const char*>(close) - data) : size;
        } else {
          while (end < size && data[end] != '"' && data[end] != '\'' && data[end] != '>') ++end;
        }
        keep(data + i, end - i);
        i = end;
        // The tag goes on in the next chunk; the part seen so far is already in tag_.
        if (i == size) return;
      }
      // Takes the one character that ended the run, or the next character in the states that have
      // no runs.
      step(data[i++]);
    }
  }
  std::uint64_t items() const { return items_; }
  const ModelFault& fault() const { return fault_; }

private:
  // open lasts for the single character after <, and bang until the characters after the ! settle
  // which construct it is.
  enum class State : std::uint8_t { text, open, tag, end_tag, bang, comment, cdata, declaration, instruction };


  void step(char c) {
    switch (state_) {
      case State::text:
        if (c == '<') state_ = State::open;
        return;
      case State::open:
        // Clears what the previous tag left behind; tag_ also serves bang as the place to gather
        // its opening characters.
        tag_.clear();
        quote_ = 0;
        overflowed_ = false;
        if (c == '/') {
          state_ = State::end_tag;
        } else if (c == '!') {
          state_ = State::bang;
        } else if (c == '?') {
          state_ = State::instruction;
          last_ = 0;
        } else {
          state_ = State::tag;
          tag_ += c;
        }
        return;
      case State::tag:
        if (quote_ != 0) {
          if (c == quote_) quote_ = 0;
        } else if (c == '"' || c == '\'') {
          quote_ = c;
        } else if (c == '>') {
          // The > is not kept, so the held text of a self-closing tag ends in its slash, which
          // start_tag looks for.
          start_tag();
          state_ = State::text;
          return;
        }
        // Quotes are kept with the rest, as attributes() needs them to find where values begin and
        // end.
        keep(&c, 1);
        return;
      case State::end_tag:
        if (c == '>') {
          end_element();
          state_ = State::text;
        }
        return;
      case State::bang:
        // "<!--", "<![CDATA[" or a declaration, told apart by what follows the "!".
        tag_ += c;
        if (tag_ == "--") {
          state_ = State::comment;
          last_ = 0;
        } else if (tag_ == "[CDATA[") {
          state_ = State::cdata;
          // Starting at 0 means the characters of the opening are not counted towards the closing.
          last_ = 0;
        } else if (!std::string_view("--").starts_with(tag_) && !std::string_view("[CDATA[").starts_with(tag_)) {
          state_ = State::declaration;
          brackets_ = c == '[' ? 1 : 0;
          if (c == '>') state_ = State::text;
        }
        return;
      case State::comment:
      case State::cdata: {
        const char closer = state_ == State::comment ? '-' : ']';
        if (c == '>' && last_ == 2) state_ = State::text;
        // Counts closing characters in a row, held at 2 so that a longer run such as "--->" still
        // closes. The test for > comes first because it needs the count before that character
        // resets it.
        last_ = c == closer ? std::min(last_ + 1, 2) : 0;
        return;
      }
      case State::declaration:
        // A DOCTYPE may hold further declarations in square brackets, each with its own >, so the
        // end counts just outside them.
        if (c == '[') ++brackets_;
        if (c == ']' && brackets_ > 0) --brackets_;
        if (c == '>' && brackets_ == 0) state_ = State::text;
        return;
      case State::instruction:
        if (c == '>' && last_ == 1) state_ = State::text;
        last_ = c == '?' ? 1 : 0;
        return;
    }
  }

  void keep(const char* run, std::size_t length) {
    // The inner min keeps the unsigned subtraction from wrapping. With room for 10 bytes and a run
    // of 25, the first 10 are kept and overflowed_ is set, while the state machine carries on to
    // the tag's real end.
    const std::size_t room = kMost3mfTag - std::min(tag_.size(), kMost3mfTag);
    if (length > room) overflowed_ = true;
    tag_.append(run, std::min(length, room));
  }

  // Both views point into tag_, so they hold until the next tag clears it.
  struct Attribute {
    std::string_view name;
    std::string_view value;
  };

  // The attributes of the held tag as written; parsing stops at what is not one.
  std::vector<Attribute>& attributes(std::size_t from) {
    found_.clear();
    const std::string_view tag = tag_;
    std::size_t at = from;
    for (;;) {
      while (at < tag.size() && xml_space(tag[at])) ++at;
      const std::size_t name = at;
      while (at < tag.size() && !xml_space(tag[at]) && tag[at] != '=' && tag[at] != '/') ++at;
      if (at == name) break;
      const std::string_view attribute = tag.substr(name, at - name);
      while (at < tag.size() && xml_space(tag[at])) ++at;
      if (at >= tag.size() || tag[at] != '=') break;
      ++at;
      while (at < tag.size() && xml_space(tag[at])) ++at;
      if (at >= tag.size() || (tag[at] != '"' && tag[at] != '\'')) break;
      const char quote = tag[at++];
      const std::size_t end = tag.find(quote, at);
      if (end == std::string_view::npos) break;
      found_.push_back({attribute, tag.substr(at, end - at)});
      at = end + 1;
    }
    return found_;
  }

  std::string_view namespace_of(std::string_view prefix) const {
    // Searches from the innermost declaration outwards, so a prefix declared again deeper down
    // hides the outer one.
    for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope) {
      if (scope->prefix == prefix) return scope->uri;
    }
    // An undeclared prefix gives an empty name, which differs from the core namespace, so its
    // element is not examined.
    return {};
  }

  // The order is fixed: depth goes up first, the tag's own xmlns declarations are recorded at that
  // depth, and then its prefix is resolved, since an element may use a prefix it declares itself.
  void start_tag() {
    const bool closed = !tag_.empty() && tag_.back() == '/';
    std::size_t name_end = 0;
    while (name_end < tag_.size() && !xml_space(tag_[name_end]) && tag_[name_end] != '/') ++name_end;
    const std::string name = tag_.substr(0, name_end);
    const std::size_t colon = name.find(':');
    const std::string_view local = colon == std::string::npos ? std::string_view(name) : std::string_view(name).substr(colon + 1);
    // Counts by local name in whatever namespace, so this total can exceed build_item_, which
    // numbers core items.
    if (local == "item") ++items_;
    ++depth_;
    const std::vector<Attribute>& given = attributes(name_end);
    for (const Attribute& attribute : given) {
      if (attribute.name == "xmlns") scopes_.push_back({depth_, "", std::string(attribute.value)});
      if (attribute.name.starts_with("xmlns:")) {
        scopes_.push_back({depth_, std::string(attribute.name.substr(6)), std::string(attribute.value)});
      }
    }
    const std::string_view prefix = colon == std::string::npos ? std::string_view() : std::string_view(name).substr(0, colon);
    if (namespace_of(prefix) == kCoreNamespace) core_element(local, given);
    // A self-closing tag has no end tag to undo its depth and declarations, so that is done here,
    // after core_element has run.
    if (closed) end_element();
  }

  void end_element() {
    while (!scopes_.empty() && scopes_.back().depth == depth_) scopes_.pop_back();
    // A stray end tag at the top leaves depth_ at 0 instead of wrapping the unsigned counter.
    if (depth_ > 0) --depth_;
  }

  void core_element(std::string_view local, const std::vector<Attribute>& given) {
    // A cut tag may have lost an attribute, and a vertex would then be blamed for a coordinate it
    // does give.
    if (overflowed_ && (local == "model" || local == "object" || local == "vertex")) {
      fault_ = {ModelFault::Kind::tag_too_long, std::string(local), object_, vertex_, 'x'};
      return;
    }
    const auto value_of = [&](std::string_view attribute) -> std::optional<std::string_view> {
      for (const Attribute& a : given) {
        if (a.name == attribute) return a.value;
      }
      return std::nullopt;
    };
    // An id, read in full as the format writes it: a whole number from 1 to 2^31 - 1.
    const auto id_of = [&](std::string_view attribute, const std::string& element) {
      const std::optional<std::string_view> given = value_of(attribute);
      // A missing id sets no fault here; just one that is written but unreadable or out of range
      // does.
      if (!given) return;
      const std::optional<std::uint64_t> id = whole_number(*given);
      if (id && *id >= 1 && *id <= kMostId) return;
      // At most 40 bytes of the value are kept, so a huge attribute cannot swell the message.
      fault_ = {ModelFault::Kind::id_unread, std::string(given->substr(0, 40)), object_, 0, 'x', element, std::string(attribute), 0};
    };
    if (local == "model") {
      const std::optional<std::string_view> unit = value_of("unit");
      if (unit && !is_3mf_unit(*unit)) fault_ = {ModelFault::Kind::unit, std::string(*unit), "", 0, 'x'};
    } else if (local == "object") {
      // The id is stored before it is checked, so a fault can name the object by the text the file
      // gave. The counters restart because vertices, triangles and components are numbered within
      // their object.
      object_ = std::string(value_of("id").value_or(""));
      vertex_ = 0;
      triangle_ = 0;
      component_ = 0;
      id_of("id", "an object");
    } else if (local == "item") {
      // Items and components are numbered from 1 for the message, unlike vertices and triangles,
      // which count from 0.
      id_of("objectid", "build item " + std::to_string(++build_item_));
    } else if (local == "component") {
      id_of("objectid", "component " + std::to_string(++component_) + " of object " + object_);
    } else if (local == "triangle") {
      for (const char corner : {'1', '2', '3'}) {
        // Two characters without a terminating zero, which is why the view below is given its
        // length.
        const char name[] = {'v', corner};
        const std::optional<std::string_view> given = value_of(std::string_view(name, 2));
        if (!given) continue;  // lib3mf refuses a triangle short of a corner by its own words
        const std::optional<std::uint64_t> index = whole_number(*given);
        // vertex_ is the number of vertices read so far in this object, so the vertices must come
        // before the triangles: after 8 of them, 7 passes and 8 is a fault.
        if (index && *index < vertex_) continue;
        fault_ = {ModelFault::Kind::triangle_index, std::string(given->substr(0, 40)), object_, triangle_, corner, "", "",
                  vertex_};
        return;
      }
      ++triangle_;
    } else if (local == "vertex") {
      for (const char axis : {'x', 'y', 'z'}) {
        const std::optional<std::string_view> value = value_of(std::string_view(&axis, 1));
        if (!value) {
          fault_ = {ModelFault::Kind::coordinate_missing, "", object_, vertex_, axis};
          return;
        }
        // Blanks around the number are allowed; what remains must be a decimal number in full.
        if (!is_decimal_number(without_xml_blanks(*value))) {
          fault_ = {ModelFault::Kind::coordinate_unread, std::string(value->substr(0, 40)), object_, vertex_, axis};
          return;
        }
      }
      // Raised after all three coordinates pass, so during the checks it is the number of the
      // current vertex, and afterwards the count of vertices.
      ++vertex_;
    }
  }

  struct Scope {
    // Depth of the element that made the declaration; end_element drops the scope when that
    // element closes.
    std::uint64_t depth = 0;
    std::string prefix;
    std::string uri;
  };

  State state_ = State::text;
  std::string tag_;
  char quote_ = 0;
  bool overflowed_ = false;
  // How many characters of a closing sequence have just been seen, shared by comments, CDATA and
  // instructions.
  int last_ = 0;
  int brackets_ = 0;
  std::uint64_t depth_ = 0;
  std::vector<Scope> scopes_;
  std::vector<Attribute> found_;
  std::string object_;
  std::uint64_t vertex_ = 0;
  std::uint64_t triangle_ = 0;
  std::uint64_t component_ = 0;
  std::uint64_t build_item_ = 0;
  std::uint64_t items_ = 0;
  ModelFault fault_;
};

// Inflates (or copies) one part, feeding a model part to the counter, until it ends, passes the
// size it states or the count passes `enough`. Its sizes' verdict: whole, damaged or understated.
enum class PartRead { whole, damaged, understated };
PartRead read_part(const ZipEntry& entry, ModelScan* counter, std::uint64_t enough) {
  if (entry.method == kStored) {
    // A stored part holds its bytes as they are, so its length alone shows whether the stated size
    // is too small.
    if (entry.data.size() > entry.uncompressed) return PartRead::understated;
    if (counter) counter->feed(entry.data.data(), entry.data.size());
    return PartRead::whole;
  }
  if (entry.method != kDeflated) return PartRead::damaged;
  z_stream stream{};
  // Negative window bits select raw deflate data, since zip entries carry no zlib header.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return PartRead::damaged;
  std::vector<char> out(kChunk);
  // The cast is needed because next_in is not const by default; inflate reads the input without
  // changing it.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(entry.data.data()));
  stream.avail_in = static_cast<uInt>(entry.data.size());
  int status = Z_OK;
  PartRead read = PartRead::whole;
  // Lets unpacking stop early once the scan has a fault or more items than allowed. Without a scan
  // the part is unpacked to its end just to check its size.
  const auto going = [&] { return !counter || (counter->items() <= enough && counter->fault().kind == ModelFault::Kind::none); };
  while (status == Z_OK && going()) {
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    // Tested before the chunk is fed, so bytes from a chunk that crosses the stated size do not
    // reach the scan.
    if (stream.total_out > entry.uncompressed) {
      read = PartRead::understated;
      break;
    }
    if (counter) counter->feed(out.data(), out.size() - stream.avail_out);
    // Input used up with room left in the buffer means no more output can come. If the buffer is
    // full instead, inflate may still hold output, so the loop goes round again.
    if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) break;  // truncated
  }
  inflateEnd(&stream);
  if (read == PartRead::understated) return read;
  // Z_OK remains when the loop stopped before the stream's end, by the scan's verdict or for lack
  // of input, and counts as whole; the sizes gave no contradiction.
  return status == Z_STREAM_END || status == Z_OK ? PartRead::whole : PartRead::damaged;
}

}  // namespace

Package3mfLook look_inside_3mf(std::string_view archive, std::uint64_t most_items, std::uint64_t most_unpacked) {
  Package3mfLook look;
  const std::optional<std::vector<ZipEntry>> entries = zip_entries(archive);
  if (!entries) return look;
  for (const ZipEntry& entry : *entries) {
    // The sum is held at the maximum, so huge stated sizes cannot wrap round to a small total that
    // passes the limit.
    look.stated = entry.uncompressed > UINT64_MAX - look.stated ? UINT64_MAX : look.stated + entry.uncompressed;
  }
  // Decided from the stated sizes alone, before anything is unpacked; read_part later holds each
  // part to the size it stated.
  if (look.stated > most_unpacked) {
    look.readable = true;
    look.too_large = true;
    return look;
  }
  std::uint64_t items = 0;
  for (const ZipEntry& entry : *entries) {
    // The length test keeps the subtraction from wrapping for names shorter than the suffix.
    const bool model = entry.name.size() >= 6 && entry.name.substr(entry.name.size() - 6) == ".model";
    ModelScan scan;
    const bool counting = model && items <= most_items;
    // The scan gets what is left of the allowance: with a limit of 10000 and 9000 items so far, it
    // stops past 1000. Once the limit is passed, later parts are still unpacked for their sizes
    // but no longer scanned.
    const PartRead read = read_part(entry, counting ? &scan : nullptr, most_items - std::min(items, most_items));
    // Returns before readable is set, so read_3mf leaves the verdict on a damaged package to
    // lib3mf.
    if (read == PartRead::damaged) return look;
    if (read == PartRead::understated) {
      look.understated = std::string(entry.name);
      // Leaves the loop rather than the function, so the package still counts as readable and the
      // finding is reported.
      break;
    }
    items += scan.items();
    if (scan.fault().kind != ModelFault::Kind::none) {
      look.fault = scan.fault();
      break;
    }
  }
  look.readable = true;
  look.items = items;
  return look;
}

}  // namespace kelvo::kernel
