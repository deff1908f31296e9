// Real sysfs GPIO value files for tests: a child process gets a private
// mount namespace with an empty tmpfs over /sys/class, and each requested
// line's value file is a FIFO whose read end the test holds. Whatever the
// code under test writes to a line is recorded as an event line
// "gpio<N> <level>" on the child's standard output. The action can put
// events of its own between them (GpioEvents::Note), so the events give the
// exact order of levels and, say, pauses.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"

namespace korvane::testing {

inline constexpr int kPrivateGpioRefused = 77;

struct PrivateGpioRun {
  bool Refused = false;  // the namespace or the mount was refused
  std::string RefusedWhy;
  int ActionStatus = -1;            // exit status of the action
  std::vector<std::string> Events;  // "gpio17 0", "sleep 500000", ...
  std::string OtherOutput;          // standard output that is not an event
  std::string Stderr;
};

// The event log, as the action sees it.
class GpioEvents {
 public:
  struct Fifo {
    int gpio;
    int read_fd;
    std::string partial;
  };

  explicit GpioEvents(std::vector<Fifo> fifos) : fifos_(std::move(fifos)) {}

  // Turns what was written to the value files so far into events.
  void Flush() {
    std::fflush(stdout);
    for (Fifo& fifo : fifos_) {
      char buffer[256];
      ssize_t got;
      while ((got = ::read(fifo.read_fd, buffer, sizeof buffer)) > 0) {
        fifo.partial.append(buffer, static_cast<std::size_t>(got));
      }
      std::size_t end;
      while ((end = fifo.partial.find('\n')) != std::string::npos) {
        Emit("gpio" + std::to_string(fifo.gpio) + " " + fifo.partial.substr(0, end));
        fifo.partial.erase(0, end + 1);
      }
    }
  }

  // One more event after the levels written so far.
  void Note(const std::string& event) {
    Flush();
    Emit(event);
  }

  // Events travel on standard output with the code under test's own
  // output; a record separator in front tells them apart.
  static constexpr char kMarker = '\x1e';

  static void Emit(const std::string& line) {
    const std::string text = kMarker + line + "\n";
    ssize_t ignored = ::write(STDOUT_FILENO, text.data(), text.size());
    (void)ignored;
  }

 private:
  std::vector<Fifo> fifos_;
};

namespace private_gpio_detail {

[[noreturn]] inline void Refuse(const char* what) {
  std::fprintf(stderr, "%s: %s", what, std::strerror(errno));
  std::fflush(stderr);
  ::_exit(kPrivateGpioRefused);
}

}  // namespace private_gpio_detail

// Runs `action` with value FIFOs for `gpios` (other lines have no value
// file). The action's return value, or the status it ends the process with
// (it may also replace itself with a program), becomes ActionStatus.
inline PrivateGpioRun RunWithPrivateGpio(const std::vector<int>& gpios,
                                         const std::function<int(GpioEvents&)>& action) {
  const ChildResult child = RunInChild([&] {
    using private_gpio_detail::Refuse;
    if (::unshare(CLONE_NEWNS) != 0) {
      Refuse("unshare(CLONE_NEWNS)");
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      Refuse("making / private");
    }
    if (::mount("tmpfs", "/sys/class", "tmpfs", 0, "size=1m,mode=755") != 0) {
      Refuse("mounting tmpfs over /sys/class");
    }
    ::mkdir("/sys/class/gpio", 0755);
    std::vector<GpioEvents::Fifo> fifos;
    for (const int gpio : gpios) {
      const std::string directory = "/sys/class/gpio/gpio" + std::to_string(gpio);
      const std::string value = directory + "/value";
      ::mkdir(directory.c_str(), 0755);
      if (::mkfifo(value.c_str(), 0644) != 0) {
        Refuse("mkfifo");
      }
      fifos.push_back({gpio, ::open(value.c_str(), O_RDONLY | O_NONBLOCK), {}});
    }
    GpioEvents events(std::move(fifos));

    const pid_t runner = ::fork();
    if (runner == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      const int status = action(events);
      std::fflush(stdout);
      std::fflush(stderr);
      ::_exit(status);
    }
    int status = 0;
    ::waitpid(runner, &status, 0);
    events.Note("exit " +
                std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)));
    return 0;
  });

  PrivateGpioRun run;
  run.Stderr = child.Stderr;
  if (child.Exited && child.ExitStatus == kPrivateGpioRefused) {
    run.Refused = true;
    run.RefusedWhy = child.Stderr;
    return run;
  }
  std::istringstream lines(child.Stdout);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(std::string(1, GpioEvents::kMarker) + "exit ", 0) == 0) {
      run.ActionStatus = std::stoi(line.substr(6));
    } else if (!line.empty() && line.front() == GpioEvents::kMarker) {
      run.Events.push_back(line.substr(1));
    } else {
      run.OtherOutput += line + "\n";
    }
  }
  return run;
}

}  // namespace korvane::testing

// Skips the current test with the reason when the private namespace was
// refused (no CAP_SYS_ADMIN, seccomp, a container without mount rights).
#define KORVANE_SKIP_IF_GPIO_REFUSED(run)                                                \
  if ((run).Refused) {                                                                   \
    GTEST_SKIP() << "GPIO value files need a private mount namespace with a tmpfs over " \
                    "/sys/class, which was refused here: "                               \
                 << (run).RefusedWhy;                                                    \
  }
