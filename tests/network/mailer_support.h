// Helpers for the tests in which FidoNet nodes on this machine exchange
// mail: binkd, the mailer, as a server on a free port of 127.0.0.1 and as a
// poll of another node, started and reaped by the test itself, with every
// file of each node in its own directory.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "crashmail/crashmail_support.h"

namespace network {

using namespace crashmail;

// The first executable `name` on PATH or in the directories where Debian
// puts daemons (binkd lives in /usr/sbin), or empty.
inline std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = std::string(path ? path : "/usr/bin:/bin") + ":/usr/local/sbin:/usr/sbin:/sbin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// A TCP port of 127.0.0.1 that was free a moment ago: a socket bound to port
// 0, read back and closed. 0 when no socket could be bound.
inline int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t size = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

// Whether a socket listens on 127.0.0.1:`port`. Read from /proc/net/tcp, so
// that no connection is made which the mailer would take for a session.
inline bool Listening(int port) {
  char local[32];
  std::snprintf(local, sizeof local, "0100007F:%04X", static_cast<unsigned>(port));
  std::ifstream table("/proc/net/tcp");
  std::string sl, address, remote, state, rest;
  std::getline(table, rest);  // the column titles
  while (table >> sl >> address >> remote >> state) {
    if (address == local && state == "0A") return true;  // 0A: LISTEN
    std::getline(table, rest);
  }
  return false;
}

// Starts `argv` in `dir` with exactly `env`, its standard output and error
// appended to `output`, in a process group of its own so that a stuck run
// can be ended with whatever it started.
inline pid_t Spawn(std::vector<std::string> argv, std::vector<std::string> env, const std::string& dir,
                   const std::string& output) {
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0 || chdir(dir.c_str()) != 0) _exit(120);
    dup2(fd, 1);
    dup2(fd, 2);
    close(fd);
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    std::vector<char*> a, e;
    for (std::string& s : argv) a.push_back(s.data());
    for (std::string& s : env) e.push_back(s.data());
    a.push_back(nullptr);
    e.push_back(nullptr);
    execve(a[0], a.data(), e.data());
    _exit(122);
  }
  if (pid > 0) setpgid(pid, pid);
  return pid;
}

// Waits at most `seconds` for `pid` to end and reaps it; when the time is up
// its process group is killed first. The exit code, or -1 when it was
// killed or did not exit.
inline int Reap(pid_t pid, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Runs `argv` in `dir` with `env` and waits for it: its exit code and
// everything it printed (into `outputFile`).
inline ToolRun RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const std::string& dir, const std::string& outputFile) {
  ToolRun run;
  run.exitCode = Reap(Spawn(argv, env, dir, outputFile), 120);
  run.out = ReadFile(outputFile);
  return run;
}

// Waits at most `seconds` until `done` holds.
template <typename Condition>
bool WaitFor(Condition done, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The mailer of one node: binkd with a configuration in `root` whose
// outbound and secure inbound are those of the node's crashmail, and
// password-protected links to its peer nodes. Its server, once started, runs
// until Stop() or the end of the object, which also reap it.
class Mailer {
 public:
  Mailer(std::string root, const Address& aka, const Tosser& tosser)
      : root_(std::move(root)), aka_(aka), inbound_(tosser.Inbound()), outbound_(tosser.Outbound()) {
    for (const char* sub : {"", "/insecure", "/partial"}) MakeDir(root_ + sub);
  }
  ~Mailer() { Stop(); }
  Mailer(const Mailer&) = delete;
  Mailer& operator=(const Mailer&) = delete;

  void Link(const Mailer* peer, const std::string& password) { peers_.push_back({peer, password}); }
  int Port() const { return port_; }
  std::string Log() const { return ReadFile(root_ + "/binkd.log"); }
  std::string Insecure() const { return root_ + "/insecure"; }

  // Starts the server on a free port and waits until it listens. A port
  // that was taken meanwhile is replaced by another one.
  bool Start(std::string* why) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      port_ = FreePort();
      WriteConfig();
      server_ = Spawn({Binary(), "-s", Config()}, Environment(), root_, root_ + "/server.out");
      if (WaitFor([&] { return Listening(port_) || waitpid(server_, nullptr, WNOHANG) != 0; }, 20) &&
          Listening(port_))
        return true;
      Reap(server_, 5);
      server_ = -1;
    }
    *why = "binkd does not listen:\n" + ReadFile(root_ + "/server.out") + Log();
    return false;
  }

  // One call of the first peer linked.
  bool Poll(std::string* why) { return Poll(*peers_.at(0).mailer, why); }

  // One call of `peer`: binkd polls it, sends what the outbound holds for it
  // and takes what it has, then ends. True when the log shows the session
  // done without error and the peer's server has finished its side too
  // (binkd's exit code is 0 even after a failed session).
  bool Poll(const Mailer& peer, std::string* why) {
    WriteConfig();  // with the peers' ports as they stand now
    const std::string done = "done (to " + Fido(peer.aka_) + ", OK";
    const std::string served = "done (from " + Fido(aka_) + ", OK";
    size_t before = CountOf(Log(), done), servedBefore = CountOf(peer.Log(), served);
    pid_t poll = Spawn({Binary(), "-p", "-P", peer.aka_.WithoutPoint(), Config()}, Environment(), root_,
                       root_ + "/poll.out");
    int exitCode = Reap(poll, 120);
    bool ok =
        exitCode == 0 && CountOf(Log(), done) == before + 1 &&
        WaitFor([&] { return CountOf(peer.Log(), served) == servedBefore + 1 && peer.SessionsReaped(); },
                20);
    if (!ok) *why = "binkd poll of " + Fido(peer.aka_) + " failed:\n" + Log() + "\n" + peer.Log();
    return ok;
  }

  // Stops the server by its PID and reaps it, once every session process
  // that it started has been reaped by it, so that none is left behind.
  void Stop() {
    if (server_ <= 0) return;
    WaitFor([&] { return SessionsReaped(); }, 10);
    kill(server_, SIGTERM);
    Reap(server_, 10);
    server_ = -1;
  }

 private:
  static std::string Binary() { return FindProgram("binkd"); }
  static std::string Fido(const Address& a) { return a.WithoutPoint() + "@fidonet"; }
  std::string Config() const { return root_ + "/binkd.cfg"; }
  std::vector<std::string> Environment() const {
    return {"HOME=" + root_, "PATH=/usr/bin:/bin", "TZ=UTC", "LC_ALL=C"};
  }
  // The server logs "incoming from" when it takes a call and "rc(pid)=" when
  // it has reaped the process that served it.
  bool SessionsReaped() const {
    std::string log = Log();
    return CountOf(log, "rc(") >= CountOf(log, "incoming from");
  }

  void WriteConfig() const {
    std::string nodes;
    for (const Peer& peer : peers_)
      nodes += "node " + Fido(peer.mailer->aka_) + " 127.0.0.1:" + std::to_string(peer.mailer->port_) +
               " " + peer.password + "\n";
    WriteFile(Config(), "domain fidonet " + outbound_ + " " + std::to_string(aka_.zone) +
                            "\n"
                            "address " +
                            Fido(aka_) +
                            "\n"
                            "sysname \"Node " +
                            aka_.WithoutPoint() +
                            "\"\n"
                            "sysop \"Sysop\"\n"
                            "location \"Testhausen\"\n"
                            "nodeinfo 115200,TCP,BINKP\n"
                            "listen 127.0.0.1:" +
                            std::to_string(port_) +
                            "\n"
                            "bindaddr 127.0.0.1\n"
                            "inbound " +
                            inbound_ +
                            "\n"
                            "inbound-nonsecure " +
                            Insecure() +
                            "\n"
                            "temp-inbound " +
                            root_ +
                            "/partial\n"
                            "log " +
                            root_ +
                            "/binkd.log\n"
                            "loglevel 4\n" +
                            nodes);
  }

  std::string root_;
  Address aka_;
  std::string inbound_, outbound_;
  struct Peer {
    const Mailer* mailer;
    std::string password;
  };
  std::vector<Peer> peers_;
  int port_ = 0;
  pid_t server_ = -1;
};

}  // namespace network
