#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <system_error>

#include "expr/expression.hpp"

namespace kelvo::expr {

namespace {

bool is_blank(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_identifier_start(unsigned char c) { return is_letter(c) || c == '_'; }
bool is_identifier_byte(unsigned char c) { return is_identifier_start(c) || is_digit(c); }

unsigned char byte_at(std::string_view text, std::size_t i) {
  return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
}

bool starts_number(std::string_view text, std::size_t i) {
  const unsigned char c = byte_at(text, i);
  return is_digit(c) || (c == '.' && is_digit(byte_at(text, i + 1)));
}

std::size_t skip_digits(std::string_view text, std::size_t i) {
  while (is_digit(byte_at(text, i))) ++i;
  return i;
}

// The longest decimal numeral from `start`: digits, an optional '.' with optional fraction
// digits, and an exponent only when digits follow its letter and optional sign.
struct Numeral {
  std::size_t mantissa_end = 0;  // where the exponent letter stands, or `end`
  std::size_t end = 0;
};

Numeral scan_numeral(std::string_view text, std::size_t start) {
  std::size_t i = skip_digits(text, start);
  if (byte_at(text, i) == '.') i = skip_digits(text, i + 1);
  Numeral numeral{i, i};
  const unsigned char letter = byte_at(text, i);
  if (letter == 'e' || letter == 'E') {
    std::size_t digits = i + 1;
    const unsigned char sign = byte_at(text, digits);
    if (sign == '+' || sign == '-') ++digits;
    if (is_digit(byte_at(text, digits))) numeral.end = skip_digits(text, digits);
  }
  return numeral;
}

enum class Conversion : std::uint8_t { ok, overflow, underflow };

struct Converted {
  Conversion result = Conversion::ok;
  double value = 0.0;
};

// Decimal order of magnitude of the first significant digit of the numeral [start, end); only
// its sign matters, so large exponents saturate.
std::int64_t magnitude(std::string_view text, std::size_t start, const Numeral& numeral) {
  const std::size_t mantissa_end = numeral.mantissa_end;
  const std::string_view mantissa = text.substr(start, mantissa_end - start);
  const std::size_t dot = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return 0;
  const std::int64_t place = first < dot ? static_cast<std::int64_t>(dot - first - 1)
                                         : -static_cast<std::int64_t>(first - dot);
  std::int64_t exponent = 0;
  if (numeral.end > mantissa_end) {
    std::size_t i = mantissa_end + 1;
    const bool negative = text[i] == '-';
    if (text[i] == '+' || text[i] == '-') ++i;
    constexpr std::int64_t kSaturated = std::int64_t{1} << 40;
    for (; i < numeral.end && exponent < kSaturated; ++i) exponent = exponent * 10 + (text[i] - '0');
    if (negative) exponent = -exponent;
  }
  return place + exponent;
}

Converted convert(std::string_view text, std::size_t start, const Numeral& numeral) {
  const char* first = text.data() + start;
  const char* last = text.data() + numeral.end;
  double value = 0.0;
  const std::from_chars_result result = std::from_chars(first, last, value);
  if (result.ec == std::errc() && result.ptr == last) return {Conversion::ok, value};
  // Out of range: a nonzero numeral that rounds to infinity or to zero. The two are hundreds of
  // decimal orders apart, so the sign of the magnitude tells them apart.
  return {magnitude(text, start, numeral) > 0 ? Conversion::overflow : Conversion::underflow, 0.0};
}

void add_token(std::vector<Token>& tokens, TokenKind kind, std::string_view text,
               std::size_t start, std::size_t length, double value = 0.0) {
  tokens.push_back(Token{kind, value, text.substr(start, length), start});
}

void add_unreadable_bytes(std::vector<Token>& tokens, std::string_view text, std::size_t from,
                          std::size_t to) {
  for (std::size_t i = from; i < to; ++i) add_token(tokens, TokenKind::unreadable, text, i, 1);
}

// The numeral at `start` is out of range: its first byte is unreadable and reading goes on at
// the next byte, which may start a shorter numeral ending at the same place. Within one run of
// digits each later start drops a leading digit, so the values never grow: the starts that still
// overflow come first, then those in range, then those that round to zero, and last those whose
// digits are all zeros (exactly zero, so in range again). Binary search finds the end of the
// overflowing starts; converting every suffix instead would take quadratic time on a long run of
// digits. Returns where reading goes on.
std::size_t read_out_of_range(std::string_view text, std::size_t start, const Numeral& numeral,
                              Conversion first_result, std::vector<Token>& tokens) {
  if (text[start] == '.') {
    add_unreadable_bytes(tokens, text, start, start + 1);
    return start + 1;
  }
  const std::size_t run_end = skip_digits(text, start);
  std::size_t low = start + 1;
  if (first_result == Conversion::overflow) {
    std::size_t high = run_end;
    while (low < high) {
      const std::size_t middle = low + (high - low) / 2;
      if (convert(text, middle, numeral).result == Conversion::overflow) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
  }
  std::optional<Converted> found;
  if (low < run_end) {
    Converted converted = convert(text, low, numeral);
    if (converted.result == Conversion::underflow) {
      const std::string_view mantissa = text.substr(low, numeral.mantissa_end - low);
      low += mantissa.find_last_of("123456789") + 1;
      if (low < run_end) converted = convert(text, low, numeral);
    }
    if (low < run_end && converted.result == Conversion::ok) found = converted;
  }
  if (!found) {
    add_unreadable_bytes(tokens, text, start, run_end);
    return run_end;
  }
  add_unreadable_bytes(tokens, text, start, low);
  add_token(tokens, TokenKind::number, text, low, numeral.end - low, found->value);
  return numeral.end;
}

std::size_t read_number(std::string_view text, std::size_t start, std::vector<Token>& tokens) {
  const Numeral numeral = scan_numeral(text, start);
  const Converted converted = convert(text, start, numeral);
  if (converted.result != Conversion::ok) {
    return read_out_of_range(text, start, numeral, converted.result, tokens);
  }
  add_token(tokens, TokenKind::number, text, start, numeral.end - start, converted.value);
  return numeral.end;
}

std::optional<TokenKind> punctuation_kind(unsigned char c) {
  switch (c) {
    case '+': return TokenKind::plus;
    case '-': return TokenKind::minus;
    case '*': return TokenKind::star;
    case '/': return TokenKind::slash;
    case '^': return TokenKind::caret;
    case '(': return TokenKind::open;
    case ')': return TokenKind::close;
    case ',': return TokenKind::comma;
    default: return std::nullopt;
  }
}

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::vector<Token> tokenize(std::string_view text) {
  // Every token holds at least one byte; a typical expression fits the first allocation.
  constexpr std::size_t kFirstReserve = 64;
  std::vector<Token> tokens;
  tokens.reserve(std::min(text.size() + 1, kFirstReserve));
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = byte_at(text, i);
    if (is_blank(c)) {
      ++i;
    } else if (starts_number(text, i)) {
      i = read_number(text, i, tokens);
    } else if (is_identifier_start(c)) {
      std::size_t end = i + 1;
      while (is_identifier_byte(byte_at(text, end))) ++end;
      add_token(tokens, TokenKind::identifier, text, i, end - i);
      i = end;
    } else if (const std::optional<TokenKind> kind = punctuation_kind(c)) {
      add_token(tokens, *kind, text, i, 1);
      ++i;
    } else {
      const std::size_t length = c >= 0x80 ? std::max<std::size_t>(utf8_sequence_length(text, i), 1) : 1;
      add_token(tokens, TokenKind::unreadable, text, i, length);
      i += length;
    }
  }
  tokens.push_back(Token{TokenKind::end, 0.0, text.substr(text.size()), text.size()});
  return tokens;
}

std::size_t utf8_sequence_length(std::string_view text, std::size_t position) {
  if (position >= text.size()) return 0;
  const unsigned char lead = byte_at(text, position);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint32_t code = 0;
  std::uint32_t smallest = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, smallest = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - position < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = byte_at(text, position + k);
    if (!is_continuation(next)) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  if (code < smallest || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  return length;
}

std::string printable_token(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = byte_at(text, i);
    if (c >= 32 && c <= 126) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    const std::size_t length = c >= 0x80 ? utf8_sequence_length(text, i) : 0;
    if (length > 0) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out += '\\';
      out += 'x';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
      ++i;
    }
  }
  return out;
}

}  // namespace kelvo::expr
