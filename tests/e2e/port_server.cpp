/*
 * Runs ser2net as a child process that serves one serial device on two loopback ports, one RFC
 * 2217 and one raw TCP, and judges it ready by reading /proc rather than by connecting to it.
 * Start asks the system for two free ports, writes a YAML config into the object's temporary
 * directory, launches ser2net, then polls until sockets held by that child show as LISTEN on both
 * ports. If the child exits or five seconds pass, it tries again with fresh ports, up to five
 * times. Output stops the child and returns what it printed, and the destructor sends SIGTERM to a
 * child that is still running.
 */
#include "e2e/port_server.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace korvane::e2e {

namespace {

using namespace std::chrono_literals;

// A port no program listens on now: the system's pick for a socket bound
// to port 0. Another program may still take it before ser2net does; the
// listening check below tells.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  // Binding to port 0 makes the kernel assign a port, and getsockname reads back which one; if
  // either call fails the function returns 0.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

// The socket inodes of the descriptors process `pid` holds.
std::set<std::string> SocketInodes(pid_t pid) {
  std::set<std::string> inodes;
  std::error_code error;
  // With an error_code, an fd directory that cannot be read (the process has gone) ends the loop
  // at once, so the set is empty and ListensOn returns false.
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (target.starts_with("socket:[")) {
      // A link reads like "socket:[12345]": skipping the 8-character prefix and the closing
      // bracket leaves "12345", the form the inode column of /proc/net/tcp uses.
      inodes.insert(target.substr(8, target.size() - 9));
    }
  }
  return inodes;
}

// True when `port` listens on a socket of process `pid` (/proc/net/tcp:
// local address in hex, state 0A is LISTEN, the tenth field the inode).
bool ListensOn(pid_t pid, int port) {
  const std::set<std::string> inodes = SocketInodes(pid);
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    // The first line of each table is its column header.
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      // Fields split on whitespace, so "tx_queue:rx_queue" and "tr:tm->when" are one token each,
      // and the inode is the tenth token.
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
          timeout >> inode;
      // The port follows the last colon in hex, e.g. "0100007F:2EE0" is port 0x2EE0 = 12000; rfind
      // also finds it in the longer tcp6 addresses.
      const std::size_t colon = local.rfind(':');
      // Requiring the inode to be one of this child's sockets means another program listening on
      // the same port does not count.
      if (state == "0A" && colon != std::string::npos &&
          std::stoi(local.substr(colon + 1), nullptr, 16) == port && inodes.contains(inode)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> FindSer2net() {
  for (const char* path : {"/usr/sbin/ser2net", "/usr/bin/ser2net"}) {
    if (::access(path, X_OK) == 0) {
      return path;
    }
  }
  return std::nullopt;
}

std::unique_ptr<PortServer> PortServer::Start(const std::string& ser2net,
                                              const std::string& device) {
  constexpr int kAttempts = 5;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // Each attempt builds a new PortServer, so one that is dropped takes its own ser2net with it
    // through the destructor's SIGTERM.
    std::unique_ptr<PortServer> server(new PortServer());
    server->rfc2217_port_ = FreePort();
    server->tcp_port_ = FreePort();
    const std::string config = server->dir_.File("ser2net.yaml");
    std::ofstream(config) << "connection: &rfc2217\n"
                          << "  accepter: telnet(rfc2217),tcp,127.0.0.1," << server->rfc2217_port_
                          << "\n  connector: serialdev," << device << ",115200n81,local\n"
                          << "connection: &raw\n"
                          << "  accepter: tcp,127.0.0.1," << server->tcp_port_
                          << "\n  connector: serialdev," << device << ",115200n81,local\n";
    // -n: in the foreground; -u: no UUCP lock files (the simulator's
    // device is the test's own).
    server->child_ = std::make_unique<testing::ChildProcess>(
        std::vector<std::string>{ser2net, "-n", "-u", "-c", config});
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // The loop also stops as soon as the child exits, for example when ser2net cannot bind a port
    // that was taken, and the next attempt then starts with new ports.
    while (std::chrono::steady_clock::now() < deadline && server->child_->Running()) {
      if (ListensOn(server->child_->Pid(), server->rfc2217_port_) &&
          ListensOn(server->child_->Pid(), server->tcp_port_)) {
        return server;
      }
      std::this_thread::sleep_for(20ms);
    }
  }
  // Reached only when no attempt of the five got both ports listening.
  return nullptr;
}

PortServer::~PortServer() {
  if (child_ && child_->Running()) {
    child_->Signal(SIGTERM);
  }
}

std::string PortServer::Rfc2217Url() const {
  return "rfc2217://127.0.0.1:" + std::to_string(rfc2217_port_);
}

std::string PortServer::TcpUrl() const { return "tcp://127.0.0.1:" + std::to_string(tcp_port_); }

std::string PortServer::Output() {
  if (!child_) return {};
  // The child is stopped first so that its output is complete, then reaped with a 5 s bound.
  if (child_->Running()) child_->Signal(SIGTERM);
  const testing::ChildResult result = child_->Collect(5s);
  return result.Stdout + result.Stderr;
}

}  // namespace korvane::e2e
