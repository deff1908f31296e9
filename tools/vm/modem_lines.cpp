// vm-modem-lines DEVICE SECONDS: watches the modem-control lines of a serial
// port as its driver reports them (TIOCMGET) for SECONDS, and prints every
// state it sees, e.g. "DTR=1 RTS=0", once per change. Opened before
// korvane, it is the port's first opener (the kernel raises DTR and RTS
// then), so korvane's own open changes nothing and every change that
// follows is korvane's. The port's settings are left alone.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vm-modem-lines DEVICE SECONDS\n");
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
