// A printer's key kept in the credential store around the write of the printers file: whatever
// fails, the store and the file agree afterwards.
#include <gtest/gtest.h>

#include "kelvo/messages.hpp"
#include "print/printer_access.hpp"

namespace kelvo::print {
namespace {

// A credential is named by this prefix followed by the printer's `keyRef`. The last test writes
// "Kelvo/printer/ab" by hand for the reference "ab", so a change here must be made there too.
constexpr std::string_view prefix = "Kelvo/printer/";

// Stands for a write that went wrong. An empty Reason means success throughout these tests, so any
// Reason with a key set counts as a failure.
Reason failed_write() {
  Reason failure;
  failure.set_verbatim("printer_store.not_saved", "not saved");
  return failure;
}

// A store that refuses every key, to show that the file is then not written.
class RefusingStore final : public platform::CredentialStore {
public:
  bool available() override { return true; }
  Reason store(std::string_view, std::string_view) override {
    Reason refused;
    refused.set_verbatim("credential_store.refused", "refused ({code})", {{"code", "locked"}});
    return refused;
  }
  std::optional<platform::SecretText> read(std::string_view) override { return std::nullopt; }
  void remove(std::string_view) override {}
};

// "(none)" stands for a missing credential, so one string comparison covers both a kept key and a
// forgotten one. No case uses that text as a key.
std::string kept(platform::CredentialStore& store, const std::string& key_ref) {
  auto secret = store.read(printer_credential_name(prefix, key_ref));
  return secret ? secret->bytes() : "(none)";
}

TEST(PrinterKeys, TheStoreAndTheFileAgreeWhateverFails) {
  struct Case {
    const char* what;
    const char* earlier;  // the key kept before, or null for a printer without one
    // Absent and empty mean different things: nullopt leaves the kept key alone, while "" asks for
    // it to be forgotten.
    std::optional<std::string> sent;
    bool write_fails;
    std::string after;  // what the store holds under the printer's reference afterwards
    bool has_ref;       // whether the file names a reference afterwards
  } cases[] = {
      {"a first key, saved", nullptr, "K1", false, "K1", true},
      {"a first key, the file not written: nothing left behind", nullptr, "K1", true, "(none)", false},
      {"a new key, saved under the same reference", "K0", "K1", false, "K1", true},
      {"a new key, the file not written: the earlier one is back", "K0", "K1", true, "K0", true},
      {"an empty key forgets it once the file is written", "K0", "", false, "(none)", false},
      {"an empty key, the file not written: still kept", "K0", "", true, "K0", true},
      {"no key sent keeps it", "K0", std::nullopt, false, "K0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own store, so a key left by one case cannot satisfy the next.
    std::unique_ptr<platform::CredentialStore> store = platform::memory_credential_store();
    PrinterFile file;
    file.printers.push_back({.name = "Workshop MK4", .kind = "octoprint", .host = "127.0.0.1"});
    std::string old_ref;
    if (c.earlier) {
      // Thirty-two characters, the same length the test expects of a reference that
      // `save_with_key` makes itself.
      old_ref = "0123456789abcdef0123456789abcdef";
      file.printers[0].keyRef = old_ref;
      ASSERT_TRUE(store->store(printer_credential_name(prefix, old_ref), c.earlier).empty());
    }
    PrinterFile written;
    // The callback takes the place of the file write and keeps a copy of what it was handed. That
    // copy shows that the reference was already in the file at the moment of writing, not added
    // afterwards.
    const KeyedSave saved = save_with_key(file, 0, c.sent, *store, prefix, [&](const PrinterFile& f) {
      written = f;
      return c.write_fails ? failed_write() : Reason{};
    });
    // The memory store takes every key here, so a failed case must be reported as a file failure
    // and not as a key failure.
    EXPECT_TRUE(saved.keyFailure.empty());
    EXPECT_EQ(saved.fileFailure.empty(), !c.write_fails);
    const std::string& ref = file.printers[0].keyRef;
    if (!c.write_fails) {
      EXPECT_EQ(!ref.empty(), c.has_ref);
      EXPECT_EQ(written.printers[0].keyRef, ref);
      if (!ref.empty()) {
        EXPECT_EQ(ref.size(), 32u);
      }
    }
    // Picks the reference whose credential tells the outcome. After a failed write that is the
    // earlier one, or whatever the record holds if there was none. After a good write it is the
    // current one, but a forgotten key leaves `ref` empty, so the old reference is looked up to
    // see that its credential is gone: "K0" then "" gives "(none)".
    const std::string look_up = c.write_fails ? (old_ref.empty() ? ref : old_ref) : (ref.empty() ? old_ref : ref);
    EXPECT_EQ(kept(*store, look_up), c.after);
  }
}

TEST(PrinterKeys, ARefusedKeyWritesNoFile) {
  RefusingStore store;
  PrinterFile file;
  file.printers.push_back({.name = "Workshop MK4", .kind = "octoprint", .host = "127.0.0.1"});
  bool wrote = false;
  const KeyedSave saved = save_with_key(file, 0, std::string("K1"), store, prefix, [&](const PrinterFile&) {
    wrote = true;
    return Reason{};
  });
  // The store's own reason comes back unchanged, and the writer is not called, so the file cannot
  // name a credential that was never stored.
  EXPECT_EQ(saved.keyFailure.key, "credential_store.refused");
  EXPECT_FALSE(wrote);
}

TEST(PrinterKeys, OnlyAPrintableKeyTravelsInAHeader) {
  std::unique_ptr<platform::CredentialStore> store = platform::memory_credential_store();
  PrinterRecord printer{.name = "Workshop MK4", .kind = "octoprint", .host = "127.0.0.1", .keyRef = "ab"};
  KeyHeaders headers;
  read_key_headers(headers, *store, prefix, printer);
  EXPECT_FALSE(headers.keySent) << "a reference whose credential is gone sends nothing";
  EXPECT_FALSE(printer_key_stored(*store, prefix, printer));
  ASSERT_TRUE(store->store("Kelvo/printer/ab", "K1").empty());
  EXPECT_TRUE(printer_key_stored(*store, prefix, printer));
  read_key_headers(headers, *store, prefix, printer);
  EXPECT_TRUE(headers.keySent);
  EXPECT_EQ(headers.headers, (net::HttpHeaders{{"X-Api-Key", "K1"}}));
  // Sent as it stands, this key would end the header line and begin a second header. `headers`
  // still holds K1 from the read before, so the test also shows that a refused key empties the
  // earlier result.
  ASSERT_TRUE(store->store("Kelvo/printer/ab", "a\r\nX-Other: 1").empty());
  read_key_headers(headers, *store, prefix, printer);
  EXPECT_FALSE(headers.keySent);
  EXPECT_TRUE(headers.headers.empty());
  // Tab, DEL and the last byte below the space: the edges of the control range.
  for (const char* key : {"a\tb", "a\x7f", "\x1f"}) EXPECT_TRUE(has_control_bytes(key)) << key;
  // The space and the two UTF-8 bytes of é are let through. Where char is signed those bytes are
  // negative, so a plain "less than 0x20" comparison would count them as control bytes.
  EXPECT_FALSE(has_control_bytes("Ab-9_~ \xc3\xa9"));
}

}  // namespace
}  // namespace kelvo::print
