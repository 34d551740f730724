// What the file system makes of a path a person named, on real folders, links and files: the part
// of the path at fault, found without opening anything.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/platform.hpp"
#include "test_support.hpp"

namespace kelvo::platform {
namespace {

namespace fs = std::filesystem;

TEST(PathTrouble, ThePartOfThePathAtFaultIsNamed) {
  test::TempDir dir;
  fs::create_directories(dir / "folder");
  test::write_text(dir / "plain", "x");
  fs::create_symlink(dir / "loop", dir / "loop");
  fs::create_symlink(dir / "plain", dir / "to-plain");
  const std::string long_name(300, 'n');
  std::string long_path = dir.path().string();
  while (long_path.size() < 5000) long_path += "/" + std::string(200, 'p');
  const struct {
    const char* what;
    fs::path path;
    PathTrouble::Kind kind;
    fs::path where;
    std::size_t limit;
  } cases[] = {
      {"a folder", dir / "folder", PathTrouble::none, {}, 0},
      {"a file", dir / "plain", PathTrouble::none, {}, 0},
      {"nothing yet", dir / "none" / "f.kelvo", PathTrouble::none, {}, 0},
      {"a long name", dir / long_name / "f.kelvo", PathTrouble::name_too_long, long_name, 255},
      {"a long path", long_path + "/f.kelvo", PathTrouble::path_too_long, long_path + "/f.kelvo", PATH_MAX - 1},
      {"a loop on the way", dir / "loop" / "f.kelvo", PathTrouble::link_loop, dir / "loop", 0},
      {"a loop named", dir / "loop", PathTrouble::link_loop, dir / "loop", 0},
      {"a file as a folder", dir / "plain" / "f.kelvo", PathTrouble::through_file, dir / "plain", 0},
      {"a link to a file as a folder", dir / "to-plain" / "f", PathTrouble::through_file, dir / "to-plain", 0},
      {"a file with a separator after it", dir.path().string() + "/plain/", PathTrouble::through_file, dir / "plain", 0},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.what);
    const PathTrouble trouble = path_trouble(one.path);
    EXPECT_EQ(trouble.kind, one.kind);
    if (one.kind == PathTrouble::none) continue;
    EXPECT_EQ(trouble.where, one.where);
    EXPECT_EQ(trouble.limit, one.limit);
  }
}

// Root may look inside any folder, so the refusal is asked for by an account the system holds to
// the folder's permissions: this process, or as root a child that gives root up first.
TEST(PathTrouble, AFolderThisAccountMayNotOpenIsTheOneNamed) {
  test::TempDir dir;
  fs::create_directories(dir / "shut" / "inner");
  fs::permissions(dir.path(), fs::perms::all);
  fs::permissions(dir / "shut", fs::perms::none);
  const auto denied_at = [&] {
    const PathTrouble trouble = path_trouble(dir / "shut" / "inner" / "f.kelvo");
    return trouble.kind == PathTrouble::denied && trouble.where == dir / "shut";
  };
  bool named = false;
  if (::geteuid() != 0) {
    named = denied_at();
  } else {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(::setgid(65534) == 0 && ::setuid(65534) == 0 && denied_at() ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    named = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  fs::permissions(dir / "shut", fs::perms::owner_all);
  EXPECT_TRUE(named);
}

}  // namespace
}  // namespace kelvo::platform
