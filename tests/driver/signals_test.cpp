// The headless driver program itself, sent real signals: SIGTERM, SIGINT and SIGHUP end
// it like Quit, with its "exit" line and status 0, while its input is still open.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace {

struct Ended {
  int wait_status = 0;
  std::string output;
};

Ended run_and_signal(int signal) {
  int to_child[2], from_child[2];
  EXPECT_EQ(pipe2(to_child, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(from_child, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
  const std::string program = TARVELO_BINARY_DIR "/src/driver/tarvelo-headless";
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t child = 0;
  EXPECT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(to_child[0]);
  close(from_child[1]);

  // Once the program has answered a line its loop runs; the signal comes while the input
  // stays open, so only the signal can end it.
  const std::string line = "{\"op\":\"settle\"}\n";
  EXPECT_EQ(write(to_child[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
  Ended ended;
  char buffer[4096];
  bool signalled = false;
  for (;;) {
    ssize_t got = read(from_child[0], buffer, sizeof buffer);
    if (got <= 0) break;
    ended.output.append(buffer, static_cast<std::size_t>(got));
    if (!signalled && ended.output.find("\"settled\"") != std::string::npos) {
      signalled = true;
      kill(child, signal);
    }
  }
  close(from_child[0]);
  waitpid(child, &ended.wait_status, 0);
  close(to_child[1]);
  return ended;
}

TEST(DriverProgram, TerminationSignalsEndItWithStatusZero) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    Ended ended = run_and_signal(signal);
    ASSERT_TRUE(WIFEXITED(ended.wait_status)) << "ended by signal " << WTERMSIG(ended.wait_status);
    EXPECT_EQ(WEXITSTATUS(ended.wait_status), 0);
    EXPECT_NE(ended.output.find("{\"op\":\"exit\",\"status\":0}"), std::string::npos) << ended.output;
  }
}

}  // namespace
