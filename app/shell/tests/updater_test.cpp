/*
 * Exercises the updater from the texts it parses to the package it hands over, against servers the
 * tests start themselves. Table-driven tests cover endpoints, versions and dates. The Signatures
 * fixture signs packages with a fresh key and checks them through a file, while the UpdateFeed
 * fixture serves a manifest and a package over TLS and compares the updater's outcome as JSON. An
 * empty optional means success in both fixtures: the signature verified, or the package was handed
 * over. A filled one holds the refusal.
 */
#include "updater.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>

#include "app_state.hpp"
#include "commands.hpp"
#include "minisign.hpp"
#include "platform.hpp"
#include "shell_test_support.hpp"
#include "update_messages.hpp"
#include "update_test_support.hpp"

namespace kelvo::shell {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

// The path the updater appends to the base URL, so a manifest has to be published exactly here to
// be found.
constexpr const char* manifest_path = "/stable/latest.json";

json message_json(const std::variant<updater::UpdateStatus, messages::HostMessage>& outcome) {
  if (const auto* failure = std::get_if<messages::HostMessage>(&outcome)) return messages::to_json(*failure);
  return updater::to_json(std::get<updater::UpdateStatus>(outcome));
}

// install_update returns a message only when it did not hand a package over, so a JSON null here
// stands for a completed hand-over.
json message_json(const std::optional<messages::HostMessage>& outcome) {
  return outcome ? messages::to_json(*outcome) : json(nullptr);
}

TEST(UpdateEndpoint, TrimsTheBaseAndStripsEveryTrailingSlash) {
  struct Case {
    const char* base;
    std::optional<std::string> endpoint;
  } cases[] = {
      {"https://u.test", "https://u.test/stable/latest.json"},
      {"https://u.test///", "https://u.test/stable/latest.json"},
      {" \thttps://u.test/feed/ \n", "https://u.test/feed/stable/latest.json"},
      {"", std::nullopt},
      {" \t\n ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(updater::update_endpoint(c.base), c.endpoint) << c.base;
}

// Each entry must sort strictly below the next. Semantic Versioning ignores the build part when
// ordering, but here it counts: 1.0.0 < 1.0.0+7 < 1.0.0+10, with 7 and 10 compared as numbers, and
// 1.0.0+10.a above 1.0.0+10 because it has one more identifier.
TEST(ReleaseVersions, FollowSemanticVersionOrderIncludingTheBuildPart) {
  const char* ascending[] = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                             "1.0.0-beta.11", "1.0.0-rc.1",   "1.0.0",            "1.0.0+7",    "1.0.0+10",
                             "1.0.0+10.a",   "1.0.1",         "1.9.0",            "1.10.0",     "2.0.0"};
  std::string fault;
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    auto lower = semver::parse(ascending[i], fault);
    auto higher = semver::parse(ascending[i + 1], fault);
    // Both versions are dereferenced below, so a parse failure has to end the test here.
    ASSERT_TRUE(lower && higher) << fault;
    EXPECT_LT(semver::compare(*lower, *higher), 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(semver::compare(*higher, *lower), 0);
    EXPECT_EQ(semver::compare(*lower, *lower), 0);
    EXPECT_EQ(lower->text(), ascending[i]);
  }
  // Refused are a wrong number of parts, leading zeros in numeric identifiers, empty identifiers,
  // a "v" prefix and a non-numeric part. The last entry has a major number of twenty nines, which
  // does not fit in 64 bits and must be refused rather than wrapped.
  for (const char* bad : {"1.0", "1.0.0.0", "01.0.0", "1.0.0-", "1.0.0-01", "1.0.0+", "v1.0.0", "1.0.0-a..b", "1.0.x",
                          "", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(semver::parse(bad, fault)) << bad;
  }
}

// The time stays in its own offset and is only rewritten: the hour loses its leading zero,
// trailing zeros of the fraction go but one digit stays (.250 becomes .25, none becomes .0),
// digits past the ninth are cut, and -00:00 turns into +00:00:00. Impossible dates such as 29
// February 2023, hour 24, a missing offset and a point without digits give nothing.
TEST(ReleaseDates, AreWrittenWithNanosecondsAndAFullOffset) {
  struct Case {
    const char* given;
    std::optional<std::string> written;
  } cases[] = {
      {"2026-03-01T09:05:07Z", "2026-03-01 9:05:07.0 +00:00:00"},
      {"2026-03-01T19:05:07.250+01:30", "2026-03-01 19:05:07.25 +01:30:00"},
      {"2026-03-01t00:00:00.123456789123-05:00", "2026-03-01 0:00:00.123456789 -05:00:00"},
      {"2024-02-29T12:00:00.000-00:00", "2024-02-29 12:00:00.0 +00:00:00"},
      {"2023-02-29T12:00:00Z", std::nullopt},
      {"2026-13-01T00:00:00Z", std::nullopt},
      {"2026-03-01T24:00:00Z", std::nullopt},
      {"2026-03-01T10:00:00", std::nullopt},
      {"2026-03-01T10:00:00.Z", std::nullopt},
      {"2026-03-01", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(updater::format_publication_date(c.given), c.written) << c.given;
}

class Signatures : public testing::Test {
protected:
  // Whether the signature verifies the package, and why not.
  std::optional<std::string> verify(const std::string& package, const std::string& signature,
                                    const std::string& public_key) {
    // verify_file reads from a descriptor, so the package goes through a real file. Each call
    // overwrites that file, which matters to tests that use the same name themselves.
    test::write_text(folder / "package", package);
    std::string fault;
    std::optional<minisign::PublicKey> key = minisign::parse_public_key(public_key, fault);
    EXPECT_TRUE(key) << fault;
    platform::File file(::open((folder / "package").c_str(), O_RDONLY | O_CLOEXEC));
    // A key that does not parse has already failed the test above; the placeholder keeps this from
    // passing as a verified signature.
    return key ? minisign::verify_file(*key, signature, file.fd()) : std::optional<std::string>("no key");
  }

  test::TempFolder folder;
  test::MinisignKeyPair key;
  // The explicit length keeps the NUL and what follows it: 13 bytes, the NUL, 16 more and \xff
  // make 31. Without it the string would stop after "kelvo package".
  const std::string package = std::string("kelvo package\0with every byte \xff", 31);
};

// Each row breaks one thing and names the refusal it must cause, so a tamper that is caught by the
// wrong check also fails the test.
TEST_F(Signatures, VerifyBothFormsAndRefuseEveryTamper) {
  test::MinisignKeyPair stranger;
  using Options = test::MinisignKeyPair::SignOptions;
  Options legacy;
  legacy.prehashed = false;
  Options edited_comment;
  // The signature over the package still holds here. Only the second signature, which covers the
  // trusted comment, can expose this edit.
  edited_comment.comment_after_signing = "timestamp:1767225600\tfile:other.deb";
  Options other_id;
  // The signing key is the right one but the id written beside the signature is not, so the
  // refusal must name a different key.
  other_id.key_id_written = {1, 2, 3, 4, 5, 6, 7, 8};
  Options strangers_with_our_id;
  // With our id written on it, the stranger's signature gets past the id comparison, and only the
  // signature check itself can refuse it.
  strangers_with_our_id.key_id_written = key.key_id();
  struct Case {
    const char* name;
    std::string signature;
    std::string package;
    std::optional<std::string> refusal;
  } cases[] = {
      {"prehashed", key.sign(package, {}), package, std::nullopt},
      {"legacy", key.sign(package, legacy), package, std::nullopt},
      {"modified package", key.sign(package, {}), package + "!", "does not verify"},
      {"modified package, legacy", key.sign(package, legacy), package.substr(1), "does not verify"},
      {"another key id", key.sign(package, other_id), package, "different key"},
      {"another key under our id", stranger.sign(package, strangers_with_our_id), package, "does not verify"},
      {"edited trusted comment", key.sign(package, edited_comment), package, "trusted comment does not verify"},
      {"not Base64", "%%%%", package, "not Base64"},
      {"not a signature file", test::encode_base64("hello\n"), package, "not a minisign signature"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::string> refusal = verify(c.package, c.signature, key.encoded_public_key());
    // If a bad signature is accepted, "verified" stands in for the missing refusal. It contains
    // none of the expected fragments, so the mismatch is reported clearly.
    if (!c.refusal) EXPECT_EQ(refusal, std::nullopt);
    else EXPECT_THAT(refusal.value_or("verified"), HasSubstr(*c.refusal));
  }
  std::string fault;
  // These are text that is not Base64, a key line far too short to hold a key, and a file with a
  // single line.
  for (const std::string& bad_key : {std::string("not base64!"), test::encode_base64("untrusted comment: x\nAAAA\n"),
                                     test::encode_base64("no comment\n")}) {
    EXPECT_FALSE(minisign::parse_public_key(bad_key, fault)) << bad_key;
  }
}

// What the minisign program itself signs verifies here too, in both of its signature forms.
TEST_F(Signatures, AcceptWhatTheMinisignProgramSigns) {
  if (::access("/usr/bin/minisign", X_OK) != 0) GTEST_SKIP() << "the minisign program is not installed";
  const std::string dir = folder.path().string();
  test::write_text(folder / "package", package);
  // -W makes a key without a password, so the program does not stop to ask for one.
  ASSERT_EQ(std::system(("minisign -G -W -p '" + dir + "/key.pub' -s '" + dir + "/key.sec' >/dev/null 2>&1").c_str()), 0);
  const std::string encoded_key = test::encode_base64(test::read_text(folder / "key.pub"));
  // Without an option the program signs the hash of the file; -l selects the older form that signs
  // the file itself.
  for (const char* form : {"", "-l"}) {
    SCOPED_TRACE(form[0] ? "legacy" : "prehashed");
    // The tampered verify at the end of a round leaves package + "x" in this file, so the real
    // package has to be put back before the next signing.
    test::write_text(folder / "package", package);
    ASSERT_EQ(std::system(("minisign -S " + std::string(form) + " -s '" + dir + "/key.sec' -m '" + dir +
                           "/package' -t 'file:package' >/dev/null 2>&1")
                              .c_str()),
              0);
    const std::string signature = test::encode_base64(test::read_text(folder / "package.minisig"));
    EXPECT_EQ(verify(package, signature, encoded_key), std::nullopt);
    EXPECT_NE(verify(package + "x", signature, encoded_key), std::nullopt);
  }
}

// Mutations of well-formed texts from a fixed seed: every reader of what a feed sends either
// refuses or accepts, and never faults.
std::string mutated_text(std::mt19937& random, std::string text) {
  // Applies one to four edits, each replacing, erasing, inserting or truncating at a random place.
  // Truncating at 0 empties the text, and the loop then stops, because a position cannot be drawn
  // from a size of zero.
  const int edits = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < edits && !text.empty(); ++i) {
    const std::size_t at = random() % text.size();
    switch (random() % 4) {
      case 0: text[at] = static_cast<char>(random() % 256); break;
      case 1: text.erase(at, 1 + random() % 3); break;
      // The literal holds 14 characters, one of them a NUL, and its terminator is the fifteenth,
      // so an index of 14 also inserts a NUL.
      case 2: text.insert(at, 1, "{}:/.-+@[]%\0ZT"[random() % 15]); break;
      default: text.resize(at); break;
    }
  }
  return text;
}

TEST_F(Signatures, FeedTextsThatAreMangledAreRefusedWithoutFault) {
  // The fixed seed makes a failing round repeat on every run with the same key-independent texts.
  std::mt19937 random(20261217);
  const std::string seeds[] = {"https://u.test:8443/stable/latest.json?x=1#f", "https://[::1]:443/a", "1.2.3-rc.1+b.7",
                               "2026-03-01T19:05:07.250+01:30"};
  std::string base_fault;
  const net::WebAddress base = *net::parse_web_address(seeds[0], base_fault);
  for (int round = 0; round < 3000; ++round) {
    std::string fault;
    // The rounds cycle through the seeds, so each of the four is mutated 750 times. Every reader
    // gets every text, including ones meant for another reader.
    const std::string text = mutated_text(random, seeds[round % std::size(seeds)]);
    if (auto address = net::parse_web_address(text, fault)) {
      EXPECT_FALSE(address->host.empty()) << text;
    }
    // The result is dropped on purpose: whether the text resolves depends on the edit, and only
    // getting through the call matters.
    net::resolve_web_address(base, text, fault);
    if (auto version = semver::parse(text, fault)) {
      EXPECT_EQ(semver::compare(*version, *version), 0);
    }
    updater::format_publication_date(text);
  }
  const std::string signature = key.sign(package, {});
  const std::string signature_file = *minisign::decode_base64(signature);
  for (int round = 0; round < 300; ++round) {
    // Odd rounds damage the Base64 itself. Even rounds damage the decoded file and encode it
    // again, so the edit gets past the Base64 decoder and reaches the code that reads the lines.
    const std::string mangled = round % 2 ? mutated_text(random, signature) : test::encode_base64(mutated_text(random, signature_file));
    // A refusal is a fine result for a mangled signature. Only the accepted ones go on to be
    // compared with the original.
    if (verify(package, mangled, key.encoded_public_key())) continue;
    // Only the untrusted comment (and what follows the last line) may differ in what verifies.
    std::vector<std::string> lines = test::text_lines(*minisign::decode_base64(mangled));
    // A carriage return at the end of a line is not counted as a difference, so it is removed
    // before comparing.
    for (std::string& line : lines) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    const std::vector<std::string> original = test::text_lines(signature_file);
    ASSERT_GE(lines.size(), 4u);
    // Lines two to four are the signature, the trusted comment and the signature over both. They
    // must equal the original's, while line one and anything after line four may differ. The size
    // check above keeps these iterators within the vector.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 4),
              std::vector<std::string>(original.begin() + 1, original.end()));
  }
}

// Gives each test its own feed, key and folders. Members are built in declaration order, which the
// code depends on: the paths need folder, and server needs a certificate from authority.
class UpdateFeed : public testing::Test {
protected:
  UpdateFeed() {
    std::filesystem::create_directories(scratch);
    std::filesystem::create_directories(installer_folder);
    // Stands in for the real installer: it copies the package, its second argument, and records
    // its arguments, one per line. The list is written under a temporary name and then renamed, so
    // a test that polls for it never reads half of it, and by the time it appears the copy has
    // already been attempted.
    test::write_text(installer_folder / "install.sh",
                     "#!/bin/sh\n"
                     "here=$(dirname \"$0\")\n"
                     "cp \"$2\" \"$here/received.pkg\"\n"
                     "printf '%s\\n' \"$@\" > \"$here/arguments.tmp\" && mv \"$here/arguments.tmp\" \"$here/arguments\"\n");
    ::chmod((installer_folder / "install.sh").c_str(), 0755);
  }

  // Returns a new, complete and working configuration on each call, with 1.1.0 as the running
  // version. Tests change a single field of their copy to bring about one failure.
  updater::UpdateSettings settings() {
    updater::UpdateSettings given;
    given.base_url = server.base();
    given.public_key = key.encoded_public_key();
    given.current_version = "1.1.0";
    given.self_updater.https.trusted_certificates = authority.certificate_pem();
    given.self_updater.installer = installer_folder / "install.sh";
    given.self_updater.scratch_folder = scratch;
    given.on_handed_over = [this] { handed_over = true; };
    return given;
  }

  // The Windows entry is a decoy: nothing useful is at its address and its signature is not one,
  // so choosing the wrong platform makes an install fail.
  json manifest(const std::string& version, const std::string& signature, const std::string& package_path = "/pkg") {
    return {{"version", version},
            {"notes", "Faster fillets."},
            {"pub_date", "2026-03-01T09:05:07.5Z"},
            {"platforms",
             {{"windows-x86_64", {{"url", "https://127.0.0.1:1/never"}, {"signature", "never"}}},
              {updater::platform_key(false), {{"url", server.base() + package_path}, {"signature", signature}}}}}};
  }

  void publish(const json& document) { server.answer(manifest_path, {200, document.dump()}); }

  // Compares the whole target, so a redirected download counts under its new path and not under
  // the one first asked for.
  std::size_t requests_for(const std::string& target) const {
    std::size_t count = 0;
    for (const auto& request : server.requests()) count += request.target == target;
    return count;
  }

  bool scratch_is_empty() const { return std::filesystem::is_empty(scratch); }

  test::TempFolder folder;
  const std::filesystem::path scratch = folder / "scratch";
  const std::filesystem::path installer_folder = folder / "installer";
  // Proxy settings from the developer's environment would divert the loopback connections, so they
  // are unset for each test.
  test::EnvOverride no_proxy[4] = {{"https_proxy", std::nullopt},
                                   {"HTTPS_PROXY", std::nullopt},
                                   {"all_proxy", std::nullopt},
                                   {"ALL_PROXY", std::nullopt}};
  test::TestAuthority authority;
  test::TlsFeedServer server{authority.issue_server_certificate()};
  test::MinisignKeyPair key;
  const std::string package = "a Debian package, in spirit";
  std::atomic<bool> handed_over{false};
};

// Checking and installing must give the same answer for each bad configuration. Blank values count
// as not configured and carry no error, while an unusable address or key is reported with its
// reason. Port 99999 fails because ports end at 65535.
TEST_F(UpdateFeed, BuildsWithoutAUsableFeedOrKeyRejectBeforeAnyTraffic) {
  struct Case {
    std::string base;
    std::string public_key;
    const char* message_id;
    std::optional<std::string> error;
  } cases[] = {
      {"  ", key.encoded_public_key(), "app.updater.host.not_configured", std::nullopt},
      {server.base(), " \n", "app.updater.host.not_configured", std::nullopt},
      {"not a url", key.encoded_public_key(), "app.updater.host.endpoint_malformed", "relative URL without a base"},
      {"https://", key.encoded_public_key(), "app.updater.host.endpoint_malformed", "empty host"},
      {"https://u.test:99999", key.encoded_public_key(), "app.updater.host.endpoint_malformed", "invalid port number"},
      {"http://127.0.0.1:" + std::to_string(server.port()), key.encoded_public_key(),
       "app.updater.host.check_not_started", "the update endpoint must be an https:// address, not http://127.0.0.1:" +
                                                std::to_string(server.port()) + "/stable/latest.json"},
      {server.base(), "bm90IGEga2V5", "app.updater.host.check_not_started",
       "the public key is not a minisign public-key file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base + " / " + c.public_key);
    updater::UpdateSettings given = settings();
    given.base_url = c.base;
    given.public_key = c.public_key;
    for (const json& answer : {message_json(updater::check_for_update(given)), message_json(updater::install_update(given))}) {
      EXPECT_EQ(answer["messageId"], c.message_id);
      if (c.error) EXPECT_EQ(answer["messageArgs"], json({{"error", *c.error}}));
      else EXPECT_FALSE(answer.contains("messageArgs"));
    }
  }
  // The configuration is judged before connecting, so even the rows that name the running server
  // leave no request there.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdateFeed, ANewerReleaseIsOfferedWithItsDateAndNotes) {
  publish(manifest("1.2.0-rc.1", key.sign(package, {})));
  const json status = message_json(updater::check_for_update(settings()));
  // Comparing the text rather than the parsed value also pins the order of the fields.
  EXPECT_EQ(dump_json(status),
            R"({"configured":true,"channel":"stable","currentVersion":"1.1.0","available":)"
            R"({"version":"1.2.0-rc.1","date":"2026-03-01 9:05:07.5 +00:00:00","notes":"Faster fillets."}})");
  // A check that succeeds costs a single request; the assertion also keeps front() from being
  // called on an empty list.
  ASSERT_EQ(server.requests().size(), 1u);
  const test::TlsFeedServer::Request request = server.requests().front();
  EXPECT_EQ(request.target, manifest_path);
  EXPECT_EQ(request.headers.at("accept"), "application/json");
  EXPECT_THAT(request.headers.at("user-agent"), StartsWith("kelvo-updater/"));

  // A manifest without a date or notes, offering its package directly rather than per platform.
  publish({{"version", "2.0.0"}, {"url", server.base() + "/pkg"}, {"signature", "x"}});
  // Absent fields are reported as null rather than left out. The signature "x" does no harm, since
  // a check neither downloads the package nor verifies it.
  EXPECT_EQ(message_json(updater::check_for_update(settings()))["available"],
            json({{"version", "2.0.0"}, {"date", nullptr}, {"notes", nullptr}}));
}

TEST_F(UpdateFeed, TheSameOrAnOlderVersionIsUpToDateAndDownloadsNothing) {
  // 1.1.0-rc.9 is a pre-release of the running 1.1.0 and so sorts below it, although its text is
  // longer.
  for (const char* version : {"1.1.0", "1.1.0-rc.9", "1.0.9"}) {
    SCOPED_TRACE(version);
    publish(manifest(version, key.sign(package, {})));
    EXPECT_EQ(message_json(updater::check_for_update(settings()))["available"], nullptr);
    EXPECT_EQ(message_json(updater::install_update(settings()))["messageId"], "app.updater.host.up_to_date");
  }
  EXPECT_EQ(requests_for("/pkg"), 0u);
  EXPECT_FALSE(handed_over);
}

TEST_F(UpdateFeed, AFailedCheckCarriesItsDetailUnlessTheFeedRefusesTheRegion) {
  // The port is taken by a listener and released at once, which gives a number where nothing is
  // listening and the connection is refused.
  std::uint16_t closed_port = 0;
  ::close(test::listen_on_loopback(closed_port));
  // The settings trust only the fixture's authority, so a certificate from this one must be
  // rejected.
  test::TestAuthority stranger;
  test::TlsFeedServer impostor{stranger.issue_server_certificate()};
  impostor.answer(manifest_path, {451});
  struct Case {
    const char* name;
    std::optional<test::TlsFeedServer::Answer> answer;  // nothing: the base below is used as it is
    std::string base;
    const char* hint_id;
    std::string detail;
  } cases[] = {
      {"server error", test::TlsFeedServer::Answer{500}, server.base(), "app.updater.host.check_unavailable.hint",
       "the update server answered 500 Internal Server Error"},
      {"refused region", test::TlsFeedServer::Answer{451}, server.base(), "app.updater.host.region_refused.hint", ""},
      {"not JSON", test::TlsFeedServer::Answer{200, "<html>"}, server.base(), "app.updater.host.check_unavailable.hint",
       "the release manifest is not a JSON object"},
      {"no package for this platform",
       test::TlsFeedServer::Answer{200, json({{"version", "9.0.0"}, {"platforms", json::object()}}).dump()},
       server.base(), "app.updater.host.check_unavailable.hint",
       "the release manifest offers no package for " + updater::platform_key(false)},
      {"nobody listening", std::nullopt, "https://127.0.0.1:" + std::to_string(closed_port),
       "app.updater.host.check_unavailable.hint", "could not connect to 127.0.0.1:" + std::to_string(closed_port)},
      // The impostor's 451 is never believed: neither the check nor the probe trusts its certificate.
      {"untrusted certificate", std::nullopt, impostor.base(), "app.updater.host.check_unavailable.hint",
       "certificate verify failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows without an answer leave the fixture's server as the previous row set it, which does not
    // matter because their base points elsewhere.
    if (c.answer) server.answer(manifest_path, *c.answer);
    updater::UpdateSettings given = settings();
    given.base_url = c.base;
    for (const json& answer : {message_json(updater::check_for_update(given)), message_json(updater::install_update(given))}) {
      EXPECT_EQ(answer["messageId"], "app.settings.updates.fallback");
      EXPECT_EQ(answer["message"], "Update check unavailable.");
      EXPECT_EQ(answer["hintId"], c.hint_id);
      // An empty detail marks the region refusal, whose message has no arguments. The other rows
      // must show the detail both as an argument and, in brackets, inside the hint.
      if (c.detail.empty()) {
        EXPECT_FALSE(answer.contains("messageArgs"));
      } else {
        EXPECT_THAT(answer["messageArgs"]["detail"].get<std::string>(), HasSubstr(c.detail));
        EXPECT_THAT(answer["hint"].get<std::string>(), HasSubstr("(" + answer["messageArgs"]["detail"].get<std::string>() + ")"));
      }
    }
  }
  // The handshake fails on the certificate, so no HTTP request is ever sent to the impostor.
  EXPECT_TRUE(impostor.requests().empty());
  EXPECT_EQ(requests_for("/pkg"), 0u);
}

TEST_F(UpdateFeed, AVerifiedPackageIsHandedToTheInstallerAndTheProgramAskedToEnd) {
  publish(manifest("1.2.0", key.sign(package, {})));
  // The first address only redirects, with a Location that has no host, so the download has to
  // resolve it against the address it came from.
  server.answer("/pkg", {302, "", "/files/kelvo.deb"});
  server.answer("/files/kelvo.deb", {200, package});
  EXPECT_EQ(message_json(updater::install_update(settings())), nullptr);
  EXPECT_TRUE(handed_over);

  // The installer is a separate process that may still be running when install_update returns, so
  // the test waits for the renamed list of arguments. Its copy comes earlier in the script, so
  // received.pkg can be read after this.
  ASSERT_TRUE(test::wait_for_text(installer_folder / "arguments", "--restart"));
  const std::vector<std::string> arguments = test::text_lines(test::read_text(installer_folder / "arguments"));
  ASSERT_EQ(arguments.size(), 6u);
  EXPECT_EQ(arguments[0], "--update");
  // The package lies two levels below the scratch folder, in a subfolder of its own.
  EXPECT_EQ(std::filesystem::path(arguments[1]).parent_path().parent_path(), scratch);
  EXPECT_EQ(arguments[2], "--wait-pid");
  EXPECT_EQ(arguments[3], std::to_string(::getpid()));
  EXPECT_EQ(arguments[4], "--restart");
  EXPECT_EQ(test::read_text(installer_folder / "received.pkg"), package);
  EXPECT_EQ(test::read_text(arguments[1]), package);  // left for the installer
  for (const auto& request : server.requests()) {
    if (request.target == "/files/kelvo.deb") {
      EXPECT_EQ(request.headers.at("accept"), "application/octet-stream");
    }
  }
}

// Runs one install for each way a package can be unfit or undeliverable. The key, signature and
// settings are good except for the one thing a row changes, so the expected error shows which
// check stopped it.
TEST_F(UpdateFeed, NoUnverifiedPackageReachesTheInstaller) {
  using Options = test::MinisignKeyPair::SignOptions;
  Options other_id;
  other_id.key_id_written = {9, 9, 9, 9, 9, 9, 9, 9};
  Options edited_comment;
  edited_comment.comment_after_signing = "file:something-else.deb";
  struct Case {
    const char* name;
    std::string signature;
    test::TlsFeedServer::Answer download;
    bool installer = true;
    // Nearly all rows end in the same install failure. The region refusal differs, falling back to
    // the message of a failed check and carrying no error.
    const char* message_id = "app.updater.host.install_failed";
    const char* hint_id = "app.updater.host.install_failed.hint";
    std::string error;
    std::uint64_t max_package_bytes = 0;  // 0: as configured
  } cases[] = {
      {"modified package", key.sign(package, {}), {200, package + "\n"}, true,
       "app.updater.host.install_failed", "app.updater.host.install_failed.hint", "signature does not verify"},
      {"another key", key.sign(package, other_id), {200, package}, true, "app.updater.host.install_failed",
       "app.updater.host.install_failed.hint", "signed with a different key"},
      {"edited trusted comment", key.sign(package, edited_comment), {200, package}, true,
       "app.updater.host.install_failed", "app.updater.host.install_failed.hint", "trusted comment does not verify"},
      {"missing package", key.sign(package, {}), {404}, true, "app.updater.host.install_failed",
       "app.updater.host.install_failed.hint", "Download request failed with status: 404 Not Found"},
      {"refused region", key.sign(package, {}), {451}, true, "app.settings.updates.fallback",
       "app.updater.host.region_refused.hint", ""},
      {"no installer", key.sign(package, {}), {200, package}, false, "app.updater.host.install_failed",
       "app.updater.host.install_failed.hint", "this build has no installer to hand the update to"},
      {"larger than allowed", key.sign(package, {}), {200, package}, true, "app.updater.host.install_failed",
       "app.updater.host.install_failed.hint", "the answer is larger than 8 bytes", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    publish(manifest("1.2.0", c.signature));
    server.answer("/pkg", c.download);
    updater::UpdateSettings given = settings();
    if (!c.installer) given.self_updater.installer.clear();
    // The package is 27 bytes long, so a limit of 8 stops a download whose signature would have
    // verified.
    if (c.max_package_bytes) given.self_updater.max_package_bytes = c.max_package_bytes;
    const json answer = message_json(updater::install_update(given));
    EXPECT_EQ(answer["messageId"], c.message_id);
    EXPECT_EQ(answer["hintId"], c.hint_id);
    if (c.error.empty()) {
      EXPECT_FALSE(answer.contains("messageArgs"));
    } else {
      ASSERT_EQ(answer["messageArgs"].size(), 1u);
      EXPECT_THAT(answer["messageArgs"]["error"].get<std::string>(), HasSubstr(c.error));
    }
    // Checked after each row, so whatever a failed install downloaded must be gone before the next
    // one starts.
    EXPECT_TRUE(scratch_is_empty());
  }
  EXPECT_FALSE(handed_over);
  EXPECT_FALSE(std::filesystem::exists(installer_folder / "received.pkg"));
  // Every failure asked once more, for the first byte only, whether the region is refused.
  std::size_t probes = 0;
  for (const auto& request : server.requests()) {
    // The download itself sends no Range header, and that is what tells the probe apart from it on
    // the same path.
    if (request.target == "/pkg" && request.headers.count("range")) {
      EXPECT_EQ(request.headers.at("range"), "bytes=0-0");
      ++probes;
    }
  }
  // One probe for each row, including those where the download succeeded and the failure came
  // later, such as the missing installer.
  EXPECT_EQ(probes, std::size(cases));
}

TEST_F(UpdateFeed, TheFeedIsReachedThroughTheProxyTheEnvironmentNames) {
  test::TunnelProxy proxy;
  publish(manifest("1.2.0", key.sign(package, {})));
  test::EnvOverride via{"https_proxy", proxy.address()};
  EXPECT_EQ(message_json(updater::check_for_update(settings()))["available"]["version"], "1.2.0");
  // The proxy sees only the host and port of the tunnel; the TLS session inside it runs to the
  // feed itself.
  EXPECT_EQ(proxy.targets(), std::vector<std::string>{"127.0.0.1:" + std::to_string(server.port())});
  {
    // The exempting entry is last and follows a space, so the list has to be split and trimmed to
    // match. The count staying at 1 shows that this check went to the feed directly. The exemption
    // must end with this block, or the proxy set below would not be consulted.
    test::EnvOverride exempt{"no_proxy", "localhost, .example, 127.0.0.1"};
    EXPECT_EQ(message_json(updater::check_for_update(settings()))["available"]["version"], "1.2.0");
    EXPECT_EQ(proxy.targets().size(), 1u);
  }
  // An unsupported kind of proxy has to be reported. Connecting without it would quietly ignore
  // what the environment asks for.
  test::EnvOverride unusable{"https_proxy", "socks5://127.0.0.1:1"};
  EXPECT_THAT(message_json(updater::check_for_update(settings()))["messageArgs"]["detail"].get<std::string>(),
              HasSubstr("is not an http:// proxy"));
}

// The page receives the message record itself as the rejection.
TEST_F(UpdateFeed, TheUpdateCommandsRejectWithTheMessageRecord) {
  // Runs the task on the calling thread, so the answer is already there when handle_call returns
  // and the test needs no waiting.
  struct Inline final : ipc::AsyncRuntime {
    void spawn(std::function<void()> task) override { task(); }
  } runtime;
  test::EnvOverride logs{"KELVO_LOG_DIR", (folder / "logs").string()};
  AppState state{host_options::HostOptions{}, "s-1-1"};
  state.updates = settings();
  // The published version equals the running one, so the install must reject with the up-to-date
  // message and the check must still succeed.
  publish(manifest("1.1.0", key.sign(package, {})));
  const ipc::CommandTable table = shell_commands(state);
  std::optional<ipc::Answer> answer;
  ipc::handle_call(table, "install_update", json::object(), [&](ipc::Answer given) { answer = std::move(given); }, runtime);
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->value, messages::to_json(updater::up_to_date_message()));

  // The same variable is used again and still holds the rejection, so ok turning true shows that
  // this call really answered.
  ipc::handle_call(table, "check_for_update", json::object(), [&](ipc::Answer given) { answer = std::move(given); }, runtime);
  EXPECT_TRUE(answer->ok);
  EXPECT_EQ(answer->value["currentVersion"], "1.1.0");
}

}  // namespace
}  // namespace kelvo::shell
