/*
 * Forks a child with its output and errors on two pipes, reads both to their ends in the parent,
 * then collects the exit status.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace test {

namespace {

// Reads the pipe to its end.
std::string Drain(int fd) {
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, size_t(n));
  close(fd);
  return bytes;
}

}  // namespace

Outcome RunProgram(const std::vector<std::string>& command, const std::filesystem::path& folder,
                   const char* outputInto) {
  int out[2], err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  pid_t pid = fork();
  if (pid == 0) {
    // _exit skips the exit handlers and stdio buffers copied from the test process.
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
    if (freopen("/dev/null", "r", stdin) == nullptr) _exit(126);
    const int target = outputInto != nullptr ? open(outputInto, O_WRONLY) : out[1];
    dup2(target, STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // While the parent holds a write end, read never reports the end of the pipe and Drain would
  // hang.
  close(out[1]);
  close(err[1]);
  Outcome outcome;
  // Read before waitpid, since a child blocked on a full pipe would never exit.
  outcome.output = Drain(out[0]);
  outcome.errors = Drain(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by signal 9 gives 137.
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

}  // namespace test
