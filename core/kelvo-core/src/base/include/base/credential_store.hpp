#pragma once
// The operating system's store of secrets (printer keys and access codes), reached only by name.
// On Linux that is the desktop's Secret Service (GNOME Keyring, KWallet, KeePassXC...) on the
// user's session bus, spoken to directly over D-Bus with a bounded wait for every call and never a
// prompt: the core has no window to show one in. Where no Secret Service answers, there is no
// store, and a secret is never written to a file instead.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kelvo/message_template.hpp"
#include "kelvo/reason.hpp"

namespace kelvo::platform {

// Overwrites a secret's bytes where they lie, so that freed memory does not keep them; the
// compiler may not leave the writes out.
void wipe_memory(void* data, std::size_t size);
void wipe_secret(std::string& secret);

// Storage wiped before it is freed, for containers that hold a secret among other things (the
// header fields of a request that carries a printer's key).
template <typename T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <typename U>
  WipingAllocator(const WipingAllocator<U>&) {}
  T* allocate(std::size_t count) { return std::allocator<T>{}.allocate(count); }
  void deallocate(T* data, std::size_t count) {
    wipe_memory(data, count * sizeof(T));
    std::allocator<T>{}.deallocate(data, count);
  }
  template <typename U>
  bool operator==(const WipingAllocator<U>&) const { return true; }
};

// A secret's bytes, wiped when it goes.
class SecretText {
public:
  SecretText() = default;
  explicit SecretText(std::string bytes) : bytes_(std::move(bytes)) {}
  SecretText(SecretText&& other) noexcept : bytes_(std::move(other.bytes_)) { wipe_secret(other.bytes_); }
  SecretText& operator=(SecretText&& other) noexcept {
    wipe_secret(bytes_);
    bytes_ = std::move(other.bytes_);
    wipe_secret(other.bytes_);
    return *this;
  }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  ~SecretText() { wipe_secret(bytes_); }

  const std::string& bytes() const { return bytes_; }

private:
  std::string bytes_;
};

// What a store that would not keep a secret answers, with its own words as {code}.
inline constexpr MessageTemplate credential_store_refused{"credential_store.refused",
                                                          "The Secret Service refused to keep the key ({code})."};

// The largest secret kept or read; a longer one is refused when stored and absent when read.
inline constexpr std::size_t max_secret_bytes = 4096;

class CredentialStore {
public:
  virtual ~CredentialStore() = default;
  // Whether there is a store to keep secrets in, asked afresh each time.
  virtual bool available() = 0;
  // Keeps the secret's bytes exactly under the name, replacing one kept before; an empty Reason
  // when kept, else "credential_store.refused" with the store's own words as {code}.
  virtual Reason store(std::string_view name, std::string_view secret) = 0;
  // The secret kept under the name; absent when none can be read, for whatever reason (a locked
  // keyring included: it is never unlocked by a prompt).
  virtual std::optional<SecretText> read(std::string_view name) = 0;
  virtual bool has(std::string_view name) { return read(name).has_value(); }
  // Forgets the secret kept under the name; a missing one, or any failure, is ignored.
  virtual void remove(std::string_view name) = 0;
};

// The Secret Service on the session bus that DBUS_SESSION_BUS_ADDRESS, else
// $XDG_RUNTIME_DIR/bus, names (never one started for the asking: no bus is launched). Items carry
// the attributes "xdg:schema" = "app.kelvo.Credential" and "target" = the name, and go into the
// default collection.
std::unique_ptr<CredentialStore> secret_service_store();

// Secrets kept in this process's memory only, for tests and for a core run without a desktop
// session; nothing reaches a disk.
std::unique_ptr<CredentialStore> memory_credential_store();

}  // namespace kelvo::platform
