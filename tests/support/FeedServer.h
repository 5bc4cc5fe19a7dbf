// Starts tests/support/feed_server.py (FEED_SERVER_SCRIPT, defined by the
// test's build) on 127.0.0.1 for the duration of a
// test binary (POSIX only): the server's base address, or "" when it could
// not be started. The server ends when this process closes its standard
// input, and after a bounded lifetime in any case.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace testsupport {

class FeedServer {
 public:
  FeedServer() {
    const std::string script = FEED_SERVER_SCRIPT;
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      execlp("python3", "python3", script.c_str(), "--lifetime", "300", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    FILE* f = fdopen(out[0], "r");
    char line[64] = {};
    int port = 0;
    if (f && std::fgets(line, sizeof line, f) && std::sscanf(line, "PORT %d", &port) == 1 && port > 0)
      base_ = "http://127.0.0.1:" + std::to_string(port);
    if (f) std::fclose(f);
  }
  ~FeedServer() {
    if (stdin_ >= 0) close(stdin_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Base() const { return base_; }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  std::string base_;
};

}  // namespace testsupport
