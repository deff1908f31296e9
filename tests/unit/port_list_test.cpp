// The port list read from a made-up tree laid out as sysfs, udev's
// /dev/serial links and /proc are on a running system: a USB-serial bridge
// (ttyUSB0, the usb-serial device below its interface), a CDC ACM board
// (ttyACM0, the interface itself), a UART behind the serial core's own
// device (ttyS0, newer kernels), an unused 8250 placeholder, a virtual
// console without a device, and a program holding one port open.
#include "serial/port_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "os/posix_system.h"
#include "tests/support/scoped_temp_dir.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds, inside a scoped temporary directory, the sysfs, /dev/serial and /proc entries the
// listing reads; Root() is the prefix handed to ListSerialPorts, and every absolute path given to
// the helpers below is placed under it.
class FakeSystemTree {
 public:
  FakeSystemTree() {
    const std::string usb = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2";
    // Values end in a newline as sysfs files do; the test expects them trimmed, idVendor and
    // idProduct joined as 0403:6001, and manufacturer and product joined with a space into FTDI
    // FT232R USB UART.
    Attributes(usb, {{"idVendor", "0403\n"},
                     {"idProduct", "6001\n"},
                     {"serial", "A50285BI\n"},
                     {"manufacturer", "FTDI\n"},
                     {"product", "FT232R USB UART\n"}});
    Directory(usb + "/1-2:1.0/ttyUSB0/tty/ttyUSB0");
    Directory("/sys/bus/usb-serial/drivers/ftdi_sio");
    // The driver link sits on the usb-serial device ttyUSB0 that the tty's device link names, not
    // on the interface 1-2:1.0, and the expected driver is ftdi_sio.
    Link(usb + "/1-2:1.0/ttyUSB0/driver", "../../../../../../bus/usb-serial/drivers/ftdi_sio");
    Link(usb + "/1-2:1.0/ttyUSB0/tty/ttyUSB0/device", "../../../ttyUSB0");
    Link("/sys/class/tty/ttyUSB0", "../../devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0");

    const std::string acm = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-3";
    // No serial or manufacturer file here, so the entry is expected with an empty SerialNumber and
    // with MCU-LINK alone as Product.
    Attributes(acm, {{"idVendor", "1fc9\n"}, {"idProduct", "0143\n"}, {"product", "MCU-LINK\n"}});
    Directory(acm + "/1-3:1.1/tty/ttyACM0");
    Directory("/sys/bus/usb/drivers/cdc_acm");
    Link(acm + "/1-3:1.1/driver", "../../../../../../bus/usb/drivers/cdc_acm");
    // For ACM the tty's device link names the interface itself, which carries the cdc_acm driver
    // link.
    Link(acm + "/1-3:1.1/tty/ttyACM0/device", "../../../1-3:1.1");
    Link("/sys/class/tty/ttyACM0", "../../devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.1/tty/ttyACM0");

    const std::string uart = "/sys/devices/pnp0/00:00";
    Directory(uart + "/00:00:0/00:00:0.0/tty/ttyS0");
    Directory("/sys/bus/pnp/drivers/serial");
    Directory("/sys/bus/serial-base/drivers/port");
    Link(uart + "/driver", "../../../bus/pnp/drivers/serial");
    // Two drivers lie on this chain: port on the serial core's device that the tty links to, and
    // serial on the pnp device above it; the test expects serial, so the listing must look past
    // the serial core's own device to its parent.
    Link(uart + "/00:00:0/00:00:0.0/driver", "../../../../../bus/serial-base/drivers/port");
    Link(uart + "/00:00:0/00:00:0.0/tty/ttyS0/device", "../../../00:00:0.0");
    Link("/sys/class/tty/ttyS0", "../../devices/pnp0/00:00/00:00:0/00:00:0.0/tty/ttyS0");

    // A placeholder with both a device and a driver link; the test still expects it left out of
    // the list.
    Directory("/sys/devices/platform/serial8250/tty/ttyS3");
    Directory("/sys/bus/platform/drivers/serial8250");
    Link("/sys/devices/platform/serial8250/driver", "../../../bus/platform/drivers/serial8250");
    Link("/sys/devices/platform/serial8250/tty/ttyS3/device", "../../../serial8250");
    Link("/sys/class/tty/ttyS3", "../../devices/platform/serial8250/tty/ttyS3");

    // A console with no device link, which the listing drops.
    Directory("/sys/devices/virtual/tty/tty1");
    Link("/sys/class/tty/tty1", "../../devices/virtual/tty/tty1");

    // Relative targets resolve to /dev/ttyUSB0, and both are expected as StableNames, by-id before
    // by-path.
    Link("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "../../ttyUSB0");
    Link("/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", "../../ttyUSB0");
    Link("/dev/serial/by-id/usb-NXP_MCU-LINK-if01", "../../ttyACM0");

    // comm carries a newline that the holder text drops; fd 3 points at /dev/ttyACM0 and yields
    // minicom (pid 4242), while fd 4, a pseudo-terminal, matches no listed port.
    Attributes("/proc/4242", {{"comm", "minicom\n"}});
    Directory("/proc/4242/fd");
    Link("/proc/4242/fd/3", "/dev/ttyACM0");
    Link("/proc/4242/fd/4", "/dev/pts/1");
    Directory("/proc/self");
  }

  std::string Root() const { return dir_.Path().string(); }

 private:
  // Drops the leading slash, because appending an absolute path to a std::filesystem::path
  // replaces it; /sys/class/tty becomes sys/class/tty under the temp dir.
  fs::path At(const std::string& path) const { return dir_.Path() / path.substr(1); }
  void Directory(const std::string& path) { fs::create_directories(At(path)); }
  void Link(const std::string& path, const std::string& target) {
    fs::create_directories(At(path).parent_path());
    // The target is stored as written, so relative targets resolve from the link's own folder
    // inside the tree.
    fs::create_symlink(target, At(path));
  }
  void Attributes(const std::string& folder,
                  std::vector<std::pair<std::string, std::string>> files) {
    Directory(folder);
    for (const auto& [name, content] : files) {
      // Write takes a path relative to the temp dir, hence the round trip through
      // lexically_relative.
      dir_.Write((At(folder) / name).lexically_relative(dir_.Path()).string(), content);
    }
  }

  testing::ScopedTempDir dir_;
};

TEST(PortListTest, ListsEveryPortWithADeviceAndWhatItIs) {
  PosixSystem system;
  const FakeSystemTree tree;
  const std::vector<SerialPortEntry> ports = ListSerialPorts(system, tree.Root());
  // Three of the five ttys: ttyS3 and tty1 are dropped, and the rest come in device-name order,
  // ACM0, then S0, then USB0.
  ASSERT_EQ(ports.size(), 3U);

  EXPECT_EQ(ports[0].Device, "/dev/ttyACM0");
  EXPECT_EQ(ports[0].Driver, "cdc_acm");
  EXPECT_EQ(ports[0].UsbId, "1fc9:0143");
  EXPECT_EQ(ports[0].SerialNumber, "");
  EXPECT_EQ(ports[0].Product, "MCU-LINK");
  EXPECT_THAT(ports[0].StableNames, ElementsAre("/dev/serial/by-id/usb-NXP_MCU-LINK-if01"));
  EXPECT_THAT(ports[0].Holders, ElementsAre("minicom (pid 4242)"));

  EXPECT_EQ(ports[1].Device, "/dev/ttyS0");
  EXPECT_EQ(ports[1].Driver, "serial");
  EXPECT_EQ(ports[1].UsbId, "");
  EXPECT_THAT(ports[1].StableNames, IsEmpty());
  EXPECT_THAT(ports[1].Holders, IsEmpty());

  EXPECT_EQ(ports[2].Device, "/dev/ttyUSB0");
  EXPECT_EQ(ports[2].Driver, "ftdi_sio");
  EXPECT_EQ(ports[2].UsbId, "0403:6001");
  EXPECT_EQ(ports[2].SerialNumber, "A50285BI");
  EXPECT_EQ(ports[2].Product, "FTDI FT232R USB UART");
  EXPECT_THAT(ports[2].StableNames,
              ElementsAre("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
                          "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"));
}

TEST(PortListTest, TextsForTheListAndForAPortThatIsNotThere) {
  PosixSystem system;
  const FakeSystemTree tree;
  const std::vector<SerialPortEntry> ports = ListSerialPorts(system, tree.Root());
  // A port with a holder gets an in use by clause, each stable name follows on its own indented
  // line, and a port without USB data shows only its driver.
  EXPECT_EQ(PortListText(ports),
            "/dev/ttyACM0: cdc_acm, USB 1fc9:0143, MCU-LINK, in use by minicom (pid 4242)\n"
            "  /dev/serial/by-id/usb-NXP_MCU-LINK-if01\n"
            "/dev/ttyS0: serial\n"
            "/dev/ttyUSB0: ftdi_sio, USB 0403:6001, serial number A50285BI, FTDI FT232R USB UART\n"
            "  /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0\n"
            "  /dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0\n");
  EXPECT_EQ(PortCandidatesText(ports),
            "Serial ports here: /dev/ttyACM0 (cdc_acm, USB 1fc9:0143, MCU-LINK), /dev/ttyS0 "
            "(serial), /dev/ttyUSB0 (ftdi_sio, USB 0403:6001, serial number A50285BI, FTDI "
            "FT232R USB UART); korvane --list-ports shows their stable names\n");
}

TEST(PortListTest, AnEmptyOrMissingTreeHasNoPorts) {
  PosixSystem system;
  const testing::ScopedTempDir empty;
  // The temp dir has no sys/class/tty at all, so a missing folder must give an empty list rather
  // than an error.
  const std::vector<SerialPortEntry> ports = ListSerialPorts(system, empty.Path().string());
  EXPECT_THAT(ports, IsEmpty());
  EXPECT_EQ(PortListText(ports),
            "No serial ports found (none in /sys/class/tty with a device behind it)\n");
  EXPECT_EQ(PortCandidatesText(ports),
            "No serial port found on this machine: is the adapter plugged in? (korvane "
            "--list-ports)\n");
}

TEST(PortListTest, ALinkLoopEndsTheWalkInsteadOfHangingIt) {
  PosixSystem system;
  const testing::ScopedTempDir dir;
  fs::create_directories(dir.Path() / "sys/class/tty/ttyLOOP");
  // device and loop point at each other, so resolving the device link fails with a symlink loop;
  // the entry must be skipped, not followed forever.
  fs::create_symlink("loop", dir.Path() / "sys/class/tty/ttyLOOP/device");
  fs::create_symlink("device", dir.Path() / "sys/class/tty/ttyLOOP/loop");
  EXPECT_THAT(ListSerialPorts(system, dir.Path().string()), IsEmpty());
}

}  // namespace
}  // namespace korvane
