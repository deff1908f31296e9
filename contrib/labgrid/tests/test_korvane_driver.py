"""The korvane labgrid driver on a farm's network port (see run_farm_test.py):
load() programs the simulated part, and a failing load raises with
korvane's message."""
import os
import random
import time

import pytest

from labgrid.driver.exception import ExecutionError


def wait_for_line(path, prefix, limit=20.0):
    """Waits (bounded) until the simulator's transcript holds a line
    starting with `prefix`."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if os.path.exists(path):
            with open(path, encoding="utf-8") as lines:
                if any(line.startswith(prefix) for line in lines):
                    return True
        time.sleep(0.05)
    return False


@pytest.fixture(name="korvane")
def fixture_korvane(target):
    driver = target.get_driver("KorvaneDriver")
    target.activate(driver)
    return driver


def test_failing_load_raises_with_korvanes_message(korvane):
    empty = os.path.join(os.environ["KORVANE_TEST_FOLDER"], "empty.bin")
    open(empty, "wb").close()
    with pytest.raises(ExecutionError) as raised:
        korvane.load(empty)
    assert "korvane exited with status 1" in str(raised.value.msg)
    assert "No data to download: the input files hold no data byte." in str(raised.value.msg)


def test_load_programs_the_part(korvane):
    seed = int(os.environ.get("KORVANE_TEST_SEED", "0")) or random.randrange(1, 1 << 30)
    print(f"image seed {seed} (KORVANE_TEST_SEED={seed} replays it)")
    image = random.Random(seed).randbytes(6000)
    path = os.path.join(os.environ["KORVANE_TEST_FOLDER"], "image.bin")
    with open(path, "wb") as out:
        out.write(image)
    korvane.load(path)
    transcript = os.environ["KORVANE_SIM_TRANSCRIPT"]
    assert wait_for_line(transcript, "session 1 end valid=1")
    with open(os.environ["KORVANE_SIM_FLASH"], "rb") as flash:
        written = flash.read(len(image))
    # The boot ROM's checksum word (0x1C) is korvane's to fill in.
    assert written[32:] == image[32:]
