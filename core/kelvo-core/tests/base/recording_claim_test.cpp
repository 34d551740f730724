#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/recording_claim.hpp"
#include "test_support.hpp"

namespace kelvo::journal {
namespace {

using test::TempDir;
using test::write_text;

// A process claiming the recording once a gate opens, holding what it got until told to end.
struct Claimant {
  pid_t pid = 0;
  int answer = -1;  // reads "won" or the pid the claim named
  int hold = -1;    // closed to let it end
};

Claimant start_claimant(const std::filesystem::path& recording, const int gate[2]) {
  int answer[2];
  int hold[2];
  EXPECT_EQ(::pipe(answer), 0);
  EXPECT_EQ(::pipe(hold), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(answer[0]);
    ::close(hold[1]);
    ::close(gate[1]);
    char none;
    // Every claimant waits on the same gate, which opens for all at once.
    while (::read(gate[0], &none, 1) > 0) {
    }
    const ClaimTry tried = claim_recording(recording);
    const std::string said = tried.claim ? "won" : std::to_string(tried.holder.pid);
    if (::write(answer[1], said.data(), said.size()) < 0) ::_exit(2);
    ::close(answer[1]);
    while (::read(hold[0], &none, 1) > 0) {
    }
    ::_exit(0);
  }
  ::close(answer[1]);
  ::close(hold[0]);
  return {pid, answer[0], hold[1]};
}

std::string answer_of(const Claimant& claimant) {
  std::string said;
  char buffer[64];
  for (ssize_t got; (got = ::read(claimant.answer, buffer, sizeof buffer)) > 0;) said.append(buffer, got);
  return said;
}

// Of processes claiming one recording at the same moment exactly one holds it, and each other is
// told which; once that one has gone (killed, so it let nothing go) the next round takes its
// claim over. A claim of this process is shared, and its last share takes the lock file with it.
TEST(RecordingClaims, OfProcessesClaimingAtOnceOneHoldsItAndTheOthersAreToldWhich) {
  TempDir dir;
  const std::filesystem::path recording = dir / "session-20260101-000000-1.jsonl";
  write_text(recording, "{\"journal\":1}\n");
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<Claimant> claimants;
    for (int i = 0; i < 4; ++i) claimants.push_back(start_claimant(recording, gate));
    ::close(gate[0]);
    ::close(gate[1]);
    std::vector<std::string> said;
    for (const Claimant& claimant : claimants) said.push_back(answer_of(claimant));
    std::string winner;
    for (std::size_t i = 0; i < claimants.size(); ++i) {
      if (said[i] == "won") winner = std::to_string(claimants[i].pid);
    }
    EXPECT_EQ(std::count(said.begin(), said.end(), "won"), 1) << testing::PrintToString(said);
    for (const std::string& one : said) {
      if (one != "won") {
        EXPECT_EQ(one, winner);
      }
    }
    // Held by the winner while it runs, as the kernel tells.
    const LockFileInfo seen = recording_claim(recording);
    EXPECT_EQ(seen.state, LockState::held);
    EXPECT_EQ(std::to_string(seen.pid), winner);
    for (const Claimant& claimant : claimants) {
      ::kill(claimant.pid, SIGKILL);
      ::close(claimant.hold);
      ::close(claimant.answer);
      int status = 0;
      ::waitpid(claimant.pid, &status, 0);
    }
    EXPECT_NE(recording_claim(recording).state, LockState::held);
  }

  ClaimTry mine = claim_recording(recording);
  ASSERT_TRUE(mine.claim) << mine.failure;
  EXPECT_FALSE(mine.ours_already);
  ClaimTry again = claim_recording(recording);
  EXPECT_TRUE(again.ours_already);
  EXPECT_EQ(again.claim, mine.claim);
  EXPECT_EQ(recording_claim(recording).state, LockState::ours);
  const std::filesystem::path lock = lock_path_for(recording);
  EXPECT_TRUE(std::filesystem::exists(lock));
  mine.claim.reset();
  EXPECT_TRUE(std::filesystem::exists(lock));
  again.claim.reset();
  EXPECT_FALSE(std::filesystem::exists(lock));
  EXPECT_EQ(recording_claim(recording).state, LockState::none);
  // Nothing but the lock file was left in the folder while claiming.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path(), recording) << entry.path();
  }
}

}  // namespace
}  // namespace kelvo::journal
