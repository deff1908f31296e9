// vm-modem-lines DEVICE: prints the modem-control lines of a serial port as
// its driver reports them (TIOCMGET), e.g. "DTR=1 RTS=0". The device is
// opened without waiting for carrier and without becoming the controlling
// terminal; its settings are left alone.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vm-modem-lines DEVICE\n");
    return 2;
  }
  const int fd = ::open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    std::fprintf(stderr, "%s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  int lines = 0;
  if (::ioctl(fd, TIOCMGET, &lines) != 0) {
    std::fprintf(stderr, "%s: TIOCMGET: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  std::printf("DTR=%d RTS=%d\n", (lines & TIOCM_DTR) != 0 ? 1 : 0, (lines & TIOCM_RTS) != 0 ? 1 : 0);
  ::close(fd);
  return 0;
}
