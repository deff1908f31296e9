// Real sysfs GPIO value files for tests: a child process gets a private
// mount namespace with an empty tmpfs over /sys/class, and each requested
// line's value file is a FIFO whose read end the test holds. Whatever the
// code under test writes to a line is recorded as an event line
// "gpio<N> <level>" on the child's standard output; with the recording
// seam installed, every pause is recorded as "sleep <us>" right where it
// happens, so the events give the exact order of levels and pauses.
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
#include <vector>

#include "serial/system_interface.h"
#include "tests/unit/child_process.h"
#include "tests/unit/fake_system.h"

namespace korvane::testing {

inline constexpr int kPrivateGpioRefused = 77;

struct PrivateGpioRun {
  bool Refused = false;     // the namespace or the mount was refused
  std::string RefusedWhy;
  int ActionStatus = -1;    // exit status of the action
  std::vector<std::string> Events;  // "gpio17 0", "sleep 500000", ...
  std::string OtherOutput;  // standard output that is not an event
  std::string Stderr;
};

namespace private_gpio_detail {

inline void Emit(const std::string& line) {
  const std::string text = line + "\n";
  ssize_t ignored = ::write(STDOUT_FILENO, text.data(), text.size());
  (void)ignored;
}

struct Fifo {
  int gpio;
  int read_fd;
  std::string partial;
};

inline void Drain(std::vector<Fifo>& fifos) {
  std::fflush(stdout);
  for (Fifo& fifo : fifos) {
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

[[noreturn]] inline void Refuse(const char* what) {
  std::fprintf(stderr, "%s: %s", what, std::strerror(errno));
  std::fflush(stderr);
  ::_exit(kPrivateGpioRefused);
}

}  // namespace private_gpio_detail

// Runs `action` with value FIFOs for `gpios` (other lines have no value
// file). The action's return value, or the status it ends the process with,
// becomes ActionStatus.
inline PrivateGpioRun RunWithPrivateGpio(const std::vector<int>& gpios,
                                         const std::function<int()>& action) {
  const ChildResult child = RunInChild([&] {
    using namespace private_gpio_detail;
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
    std::vector<Fifo> fifos;
    for (const int gpio : gpios) {
      const std::string directory = "/sys/class/gpio/gpio" + std::to_string(gpio);
      const std::string value = directory + "/value";
      ::mkdir(directory.c_str(), 0755);
      if (::mkfifo(value.c_str(), 0644) != 0) {
        Refuse("mkfifo");
      }
      fifos.push_back({gpio, ::open(value.c_str(), O_RDONLY | O_NONBLOCK), {}});
    }

    const pid_t runner = ::fork();
    if (runner == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      RecordingSystem system;
      system.on_sleep = [&fifos](std::uint32_t us) {
        Drain(fifos);
        Emit("sleep " + std::to_string(us));
      };
      ScopedSystemOverride use(system);
      const int status = action();
      std::fflush(stdout);
      std::fflush(stderr);
      ::_exit(status);
    }
    int status = 0;
    ::waitpid(runner, &status, 0);
    Drain(fifos);
    Emit("exit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)));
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
    if (line.rfind("exit ", 0) == 0) {
      run.ActionStatus = std::stoi(line.substr(5));
    } else if (line.rfind("gpio", 0) == 0 || line.rfind("sleep ", 0) == 0) {
      run.Events.push_back(line);
    } else {
      run.OtherOutput += line + "\n";
    }
  }
  return run;
}

}  // namespace korvane::testing

// Skips the current test with the reason when the private namespace was
// refused (no CAP_SYS_ADMIN, seccomp, a container without mount rights).
#define KORVANE_SKIP_IF_GPIO_REFUSED(run)                                                  \
  if ((run).Refused) {                                                                     \
    GTEST_SKIP() << "GPIO value files need a private mount namespace with a tmpfs over " \
                    "/sys/class, which was refused here: "                                 \
                 << (run).RefusedWhy;                                                      \
  }
