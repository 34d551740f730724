"""A small client of the core's command bus, shared by the examples.

    from kelvo import Core
    with Core() as core:
        box = core.call("body.box", width=20, depth=10, height=5)

Core() finds the running core through its discovery file, core.json in the data folder
($APPDATA/Kelvo, else $XDG_CONFIG_HOME/Kelvo, else ~/.config/Kelvo). call() sends one command and
returns its result; a refusal ends the script with the core's message and hint.
"""
import asyncio
import json
import os

import websockets


def discovery_file():
    base = next((os.environ[v] for v in ("APPDATA", "XDG_CONFIG_HOME") if os.environ.get(v)),
                os.path.expanduser("~/.config"))
    return os.path.join(base, "Kelvo", "core.json")


class Refused(SystemExit):
    """A refusal ends the script with the core's words, unless the script catches it."""

    def __init__(self, command, error):
        super().__init__("%s: %s %s" % (command, error["code"], error["message"])
                         + ("\n  hint: " + error["hint"] if error.get("hint") else ""))
        self.error = error


class Core:
    def __init__(self):
        try:
            with open(discovery_file(), encoding="utf-8") as file:
                self.found = json.load(file)
        except FileNotFoundError:
            raise SystemExit("No core is running here (%s is missing): start one with scripts/run-core."
                             % discovery_file()) from None
        self.loop = asyncio.new_event_loop()
        asyncio.set_event_loop(self.loop)
        self.bus = None
        self.sent = 0

    def __enter__(self):
        url = "ws://%s:%d/bus" % (self.found["host"], self.found["port"])
        self.bus = self.loop.run_until_complete(websockets.connect(
            url, extra_headers={"x-kelvo-token": self.found["token"]}, max_size=64 << 20))
        return self

    def __exit__(self, *failure):
        self.loop.run_until_complete(self.bus.close())
        self.loop.close()

    def call(self, command, **args):
        self.sent += 1
        ident = str(self.sent)
        return self.loop.run_until_complete(self._call(ident, command, args))

    async def _call(self, ident, command, args):
        await self.bus.send(json.dumps({"id": ident, "cmd": command, "args": args}))
        while True:
            reply = json.loads(await self.bus.recv())
            if reply.get("id") == ident:  # a frame without an id is another client's event
                break
        if not reply["ok"]:
            raise Refused(command, reply["error"])
        return reply["result"]
