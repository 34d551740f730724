#pragma once
// Verification of minisign signatures: the form the release feed signs its packages in. A package
// is accepted only when its signature was made by the trusted key (same key id), the signature over
// the file verifies, and the signature over the trusted comment verifies too, so that neither the
// file nor the comment can be swapped.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::shell::minisign {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Base64 as minisign writes it: the standard alphabet with "=" padding; nothing for anything else.
std::optional<std::string> decode_base64(std::string_view text);

// Takes the Base64 encoding of a whole public-key file (its comment line and its key line), as
// builds carry it; nothing, with the fault, when it is not one.
std::optional<PublicKey> parse_public_key(std::string_view encoded_file, std::string& fault);

// Verifies the open file's whole contents, read from its start, against the Base64 encoding of a
// whole signature file. Nothing when the file is what the key signed, else why not.
std::optional<std::string> verify_file(const PublicKey& key, std::string_view encoded_signature_file, int fd);

}  // namespace kelvo::shell::minisign
