"""A labgrid driver that programs NXP LPC and ADuC70xx parts with korvane.

It binds to the target's serial port (SerialPort, USBSerialPort,
RawSerialPort, or NetworkSerialPort, the port an exporter shares through
ser2net) and implements labgrid's bootstrap protocol: load(filename) runs
korvane on that port and raises with korvane's own message when it fails.

In an environment file:

    imports:
      - korvanedriver.py
    targets:
      main:
        resources:
          RemotePlace:
            name: lpc-board-1
        drivers:
          KorvaneDriver:
            options: ["-bin", "-Verify", "-control"]
            crystal: "12000"
            record_folder: "logs"
"""
import datetime
import logging
import os
import subprocess

import attr

from labgrid.driver.common import Driver
from labgrid.driver.exception import ExecutionError
from labgrid.factory import target_factory
from labgrid.protocol import BootstrapProtocol
from labgrid.step import step

# How long one korvane run may take before it is stopped: a mass erase and
# a full download of the largest parts at a slow rate stay well within it.
DEFAULT_TIMEOUT = 600


def port_argument(resource):
    """The port as korvane takes it: a device path, or the network address
    of a NetworkSerialPort (rfc2217:// or, for a raw port, tcp://)."""
    if type(resource).__name__ == "NetworkSerialPort":
        scheme = "tcp" if resource.protocol == "raw" else "rfc2217"
        host = resource.host
        if ":" in host and not host.startswith("["):
            host = f"[{host}]"
        return f"{scheme}://{host}:{resource.port}"
    return resource.port


@target_factory.reg_driver
@attr.s(eq=False)
class KorvaneDriver(Driver, BootstrapProtocol):
    """Programs the target through its serial port with korvane.

    Args:
        options (list): korvane options put before the file name, e.g.
            ["-bin", "-Verify", "-control"] or ["-ADARM"].
        crystal (str): the crystal frequency in kHz (korvane's last argument).
        speed (int): the baud rate; default the port resource's speed.
        image (str): the image key in the environment's "images" used when
            load() is given no file name.
        record_folder (str): when set, every run writes its record with
            -record=<folder>/korvane-<target>-<time>.txt (relative paths
            are resolved against the environment file).
        timeout (int): seconds one korvane run may take.
    """
    bindings = {
        "port": {"SerialPort", "USBSerialPort", "RawSerialPort", "NetworkSerialPort"},
    }

    options = attr.ib(default=attr.Factory(list), validator=attr.validators.instance_of(list))
    crystal = attr.ib(default="12000", converter=str)
    speed = attr.ib(default=None,
                    validator=attr.validators.optional(attr.validators.instance_of(int)))
    image = attr.ib(default=None,
                    validator=attr.validators.optional(attr.validators.instance_of(str)))
    record_folder = attr.ib(default=None,
                            validator=attr.validators.optional(attr.validators.instance_of(str)))
    timeout = attr.ib(default=DEFAULT_TIMEOUT, validator=attr.validators.instance_of(int))

    def __attrs_post_init__(self):
        super().__attrs_post_init__()
        self.logger = logging.getLogger(f"{self}:{self.target}")
        env = self.target.env
        self.tool = (env.config.get_tool("korvane") if env else None) or "korvane"
        if env and self.record_folder:
            self.record_folder = env.config.resolve_path(self.record_folder)

    def _record_option(self):
        if not self.record_folder:
            return []
        os.makedirs(self.record_folder, exist_ok=True)
        stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S-%f")
        name = f"korvane-{self.target.name}-{stamp}.txt"
        return [f"-record={os.path.join(self.record_folder, name)}"]

    def command(self, filename):
        """The korvane command line for loading `filename`."""
        speed = self.speed if self.speed is not None else self.port.speed
        return ([self.tool] + list(self.options) + self._record_option() +
                [filename, port_argument(self.port), str(speed), self.crystal])

    @Driver.check_active
    @step(args=["filename"])
    def load(self, filename=None):
        if filename is None and self.image is not None:
            filename = self.target.env.config.get_image_path(self.image)
        if filename is None:
            raise ValueError("KorvaneDriver.load: no file name and no image configured")
        command = self.command(filename)
        self.logger.debug("running %s", " ".join(command))
        try:
            run = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, timeout=self.timeout, check=False)
        except subprocess.TimeoutExpired as expired:
            raise ExecutionError(f"korvane took longer than {self.timeout} s") from expired
        output = run.stdout.decode("utf-8", errors="replace")
        for line in output.splitlines():
            self.logger.info("%s", line)
        if run.returncode != 0:
            lines = [line for line in output.splitlines() if line.strip()]
            message = "\n".join(lines[-5:])
            raise ExecutionError(f"korvane exited with status {run.returncode}: {message}",
                                 stdout=output.splitlines())
