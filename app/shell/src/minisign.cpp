/*
 * Decides whether a file carries a valid minisign signature, with OpenSSL doing the hashing and
 * the Ed25519 arithmetic. Public key and signature each arrive as the Base64 form of a whole
 * minisign text file, so they are decoded twice: first the file, then the data lines inside it.
 * Verification compares key ids first, then checks the signature over the file, and last the one
 * over the trusted comment. The result reads the other way round from a yes or no: an empty
 * optional means verified, a text says why not.
 */
#include "minisign.hpp"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform.hpp"

namespace kelvo::shell::minisign {

namespace {

// ed25519_verifies reads this many bytes from a bare pointer, so its callers check the length
// beforehand.
constexpr std::size_t signature_bytes = 64;
constexpr std::string_view trusted_prefix = "trusted comment: ";
constexpr std::string_view untrusted_prefix = "untrusted comment: ";
// A signature over the raw file needs the whole file at once; larger packages must be signed
// prehashed.
constexpr std::size_t max_unhashed_bytes = std::size_t(1) << 30;

// "=" gives -1 like every other character outside the alphabet; decode_base64 deals with padding
// before it asks here.
int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The file's lines with their "\n" or "\r\n" removed; a last line without a line end counts.
std::vector<std::string_view> file_lines(std::string_view text) {
  // The views point into the caller's text, which must outlive them. "a\r\nb\n" gives "a" and "b":
  // the final line end adds no empty line.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

struct PkeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// OpenSSL takes Ed25519 only in one call over the whole message and with no digest named, hence
// the null arguments. EVP_DigestVerify can also answer with a negative number, so only 1 counts as
// verified.
bool ed25519_verifies(const PublicKey& key, const std::uint8_t* signature, std::string_view message) {
  std::unique_ptr<EVP_PKEY, PkeyDeleter> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()));
  std::unique_ptr<EVP_MD_CTX, MdContextDeleter> context(EVP_MD_CTX_new());
  if (!pkey || !context) return false;
  if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(context.get(), signature, signature_bytes,
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

// Feeds the file from its start to the consumer in pieces; errno of a failed read, else 0.
template <typename Consume>
int read_whole_file(int fd, Consume&& consume) {
  std::vector<char> buffer(std::size_t(1) << 16);
  off_t offset = 0;
  while (true) {
    // An offset of its own makes the read start at byte 0 wherever the descriptor's position
    // stands, and leaves that position alone.
    const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), offset);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return 0;
    if (!consume(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) return EFBIG;
    offset += got;
  }
}

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  // Empty text passes this test and decodes to an empty string, not to a failure.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int values[4];
    int padding = 0;
    for (int j = 0; j < 4; ++j) {
      const char c = text[i + j];
      // Padding counts only in the last two places of the last group. "TQ==" has the values 19 and
      // 16, the group is 19 * 262144 + 16 * 4096 = 5046272, and its top byte is 77, "M"; with two
      // paddings the other two bytes are not written.
      if (c == '=' && last && j >= 2) {
        values[j] = 0;
        ++padding;
        continue;
      }
      if (padding > 0) return std::nullopt;  // data after padding
      values[j] = base64_value(c);
      if (values[j] < 0) return std::nullopt;
    }
    const std::uint32_t group = (std::uint32_t(values[0]) << 18) | (std::uint32_t(values[1]) << 12) |
                                (std::uint32_t(values[2]) << 6) | std::uint32_t(values[3]);
    out.push_back(static_cast<char>(group >> 16));
    if (padding < 2) out.push_back(static_cast<char>((group >> 8) & 0xFF));
    if (padding < 1) out.push_back(static_cast<char>(group & 0xFF));
  }
  return out;
}

std::optional<PublicKey> parse_public_key(std::string_view encoded_file, std::string& fault) {
  std::optional<std::string> file = decode_base64(encoded_file);
  if (!file) {
    fault = "the public key is not Base64 text";
    return std::nullopt;
  }
  std::vector<std::string_view> lines = file_lines(*file);
  // The line count is tested before any line is indexed. A first line shorter than the prefix just
  // compares unequal.
  if (lines.size() < 2 || lines[0].substr(0, untrusted_prefix.size()) != untrusted_prefix) {
    fault = "the public key is not a minisign public-key file";
    return std::nullopt;
  }
  std::optional<std::string> raw = decode_base64(lines[1]);
  // The key line holds 2 algorithm bytes, 8 of key id and 32 of key, 42 in all. The copies below
  // rely on this exact size.
  if (!raw || raw->size() != 2 + 8 + 32 || raw->substr(0, 2) != "Ed") {
    fault = "the public key's key line is not an Ed25519 minisign key";
    return std::nullopt;
  }
  PublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, key.key_id.size());
  std::memcpy(key.key.data(), raw->data() + 10, key.key.size());
  return key;
}

std::optional<std::string> verify_file(const PublicKey& key, std::string_view encoded_signature_file, int fd) {
  std::optional<std::string> file = decode_base64(encoded_signature_file);
  if (!file) return "the signature is not Base64 text";
  std::vector<std::string_view> lines = file_lines(*file);
  // Four lines are needed: untrusted comment, file signature, trusted comment, and the global
  // signature over the two before it.
  if (lines.size() < 4 || lines[0].substr(0, untrusted_prefix.size()) != untrusted_prefix ||
      lines[2].substr(0, trusted_prefix.size()) != trusted_prefix) {
    return "the signature is not a minisign signature file";
  }
  std::optional<std::string> signature = decode_base64(lines[1]);
  std::optional<std::string> global_signature = decode_base64(lines[3]);
  if (!signature || signature->size() != 2 + 8 + signature_bytes || !global_signature ||
      global_signature->size() != signature_bytes) {
    return "the signature file's signature lines are malformed";
  }
  const std::string_view algorithm = std::string_view(*signature).substr(0, 2);
  // The case of the second letter decides what was signed: "ED" means the 64-byte BLAKE2b digest
  // of the file, "Ed" the file's own bytes.
  const bool prehashed = algorithm == "ED";
  if (!prehashed && algorithm != "Ed") return "the signature uses an unknown algorithm";
  // Nothing signs the id, so it proves nothing; it only lets a wrong key be told apart from a
  // damaged file before the file is read.
  if (std::memcmp(signature->data() + 2, key.key_id.data(), key.key_id.size()) != 0) {
    return "the package was signed with a different key than this build trusts";
  }

  std::string message;
  int read_error = 0;
  if (prehashed) {
    std::unique_ptr<EVP_MD_CTX, MdContextDeleter> hash(EVP_MD_CTX_new());
    if (!hash || EVP_DigestInit_ex(hash.get(), EVP_blake2b512(), nullptr) != 1) return "BLAKE2b is not available";
    read_error = read_whole_file(fd, [&](std::string_view piece) {
      return EVP_DigestUpdate(hash.get(), piece.data(), piece.size()) == 1;
    });
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_size = 0;
    // After a failed read digest_size stays 0 and the message is empty, but the return on
    // read_error below comes before it is used.
    if (read_error == 0 && EVP_DigestFinal_ex(hash.get(), digest, &digest_size) != 1) return "BLAKE2b failed";
    message.assign(reinterpret_cast<const char*>(digest), digest_size);
  } else {
    read_error = read_whole_file(fd, [&](std::string_view piece) {
      // Tested before appending, so the message never grows past the bound: exactly 1 GiB is
      // accepted, one byte more ends the reading with EFBIG.
      if (message.size() + piece.size() > max_unhashed_bytes) return false;
      message.append(piece);
      return true;
    });
  }
  if (read_error != 0) return "the package could not be read back: " + platform::error_text(read_error);

  const auto* signature_bytes_start = reinterpret_cast<const std::uint8_t*>(signature->data() + 10);
  if (!ed25519_verifies(key, signature_bytes_start, message)) {
    return "the package's signature does not verify with this build's public key";
  }
  const std::string_view comment = lines[2].substr(trusted_prefix.size());
  // The global signature covers the 64 bytes of the file signature followed by the comment without
  // its prefix. Joining the two ties the comment to this one file signature, so a comment taken
  // from another signature file fails here.
  const std::string signed_comment = signature->substr(10) + std::string(comment);
  if (!ed25519_verifies(key, reinterpret_cast<const std::uint8_t*>(global_signature->data()), signed_comment)) {
    return "the signature's trusted comment does not verify with this build's public key";
  }
  return std::nullopt;
}

}  // namespace kelvo::shell::minisign
