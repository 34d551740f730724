// Every command that writes a file, sent the path of what is no regular file - a named pipe, a
// listening socket, a device, a link to the pipe, a folder - on the real core: each is refused by name and
// kind, the node is left as it was, and nothing lies beside it afterwards (no temporary, backup,
// lock or rescue copy). A link to a regular file is written through and stays a link.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <iostream>
#include <set>

#include "core_runner.hpp"

namespace kelvo::e2e {
namespace {

// A UNIX socket someone listens on, as a running program's would be.
class ListeningSocket {
public:
  explicit ListeningSocket(const fs::path& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    EXPECT_LT(text.size(), sizeof address.sun_path);
    text.copy(address.sun_path, std::min(text.size(), sizeof address.sun_path - 1));
    EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << text;
    EXPECT_EQ(::listen(fd_, 4), 0);
  }
  ~ListeningSocket() { ::close(fd_); }
  ListeningSocket(const ListeningSocket&) = delete;
  ListeningSocket& operator=(const ListeningSocket&) = delete;

private:
  int fd_;
};

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

class WriteTargets : public CoreSession {
protected:
  void SetUp() override {
    start(core_binary(), {{"KELVO_OPEN_EXTERNAL", "off"}});
    ok("doc.new");
    ASSERT_EQ(result_of("body.box", {{"width", 20}, {"depth", 10}, {"height", 5}})["bodyId"], "bd:1");
    ASSERT_EQ(result_of("drawing.create")["drawing"], "dw:1");
    ASSERT_EQ(result_of("drawing.add_sheet", {{"drawing", "dw:1"}, {"width", 297}, {"height", 210}})["sheet"], "sh:1");
    result_of("drawing.place_view", {{"sheet", "sh:1"}, {"x", 148.5}, {"y", 105}, {"scale", 1}});
  }
  // A short folder: a socket's path has to fit in 108 bytes.
  TempDir scratch;

  void expect_only_regular_files_replaced();
};

// Through every writer: what is no regular file is refused and left as it was, while a link to a
// file is written through.
void WriteTargets::expect_only_regular_files_replaced() {
  const struct {
    const char* command;
    json args;  // the path is added
  } writers[] = {
      {"export.step", {{"bodies", {"bd:1"}}}},
      {"export.iges", {{"bodies", {"bd:1"}}}},
      {"export.stl", json::object()},
      {"export.3mf", json::object()},
      {"export.recipe", {{"name", "box"}, {"source", "document"}}},
      {"drawing.export", {{"sheet", "sh:1"}, {"format", "pdf"}}},
      {"doc.pack", {{"overwrite", true}}},
      {"doc.save", json::object()},
  };
  const struct {
    const char* node;
    fs::file_type kind;
    const char* says;  // how the refusal's sentence goes on after the path; null: written through
  } nodes[] = {
      {"pipe", fs::file_type::fifo, " is a named pipe (FIFO): "},
      {"socket", fs::file_type::socket, " is a socket: "},
      {"device", fs::file_type::character, " is a device: "},
      {"to pipe", fs::file_type::symlink, " is a link to "},
      {"folder", fs::file_type::directory, " is a folder, not a file."},
      {"to file", fs::file_type::symlink, nullptr},
  };
  // A node of the null device made in the scratch folder, where a write that replaced it would harm
  // nothing; where this machine does not let one be made, the device is left out.
  const bool devices = ::mknod((scratch / "device-probe").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  if (devices) fs::remove(scratch / "device-probe");
  else std::cout << "[ note ] no device node can be made here, so devices are not tried\n";
  int n = 0;
  for (const auto& writer : writers) {
    // Each writer its own folder of nodes, and the regular file its link names in another.
    const fs::path here = scratch / std::to_string(++n);
    const fs::path real = scratch / (std::to_string(n) + "-real");
    fs::create_directories(here / "folder");
    fs::create_directories(real);
    ASSERT_EQ(::mkfifo((here / "pipe").c_str(), 0600), 0);
    if (devices) ASSERT_EQ(::mknod((here / "device").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    const ListeningSocket listening(here / "socket");
    fs::create_symlink(here / "pipe", here / "to pipe");
    test::write_text(real / "part", "old");
    fs::create_symlink(real / "part", here / "to file");
    const std::set<std::string> made = names_in(here);

    for (const auto& node : nodes) {
      if (node.kind == fs::file_type::character && !devices) continue;
      SCOPED_TRACE(std::string(writer.command) + " to " + node.node);
      json args = writer.args;
      args["path"] = (here / node.node).string();
      const json reply = ask(writer.command, args);
      EXPECT_EQ(fs::symlink_status(here / node.node).type(), node.kind);
      if (!node.says) {
        ASSERT_EQ(reply["ok"], true) << reply;
        EXPECT_EQ(reply["result"]["path"], (real / "part").string());
        EXPECT_NE(test::read_text(here / node.node), "old");
        for (const std::string& name : names_in(real)) {
          EXPECT_EQ(name.find(".kelvo-tmp-"), std::string::npos) << name;
        }
        continue;
      }
      // A folder is told from a file before anything is made, as a path ending in "/" is.
      const char* message_id = node.kind == fs::file_type::directory ? "path_argument.names_folder" : "atomic_write.not_a_file";
      const json& error = reply["error"];
      EXPECT_EQ(error["code"], "INVALID_PATH") << reply;
      EXPECT_EQ(error["messageId"], message_id) << error;
      EXPECT_TRUE(error["message"].get<std::string>().starts_with((here / node.node).string() + node.says)) << error;
    }
    EXPECT_EQ(names_in(here), made) << writer.command << " left something beside the nodes";
    EXPECT_TRUE(fs::is_empty(here / "folder")) << writer.command;
  }
  // The save through the link took its lock beside the file it wrote; the refused ones took none.
  EXPECT_TRUE(fs::exists(scratch / "8-real" / "part.lock"));
}

TEST_F(WriteTargets, WhatIsNoRegularFileIsRefusedAndLeftAsItWasWhileALinkToAFileIsWrittenThrough) {
  expect_only_regular_files_replaced();
}

// A part of many faces is exported in a copy of the core, which writes as the core itself does.
TEST_F(WriteTargets, APartBigEnoughToBeExportedInACopyIsWrittenTheSameWay) {
  const std::string pin =
      result_of("body.cylinder", {{"radius", 0.1}, {"height", 20}, {"origin", xyz(0.5, 5, -5)}})["bodyId"];
  ok("feature.pattern", {{"body", pin}, {"type", "rectangular"}, {"count", 60}, {"direction", xyz(1, 0, 0)},
                         {"spacing", 0.3}, {"operation", "cut"}, {"targets", {"bd:1"}}});
  ok("doc.delete", {{"entities", {pin}}});
  ASSERT_GE(result_of("query.find_entities", {{"kind", "face"}, {"bodies", {"bd:1"}}})["searched"].get<int>(), 64);
  expect_only_regular_files_replaced();
}

}  // namespace
}  // namespace kelvo::e2e

namespace kelvo::e2e {
namespace {

// Every name a file may have is written, the longest the system allows among them, and its
// temporary lies nowhere afterwards; a name one byte longer is refused by its length.
TEST_F(WriteTargets, ANameAsLongAsTheSystemAllowsIsWritten) {
  for (const std::string& name : {std::string(NAME_MAX - 4, 'a') + ".stl", std::string(NAME_MAX - 4 - 2, 'b') + "\xC3\xA9.stl"}) {
    SCOPED_TRACE(name.size());
    ASSERT_EQ(name.size(), std::size_t{NAME_MAX});
    const fs::path target = scratch.path() / name;
    const json written = ask("export.stl", {{"path", target.string()}, {"bodies", {"bd:1"}}});
    ASSERT_EQ(written["ok"], true) << written;
    EXPECT_EQ(written["result"]["triangles"], 12);
    EXPECT_EQ(fs::file_size(target), 84u + 50u * 12u);
    EXPECT_EQ(names_in(scratch.path()), std::set<std::string>{name});
    fs::remove(target);
  }
  const json refused = ask("export.stl", {{"path", (scratch.path() / (std::string(NAME_MAX - 3, 'c') + ".stl")).string()},
                                          {"bodies", {"bd:1"}}});
  EXPECT_EQ(refused["error"]["messageId"], "path_argument.name_too_long") << refused;
  EXPECT_TRUE(names_in(scratch.path()).empty());
}

}  // namespace
}  // namespace kelvo::e2e
