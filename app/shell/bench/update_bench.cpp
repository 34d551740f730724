// Package verification as the updater runs it (the file read back from disk, both signatures
// checked) beside the bare library calls on the same bytes already in memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>

#include "minisign.hpp"
#include "platform.hpp"
#include "shell_test_support.hpp"
#include "update_test_support.hpp"

namespace {

using namespace kelvo::shell;

constexpr std::size_t package_bytes = std::size_t(16) << 20;

// One signed package in both forms the benchmarks need: a file on disk for the updater's path and
// the same bytes in memory for the bare calls.
struct SignedPackage {
  SignedPackage() : bytes(package_bytes, '\0') {
    // Fills the package with a repeatable pattern: the cast keeps bits 13 to 20 of the product, so
    // byte 0 is 0 and byte 1 is 0xBB.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    test::write_text(folder / "package", bytes);
    signature = key.sign(bytes, {});
    std::string fault;
    public_key = *minisign::parse_public_key(key.encoded_public_key(), fault);
    raw_key.assign(reinterpret_cast<const char*>(public_key.key.data()), public_key.key.size());
  }
  test::TempFolder folder;
  test::MinisignKeyPair key;
  std::string bytes;
  std::string signature;
  minisign::PublicKey public_key;
  std::string raw_key;
};

// Built on the first call and shared afterwards, so the two benchmarks verify the same bytes with
// the same key, and filling and signing stay outside the timed loops.
SignedPackage& package() {
  static SignedPackage made;
  return made;
}

void BM_VerifyPackageFile(benchmark::State& state) {
  SignedPackage& signed_package = package();
  platform::File file(::open((signed_package.folder / "package").c_str(), O_RDONLY | O_CLOEXEC));
  for (auto _ : state) {
    benchmark::DoNotOptimize(minisign::verify_file(signed_package.public_key, signed_package.signature, file.fd()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * package_bytes));
}

// The same work done by hand: the BLAKE2b-512 hash of the bytes in memory and two Ed25519 checks.
void BM_BareHashAndTwoEd25519Checks(benchmark::State& state) {
  SignedPackage& signed_package = package();
  // The signature is base64 around minisign's four-line text: a comment, the signature, the
  // trusted comment and the global signature. Decoding and splitting happen once, before the timed
  // loop.
  const std::string file = *minisign::decode_base64(signed_package.signature);
  const std::size_t first_end = file.find('\n');
  const std::size_t second_end = file.find('\n', first_end + 1);
  const std::string line = *minisign::decode_base64(file.substr(first_end + 1, second_end - first_end - 1));
  const std::size_t third_end = file.find('\n', second_end + 1);
  // Skips the 17 characters of "trusted comment: ", which the global signature does not cover.
  const std::string comment = file.substr(second_end + 1 + 17, third_end - second_end - 1 - 17);
  const std::string global = *minisign::decode_base64(file.substr(third_end + 1, file.size() - third_end - 2));
  EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                              reinterpret_cast<const unsigned char*>(signed_package.raw_key.data()), 32);
  // Bytes 0 to 9 hold the algorithm and key id; the 64-byte signature after them, joined with the
  // trusted comment, is the message of the global signature.
  const std::string signed_comment = line.substr(10) + comment;
  for (auto _ : state) {
    unsigned char digest[64];
    unsigned int size = 0;
    EVP_Digest(signed_package.bytes.data(), signed_package.bytes.size(), digest, &size, EVP_blake2b512(), nullptr);
    int ok = 1;
    // The first check runs over the 64-byte digest, not the package itself, so the hash must be
    // computed before it.
    for (const auto& [signature, message] :
         {std::pair<const char*, std::string_view>{line.data() + 10, std::string_view(reinterpret_cast<char*>(digest), size)},
          std::pair<const char*, std::string_view>{global.data(), signed_comment}}) {
      EVP_MD_CTX* context = EVP_MD_CTX_new();
      // Ed25519 takes no separate digest, so that argument is null and the message is passed whole
      // in one call.
      EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key);
      ok &= EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature), 64,
                             reinterpret_cast<const unsigned char*>(message.data()), message.size());
      EVP_MD_CTX_free(context);
    }
    if (ok != 1) state.SkipWithError("the bare checks did not verify");
    benchmark::DoNotOptimize(ok);
  }
  EVP_PKEY_free(key);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * package_bytes));
}

BENCHMARK(BM_VerifyPackageFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareHashAndTwoEd25519Checks)->Unit(benchmark::kMillisecond);

}  // namespace
