// Network connections as the system makes them: name resolution, stream
// sockets, sends and receives.
#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "os/posix_system.h"

namespace korvane {

// Each resolver entry becomes one SocketAddress, in the resolver's order; a failed lookup leaves
// the list empty and puts the reason in refusal, while a successful one leaves refusal untouched.
std::vector<SocketAddress> PosixSystem::ResolveStreamAddress(const char* host, const char* service,
                                                             std::string& refusal) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo* found = nullptr;
  std::vector<SocketAddress> addresses;
  if (const int error = ::getaddrinfo(host, service, &hints, &found); error != 0) {
    // EAI_SYSTEM means the cause is in errno, so that text is used instead of gai_strerror's.
    refusal = error == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(error);
    return addresses;
  }
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    // An entry too long for sockaddr_storage is dropped, so the list can come back empty even
    // without a refusal.
    if (entry->ai_addrlen > sizeof(sockaddr_storage)) {
      continue;
    }
    SocketAddress address;
    address.Family = entry->ai_family;
    address.Type = entry->ai_socktype;
    address.Protocol = entry->ai_protocol;
    std::memcpy(&address.Address, entry->ai_addr, entry->ai_addrlen);
    // Length keeps the entry's true size, and Connect passes only that many bytes of Address.
    address.Length = entry->ai_addrlen;
    addresses.push_back(address);
  }
  ::freeaddrinfo(found);
  return addresses;
}

int PosixSystem::Socket(int family, int type, int protocol) {
  return ::socket(family, type, protocol);
}

int PosixSystem::Connect(int fd, const SocketAddress& address) {
  return ::connect(fd, reinterpret_cast<const sockaddr*>(&address.Address), address.Length);
}

int PosixSystem::SocketError(int fd) {
  int error = 0;
  socklen_t length = sizeof error;
  // A failed query returns its own errno, so a nonzero result is either the socket's pending error
  // or the query's failure.
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
    return errno;
  }
  return error;
}

int PosixSystem::SetSocketOption(int fd, int level, int name, int value) {
  return ::setsockopt(fd, level, name, &value, sizeof value) == 0 ? 0 : errno;
}

ssize_t PosixSystem::Send(int fd, const void* bytes, std::size_t count) {
  return ::send(fd, bytes, count, MSG_NOSIGNAL);
}

ssize_t PosixSystem::Receive(int fd, void* buffer, std::size_t count) {
  return ::recv(fd, buffer, count, 0);
}

}  // namespace korvane
