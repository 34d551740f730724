#!/usr/bin/python3
"""A bus client written with another WebSocket library than the core's: starts kelvo-core with
folders of its own, finds it through core.json, connects with the session token, lists the
commands, and stops it with SIGTERM.

Usage: bus_client.py <command that starts kelvo-core> [its arguments...]
For example the built program, or the README's run command scripts/run-core.
"""
import asyncio
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

import websockets

from test_patience import patience


def wait_for(predicate, what):
    deadline = time.monotonic() + patience()
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.02)
    raise AssertionError("timed out waiting for " + what)


async def list_commands(port, token):
    uri = "ws://127.0.0.1:%d/bus" % port
    async with websockets.connect(uri, extra_headers={"x-kelvo-token": token}) as bus:
        # Filtered, so that the listing's first page holds it however many commands there are.
        await bus.send(json.dumps({"id": "py-1", "cmd": "query.commands", "args": {"filter": "query.commands"}}))
        reply = json.loads(await asyncio.wait_for(bus.recv(), patience()))
    try:
        async with websockets.connect(uri, extra_headers={"x-kelvo-token": "0" * 64}):
            raise AssertionError("a wrong token was let in")
    except websockets.exceptions.InvalidStatusCode as refused:
        assert refused.status_code == 401, refused.status_code
    return reply


def main():
    command = sys.argv[1:]
    assert command, __doc__
    with tempfile.TemporaryDirectory(prefix="kelvo-py-") as folder:
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": folder,
            "APPDATA": os.path.join(folder, "appdata"),
            "KELVO_LOG_DIR": os.path.join(folder, "logs"),
            "KELVO_JOURNAL_DIR": os.path.join(folder, "journal"),
        }
        for passed in ("KELVO_BUILD_DIR", "KELVO_CORE_BINARY"):
            if passed in os.environ:
                env[passed] = os.environ[passed]
        discovery = os.path.join(folder, "appdata", "Kelvo", "core.json")
        core = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            # The run command may first set up and build.
            wait_for(lambda: os.path.exists(discovery) or core.poll() is not None, "core.json")
            assert core.poll() is None, core.communicate()
            with open(discovery, encoding="utf-8") as file:
                info = json.load(file)
            assert info["pid"] == core.pid, (info["pid"], core.pid)
            reply = asyncio.run(list_commands(info["port"], info["token"]))
            assert reply["id"] == "py-1" and reply["ok"] is True, reply
            names = [row["name"] for row in reply["result"]["commands"]]
            assert "query.commands" in names, names
            core.send_signal(signal.SIGTERM)
            out, err = core.communicate(timeout=patience())
        finally:
            if core.poll() is None:
                core.kill()
                core.wait()
        assert core.returncode == 0, (core.returncode, err)
        assert b" listening on ws://127.0.0.1:%d/bus\n" % info["port"] in out, out
        assert err.endswith(b"kelvo-core: shutting down\n"), err
        assert not os.path.exists(discovery)
    print("ok: %d command(s) listed over the bus" % len(names))


if __name__ == "__main__":
    main()
