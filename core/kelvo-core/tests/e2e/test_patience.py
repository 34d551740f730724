"""How long a wait for what a test expects (a reply, an event, a core's discovery file) may still
last: until the test's own timeout, which CTest hands each test as KELVO_TEST_TIMEOUT (seconds),
less a little for the test to say what it waited for and end its core; a day when run by hand. A
loaded machine, however slow, so fails no good test. The C++ tests' patience() says the same."""
import os
import time

_BEGAN = time.monotonic()


def _deadline():
    try:
        seconds = float(os.environ.get("KELVO_TEST_TIMEOUT", ""))
    except ValueError:
        seconds = 0.0
    if not seconds > 0:
        return _BEGAN + 24 * 3600
    return _BEGAN + seconds - min(seconds / 10, 30)


_DEADLINE = _deadline()


def patience():
    return max(0.0, _DEADLINE - time.monotonic())
