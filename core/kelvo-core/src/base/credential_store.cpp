// The Secret Service spoken over libdbus. libsecret would bring GLib and its main loop into the
// core and wait without limit on a prompt that a headless process cannot show; here every call
// has its own time-out and a locked keyring is an answer, not a dialog. Secrets travel in the
// service's "plain" session: the session bus is the user's own, and any process that can read
// that bus can ask the service for the secret anyway.
#include "base/credential_store.hpp"

#include <dbus/dbus.h>
#include <string.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

namespace kelvo::platform {

void wipe_memory(void* data, std::size_t size) {
  // explicit_bzero is used because a plain memset on memory that is not read again may be dropped
  // as a dead store. The size test keeps an empty buffer, whose pointer may be null, away from the
  // call.
  if (size > 0) ::explicit_bzero(data, size);
}

// The bytes must be overwritten before clear(), which sets the length to zero but leaves the
// characters in the buffer. Only size() bytes are reached, so a caller must not shorten the string
// first.
void wipe_secret(std::string& secret) {
  wipe_memory(secret.data(), secret.size());
  secret.clear();
}

namespace {


// Puts a plain sentence or the bus's error text under "code" in the refusal. The stores report
// success with a default-constructed Reason, so a refusal has to go through here to be told apart
// from it.
Reason refused(std::string code) {
  Reason reason;
  reason.set_verbatim(credential_store_refused.id, credential_store_refused.text, {{"code", std::move(code)}});
  return reason;
}

// Each call to the bus or the service waits at most this long.
constexpr int call_timeout_ms = 5000;
// The most items one name is looked for among, and removed from.
constexpr std::size_t max_items_per_name = 64;
// What the service's error texts may add to a reason.
constexpr std::size_t max_error_text_bytes = 240;

constexpr const char* service_name = "org.freedesktop.secrets";
constexpr const char* service_path = "/org/freedesktop/secrets";
constexpr const char* service_interface = "org.freedesktop.Secret.Service";
constexpr const char* item_interface = "org.freedesktop.Secret.Item";
// An alias path: the service resolves it to whichever collection is the default, so no collection
// name is fixed here.
constexpr const char* default_collection = "/org/freedesktop/secrets/aliases/default";
// Written into each item's attributes and matched again on lookup. With a different value, items
// stored earlier would no longer be found or removed.
constexpr const char* schema_name = "app.kelvo.Credential";

// The session bus's address: the one the environment names, else the per-user bus socket. An
// address that would start a bus (autolaunch) is never used.
std::optional<std::string> session_bus_address() {
  // An empty variable counts as unset and falls through to the runtime directory.
  if (const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS"); named && *named) {
    std::string address = named;
    // The variable may hold a list of addresses; one autolaunch entry anywhere in it rejects the
    // whole list, and the per-user socket is not tried afterwards.
    if (address.find("autolaunch:") != std::string::npos) return std::nullopt;
    return address;
  }
  // A relative path is ignored, as it would depend on the working directory. With /run/u here and
  // a socket at /run/u/bus, the result is "unix:path=/run/u/bus".
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
    const std::string socket = std::string(runtime) + "/bus";
    struct stat status {};
    if (::stat(socket.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) return "unix:path=" + socket;
  }
  return std::nullopt;
}

// Owns one reference to a libdbus message and drops it on destruction. Declaring the moves removes
// the copies, so a reference cannot be released twice. Strings and arrays read from a message
// point into it and must be copied before the Message goes.
struct Message {
  DBusMessage* message = nullptr;
  explicit Message(DBusMessage* m = nullptr) : message(m) {}
  Message(Message&& other) noexcept : message(other.message) { other.message = nullptr; }
  // Swapping hands the old message to `other`, whose destructor releases it; for a temporary that
  // is at the end of the assignment.
  Message& operator=(Message&& other) noexcept {
    std::swap(message, other.message);
    return *this;
  }
  ~Message() {
    if (message) dbus_message_unref(message);
  }
  explicit operator bool() const { return message != nullptr; }
};

void append_string(DBusMessageIter* iter, const std::string& text) {
  // libdbus takes the address of the pointer, not the pointer itself, and copies the text into the
  // message, so `text` need not outlive the call.
  const char* value = text.c_str();
  dbus_message_iter_append_basic(iter, DBUS_TYPE_STRING, &value);
}

void append_path(DBusMessageIter* iter, const std::string& path) {
  const char* value = path.c_str();
  dbus_message_iter_append_basic(iter, DBUS_TYPE_OBJECT_PATH, &value);
}

// Opens an "ay" container and appends the bytes as one block. The length is narrowed to int, so
// callers must bound it first, as store() does with max_secret_bytes. An empty view gives an array
// of no elements.
void append_bytes(DBusMessageIter* iter, std::string_view bytes) {
  DBusMessageIter array;
  dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, DBUS_TYPE_BYTE_AS_STRING, &array);
  const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.data());
  dbus_message_iter_append_fixed_array(&array, DBUS_TYPE_BYTE, &data, static_cast<int>(bytes.size()));
  dbus_message_iter_close_container(iter, &array);
}

// Shared by CreateItem and SearchItems, so what is stored is what is looked for. The name "a"
// becomes {"target": "a", "xdg:schema": "app.kelvo.Credential"}. Changing a key or value on one
// side alone would lose the items.
void append_attributes(DBusMessageIter* iter, std::string_view name) {
  const std::map<std::string, std::string> attributes{{"target", std::string(name)}, {"xdg:schema", schema_name}};
  DBusMessageIter array;
  dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "{ss}", &array);
  for (const auto& [key, value] : attributes) {
    DBusMessageIter entry;
    // A dictionary entry takes a null signature: its key and value types follow from the "{ss}" of
    // the array around it.
    dbus_message_iter_open_container(&array, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    append_string(&entry, key);
    append_string(&entry, value);
    dbus_message_iter_close_container(&array, &entry);
  }
  dbus_message_iter_close_container(iter, &array);
}

// The object paths of an "ao" the iterator stands on, at most `max_items_per_name`.
std::vector<std::string> read_paths(DBusMessageIter* iter) {
  std::vector<std::string> paths;
  // An argument of another type gives an empty list, which callers treat as no items.
  if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_ARRAY) return paths;
  DBusMessageIter array;
  dbus_message_iter_recurse(iter, &array);
  // Walks a sub-iterator, so the caller's iterator still stands on the array afterwards and must
  // be advanced by the caller to reach the next argument. Of 70 paths the first 64 are returned.
  while (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_OBJECT_PATH && paths.size() < max_items_per_name) {
    const char* path = nullptr;
    dbus_message_iter_get_basic(&array, &path);
    paths.emplace_back(path);
    dbus_message_iter_next(&array);
  }
  return paths;
}

// One private connection to the session bus for one operation, closed when it goes.
class SecretServiceCall {
public:
  // Works in a fixed order: find the address, open the connection, say Hello. A failure at any
  // step leaves connection_ null and the reason in problem_, so callers check connected() instead
  // of catching anything.
  SecretServiceCall() {
    dbus_error_init(&error_);
    const std::optional<std::string> address = session_bus_address();
    if (!address) {
      problem_ = "no session bus is known to this process";
      return;
    }
    // The core decides for itself what SIGPIPE does.
    dbus_connection_set_change_sigpipe(FALSE);
    // A private connection is not shared with other users of libdbus in the process, which is what
    // allows close() to shut it.
    connection_ = dbus_connection_open_private(address->c_str(), &error_);
    if (!connection_) {
      take_error();
      return;
    }
    // Losing the bus must fail the call in progress, not make libdbus end the process.
    dbus_connection_set_exit_on_disconnect(connection_, FALSE);
    // Registering through an explicit call, so that it too has a time-out.
    Message reply = call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello", {});
    const char* unique = nullptr;
    // Hello has to be the first message on a new connection; the bus answers with the unique name,
    // which libdbus must be told because the registration was done by hand.
    if (reply && dbus_message_get_args(reply.message, &error_, DBUS_TYPE_STRING, &unique, DBUS_TYPE_INVALID)) {
      dbus_bus_set_unique_name(connection_, unique);
    } else {
      // When no reply came, call() has already moved the error into problem_ and cleared error_.
      // Only a reply that could not be parsed leaves an error here; taking it without this test
      // would replace the real reason with "an unknown D-Bus error".
      if (dbus_error_is_set(&error_)) take_error();
      close();
    }
  }
  ~SecretServiceCall() {
    close();
    dbus_error_free(&error_);
  }
  SecretServiceCall(const SecretServiceCall&) = delete;
  SecretServiceCall& operator=(const SecretServiceCall&) = delete;

  bool connected() const { return connection_ != nullptr; }
  // Why the last call failed, in the bus's or the service's words.
  const std::string& problem() const { return problem_; }

  // Calls a method; `fill` appends the arguments. The reply, or none with `problem` set.
  Message call(const char* destination, const std::string& path, const char* interface, const char* method,
               const std::function<void(DBusMessageIter*)>& fill) {
    // Leaves problem_ untouched, so the constructor's reason for having no connection is still
    // there to report.
    if (!connection_) return Message{};
    Message request(dbus_message_new_method_call(destination, path.c_str(), interface, method));
    if (!request) {
      problem_ = "out of memory";
      return Message{};
    }
    // An empty function, passed as {}, means a method without arguments.
    if (fill) {
      DBusMessageIter iter;
      dbus_message_iter_init_append(request.message, &iter);
      fill(&iter);
    }
    // Blocks the calling thread until a reply, an error or the time-out. An error reply from the
    // other side also comes back as null with error_ filled. libdbus wants error_ unset on entry,
    // which take_error() restores after each failure.
    Message reply(dbus_connection_send_with_reply_and_block(connection_, request.message, call_timeout_ms, &error_));
    if (!reply) take_error();
    return reply;
  }

  // True when the service runs now or when the bus could start it on demand. The second question
  // matters because a service that is started by its first call has no owner until then.
  bool service_present() {
    dbus_bool_t owned = FALSE;
    Message reply = call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "NameHasOwner",
                         [](DBusMessageIter* iter) { append_string(iter, service_name); });
    // A name without an owner is an ordinary answer of FALSE, not an error, and goes on to the
    // list of activatable names.
    if (reply && dbus_message_get_args(reply.message, &error_, DBUS_TYPE_BOOLEAN, &owned, DBUS_TYPE_INVALID) && owned) {
      return true;
    }
    // A reply of the wrong shape leaves error_ set, and it must be clear before the next call uses
    // it. Freeing an unset error does nothing.
    dbus_error_free(&error_);
    reply = call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "ListActivatableNames", {});
    if (!reply) return false;
    DBusMessageIter iter, array;
    if (!dbus_message_iter_init(reply.message, &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY) {
      return false;
    }
    dbus_message_iter_recurse(&iter, &array);
    while (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_STRING) {
      const char* name = nullptr;
      dbus_message_iter_get_basic(&array, &name);
      if (std::string_view(name) == service_name) return true;
      dbus_message_iter_next(&array);
    }
    return false;
  }

  // A "plain" session: its object path, or empty.
  std::string open_session() {
    // OpenSession takes the algorithm name and a variant with its input. The signature given for
    // the variant must match the type appended inside it.
    Message reply = call(service_name, service_path, service_interface, "OpenSession", [](DBusMessageIter* iter) {
      append_string(iter, "plain");
      DBusMessageIter variant;
      dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, DBUS_TYPE_STRING_AS_STRING, &variant);
      append_string(&variant, "");
      dbus_message_iter_close_container(iter, &variant);
    });
    DBusMessageIter iter;
    // The reply is a variant with the algorithm's output, then the session path; the single step
    // forward passes over the variant.
    if (!reply || !dbus_message_iter_init(reply.message, &iter) || !dbus_message_iter_next(&iter) ||
        dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_OBJECT_PATH) {
      // Keeps the error of a failed call and supplies a text only when a reply arrived but had no
      // session path in it.
      if (problem_.empty()) problem_ = "the Secret Service opened no session";
      return {};
    }
    const char* path = nullptr;
    dbus_message_iter_get_basic(&iter, &path);
    // Converted to std::string here, while the reply that owns the characters is still alive.
    return path;
  }

  // The unlocked and the locked items kept under the name.
  std::pair<std::vector<std::string>, std::vector<std::string>> search(std::string_view name) {
    // A failed call gives two empty lists, just as a name with no items does; problem() holds the
    // difference. The cap applies to each list by itself.
    Message reply = call(service_name, service_path, service_interface, "SearchItems",
                         [&](DBusMessageIter* iter) { append_attributes(iter, name); });
    DBusMessageIter iter;
    if (!reply || !dbus_message_iter_init(reply.message, &iter)) return {};
    std::vector<std::string> unlocked = read_paths(&iter);
    // The service answers with two arrays, unlocked items first and locked ones second, so the
    // order of these reads decides which is which.
    dbus_message_iter_next(&iter);
    return {std::move(unlocked), read_paths(&iter)};
  }

  // The secret of an unlocked item; none when it cannot be read or is longer than the cap.
  std::optional<SecretText> secret_of(const std::string& item, const std::string& session) {
    // The session path tells the service how to encode the secret and must come from
    // open_session() on this same connection, as a session belongs to the client that opened it.
    Message reply = call(service_name, item, item_interface, "GetSecret",
                         [&](DBusMessageIter* iter) { append_path(iter, session); });
    DBusMessageIter iter, secret, value;
    if (!reply || !dbus_message_iter_init(reply.message, &iter) ||
        dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_STRUCT) {
      return std::nullopt;
    }
    dbus_message_iter_recurse(&iter, &secret);
    // (session, parameters, value, content type): the value is the third member.
    if (!dbus_message_iter_next(&secret) || !dbus_message_iter_next(&secret) ||
        dbus_message_iter_get_arg_type(&secret) != DBUS_TYPE_ARRAY ||
        dbus_message_iter_get_element_type(&secret) != DBUS_TYPE_BYTE) {
      return std::nullopt;
    }
    dbus_message_iter_recurse(&secret, &value);
    const unsigned char* bytes = nullptr;
    int size = 0;
    // The pointer leads into the reply's own memory, so the bytes are copied into a string before
    // `reply` is released.
    dbus_message_iter_get_fixed_array(&value, &bytes, &size);
    // The size is tested for a negative value before the cast, which would otherwise turn it into
    // a huge number. A secret of exactly max_secret_bytes passes.
    if (size < 0 || static_cast<std::size_t>(size) > max_secret_bytes) return std::nullopt;
    return SecretText(std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size)));
  }

private:
  // Moves the pending error into problem_ and resets error_ for the next call. The strings belong
  // to error_, so they have to be copied before it is freed. A text of 300 bytes keeps its first
  // 240.
  void take_error() {
    std::string text = error_.name ? error_.name : "an unknown D-Bus error";
    if (error_.message && *error_.message) {
      text += ": ";
      text += error_.message;
    }
    if (text.size() > max_error_text_bytes) text.resize(max_error_text_bytes);
    problem_ = std::move(text);
    dbus_error_free(&error_);
  }
  // Can be called again without effect: the constructor calls it after a failed Hello and the
  // destructor once more. A private connection must be closed before its last reference is
  // dropped. The null pointer afterwards makes connected() false and call() return nothing.
  void close() {
    if (!connection_) return;
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
    connection_ = nullptr;
  }

  DBusConnection* connection_ = nullptr;
  // Filled by libdbus and unset between calls; its text lives on in problem_.
  DBusError error_;
  // A later successful call does not clear it, so it says something about a call only once that
  // call is known to have failed.
  std::string problem_;
};

// Holds no state: each operation opens its own connection and session and drops them on return.
// Nothing has to be reconnected after the bus or the service restarts, at the price of a new
// handshake each time.
class SecretServiceStore final : public CredentialStore {
public:
  // Tells whether the service can be reached, not whether its keyring is unlocked: store() may
  // still be refused after a true answer.
  bool available() override {
    SecretServiceCall call;
    return call.connected() && call.service_present();
  }

  Reason store(std::string_view name, std::string_view secret) override {
    // Refused before a connection is opened, which also keeps the length within the int that
    // append_bytes() needs.
    if (secret.size() > max_secret_bytes) return refused("the key is longer than " + std::to_string(max_secret_bytes) + " bytes");
    SecretServiceCall call;
    const std::string session = call.connected() ? call.open_session() : std::string();
    // An empty session stands for both failures, no connection and no session, and problem() names
    // the one that happened.
    if (session.empty()) return refused(call.problem());
    Message reply = call.call(service_name, default_collection, "org.freedesktop.Secret.Collection", "CreateItem",
                              [&](DBusMessageIter* iter) {
                                DBusMessageIter properties, entry, variant, value;
                                // The arguments must follow the order of CreateItem's signature:
                                // the property dictionary, the secret structure, then the replace
                                // flag.
                                dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "{sv}", &properties);
                                dbus_message_iter_open_container(&properties, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
                                append_string(&entry, "org.freedesktop.Secret.Item.Label");
                                dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &variant);
                                append_string(&variant, std::string(name));
                                dbus_message_iter_close_container(&entry, &variant);
                                dbus_message_iter_close_container(&properties, &entry);
                                dbus_message_iter_open_container(&properties, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
                                append_string(&entry, "org.freedesktop.Secret.Item.Attributes");
                                dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "a{ss}", &variant);
                                // The same attributes that search() sends; read() and remove()
                                // find the item by these, not by its label.
                                append_attributes(&variant, name);
                                dbus_message_iter_close_container(&entry, &variant);
                                dbus_message_iter_close_container(&properties, &entry);
                                dbus_message_iter_close_container(iter, &properties);

                                // The structure is (session, parameters, value, content type), the
                                // layout secret_of() reads back.
                                dbus_message_iter_open_container(iter, DBUS_TYPE_STRUCT, nullptr, &value);
                                append_path(&value, session);
                                // The plain session has no encoding parameters, yet the member
                                // must be present for the structure to keep its signature.
                                append_bytes(&value, {});
                                append_bytes(&value, secret);
                                append_string(&value, "text/plain");
                                dbus_message_iter_close_container(iter, &value);

                                // With replace set, an item with the same attributes is
                                // overwritten, so storing a name twice does not leave two items
                                // behind.
                                dbus_bool_t replace = TRUE;
                                dbus_message_iter_append_basic(iter, DBUS_TYPE_BOOLEAN, &replace);
                              });
    const char* item = nullptr;
    const char* prompt = nullptr;
    DBusError error;
    dbus_error_init(&error);
    // Both paths point into `reply`, which stays alive to the end of the function. A missing reply
    // skips the parsing and leaves them null, so `prompt` may be read only after the `answered`
    // test below.
    const bool answered = reply && dbus_message_get_args(reply.message, &error, DBUS_TYPE_OBJECT_PATH, &item,
                                                         DBUS_TYPE_OBJECT_PATH, &prompt, DBUS_TYPE_INVALID);
    dbus_error_free(&error);
    if (!answered) return refused(call.problem().empty() ? "the Secret Service gave no item" : call.problem());
    // The path "/" is the service's way of saying that no prompt is needed and the item exists.
    if (std::string_view(prompt) != "/") {
      // The collection asks to be unlocked first, which only a person at a prompt could do.
      call.call(service_name, prompt, "org.freedesktop.Secret.Prompt", "Dismiss", {});
      return refused("the keyring is locked, and Kelvo never asks for it to be unlocked");
    }
    return {};
  }

  // No service, no item, a locked item and an unreadable secret all give the same empty result;
  // the caller learns only that there is no secret to use.
  std::optional<SecretText> read(std::string_view name) override {
    SecretServiceCall call;
    const std::string session = call.connected() ? call.open_session() : std::string();
    if (session.empty()) return std::nullopt;
    const auto [unlocked, locked] = call.search(name);
    // Locked matches are left aside, since reading one would need a prompt. Among several unlocked
    // ones the first in the service's order is taken.
    if (unlocked.empty()) return std::nullopt;
    return call.secret_of(unlocked.front(), session);
  }

  // Removes what it can and reports nothing. No session is opened because no secret travels in
  // either direction.
  void remove(std::string_view name) override {
    SecretServiceCall call;
    if (!call.connected()) return;
    const auto [unlocked, locked] = call.search(name);
    // Locked items are tried too, as the service decides whether deleting one needs a prompt. With
    // the cap on each list, one call tries at most 128 items.
    for (const std::vector<std::string>* items : {&unlocked, &locked}) {
      for (const std::string& item : *items) {
        Message reply = call.call(service_name, item, item_interface, "Delete", {});
        const char* prompt = nullptr;
        // A null error pointer tells libdbus that the details of a parsing failure are not wanted;
        // such a reply is passed over and the loop goes on with the next item.
        if (reply && dbus_message_get_args(reply.message, nullptr, DBUS_TYPE_OBJECT_PATH, &prompt, DBUS_TYPE_INVALID) &&
            std::string_view(prompt) != "/") {
          // Dismissing the prompt gives up this deletion instead of leaving a request open that
          // nobody will answer.
          call.call(service_name, prompt, "org.freedesktop.Secret.Prompt", "Dismiss", {});
        }
      }
    }
  }
};

// Keeps the secrets in this object's memory under the same length limit as the keyring store. They
// last as long as the object, and each is overwritten before its string is given up.
class MemoryCredentialStore final : public CredentialStore {
public:
  ~MemoryCredentialStore() override {
    for (auto& [name, secret] : secrets_) wipe_secret(secret);
  }
  bool available() override { return true; }
  Reason store(std::string_view name, std::string_view secret) override {
    if (secret.size() > max_secret_bytes) return refused("the key is longer than " + std::to_string(max_secret_bytes) + " bytes");
    // Creates an empty entry for a new name and returns the old secret for a known one, so both
    // cases share the steps below.
    std::string& kept = secrets_[std::string(name)];
    // Wiped before the assignment because a longer secret may make the string reallocate and free
    // its old buffer with the former secret still in it.
    wipe_secret(kept);
    kept.assign(secret);
    return {};
  }
  std::optional<SecretText> read(std::string_view name) override {
    const auto found = secrets_.find(std::string(name));
    if (found == secrets_.end()) return std::nullopt;
    return SecretText(found->second);
  }
  void remove(std::string_view name) override {
    const auto found = secrets_.find(std::string(name));
    if (found == secrets_.end()) return;
    // erase() frees the string without overwriting it, so the wipe has to come first.
    wipe_secret(found->second);
    secrets_.erase(found);
  }

private:
  std::map<std::string, std::string> secrets_;
};

}  // namespace

// Building the store does not touch the bus; the first operation does. Separate instances reach
// the same items, as these live in the service.
std::unique_ptr<CredentialStore> secret_service_store() { return std::make_unique<SecretServiceStore>(); }
// Each call gives a new, empty store that shares nothing with earlier ones, so whoever needs the
// same secrets must hold the same instance.
std::unique_ptr<CredentialStore> memory_credential_store() { return std::make_unique<MemoryCredentialStore>(); }

}  // namespace kelvo::platform
