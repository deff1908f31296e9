// vm-modem-lines DEVICE SECONDS: watches the modem-control lines of a serial
// port as its driver reports them (TIOCMGET) for SECONDS, and prints every
// state it sees, e.g. "DTR=1 RTS=0", once per change. Opened before
// korvane, it is the port's first opener (the kernel raises DTR and RTS
// then), so korvane's own open changes nothing and every change that
// follows is korvane's. The port's settings are left alone.
//
// vm-modem-lines --open-as-nobody DEVICE: drops to user and group 65534 and
// opens DEVICE once, printing "open ok" or the reason it failed. root is not
// held back by a port's exclusive mode (TIOCEXCL), an ordinary user is: this
// shows whether the port is in exclusive mode, apart from any lock file.
#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int OpenAsNobody(const char* device) {
  constexpr uid_t kNobody = 65534;
  if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
    std::fprintf(stderr, "cannot become user %u: %s\n", static_cast<unsigned>(kNobody),
                 std::strerror(errno));
    return 2;
  }
  const int fd = ::open(device, O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    std::printf("open failed: %s\n", std::strerror(errno));
    return 1;
  }
  std::printf("open ok\n");
  ::close(fd);
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 3 && std::strcmp(argv[1], "--open-as-nobody") == 0) {
    return OpenAsNobody(argv[2]);
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: vm-modem-lines DEVICE SECONDS | --open-as-nobody DEVICE\n");
    return 2;
  }
  const int fd = ::open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    std::fprintf(stderr, "%s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  const long polls = std::atol(argv[2]) * 200;  // every 5 ms
  int last = -1;
  for (long i = 0; i < polls; ++i) {
    int lines = 0;
    if (::ioctl(fd, TIOCMGET, &lines) != 0) {
      std::fprintf(stderr, "%s: TIOCMGET: %s\n", argv[1], std::strerror(errno));
      return 1;
    }
    const int state = lines & (TIOCM_DTR | TIOCM_RTS);
    if (state != last) {
      std::printf("DTR=%d RTS=%d\n", (state & TIOCM_DTR) != 0 ? 1 : 0,
                  (state & TIOCM_RTS) != 0 ? 1 : 0);
      std::fflush(stdout);
      last = state;
    }
    const timespec pause{0, 5000000};
    ::nanosleep(&pause, nullptr);
  }
  ::close(fd);
  return 0;
}
