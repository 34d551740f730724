#!/usr/bin/python3
"""Python's websockets client, at its default keepalive, against a core started with a small
KELVO_KERNEL_TIME_LIMIT: a face removal that Open CASCADE never finishes is refused in words once
the limit has passed, another client's query is answered, the document, its history and the
journal are as they were, and the next command is answered.

Usage: kernel_limit_client.py <port> <token> <journal folder> <limit in seconds>
"""
import asyncio
import glob
import json
import os
import sys
import time

import websockets

from test_patience import patience

# Open CASCADE asks its progress range between the removal's steps, some seconds apart.
MARGIN = 60


class Bus:
    def __init__(self, socket, name):
        self.socket = socket
        self.name = name
        self.count = 0

    async def send(self, cmd, args=None):
        self.count += 1
        request = "%s-%d" % (self.name, self.count)
        await self.socket.send(json.dumps({"id": request, "cmd": cmd, "args": args or {}}))
        return request

    async def reply(self, request):
        while True:
            message = json.loads(await asyncio.wait_for(self.socket.recv(), patience()))
            if message.get("id") == request:
                return message

    async def ok(self, cmd, args=None):
        reply = await self.reply(await self.send(cmd, args))
        assert reply.get("ok") is True, (cmd, reply)
        return reply["result"]


def journal_lines(folder):
    return sum(len(open(path).read().splitlines()) for path in glob.glob(os.path.join(folder, "*.jsonl")))


async def document_state(bus):
    return await bus.ok("query.tree"), await bus.ok("query.history")


async def main(port, token, journal, limit):
    uri = "ws://127.0.0.1:%s/bus" % port
    headers = {"x-kelvo-token": token}
    async with websockets.connect(uri, extra_headers=headers) as first, \
            websockets.connect(uri, extra_headers=headers) as second:
        modeller, other = Bus(first, "a"), Bus(second, "b")
        await modeller.ok("doc.new")
        await modeller.ok("body.subdiv_box", {"width": 56.8, "depth": 49.58, "height": 33.05})
        await modeller.ok("body.from_subdiv", {"body": "bd:1", "tolerance": 0.69})
        before = await document_state(modeller)
        lines = journal_lines(journal)
        assert lines > 0, journal

        started = time.monotonic()
        removal = await modeller.send("feature.delete_face", {"faces": ["fc:2.18", "fc:2.22", "fc:2.14"]})
        version = await other.send("query.version")
        other_reply = await other.reply(version)
        other_waited = time.monotonic() - started
        assert other_reply.get("ok") is True, other_reply
        refusal = await modeller.reply(removal)
        refused_after = time.monotonic() - started

        assert refusal.get("ok") is False, refusal
        error = refusal["error"]
        assert error["code"] == "KERNEL_OP_FAILED", error
        assert error["messageId"] == "bus.kernel_operation_ran_past_limit", error
        message = error["message"]
        assert message.startswith("feature.delete_face was stopped in the face removal: its kernel work had run "), message
        assert message.endswith(", past the %g s one command's may take" % limit), message
        assert error["messageArgs"]["limit"] == limit, error
        assert error["messageArgs"]["ran"] >= limit, error
        assert "KELVO_KERNEL_TIME_LIMIT" in error["hint"] and "Nothing was changed" in error["hint"], error
        assert limit <= refused_after <= limit + MARGIN, refused_after

        # Nothing of it stayed: the document, its undo history and the journal are as they were.
        assert await document_state(modeller) == before
        assert journal_lines(journal) == lines, (journal_lines(journal), lines)

        # The core is free: the next change is answered, and lands.
        asked = time.monotonic()
        made = await modeller.ok("body.box", {"width": 5, "depth": 5, "height": 5})
        next_answered = time.monotonic() - asked
        assert made["bodyId"] == "bd:3", made
    print("ok: refused %.1f s after it was sent under a %g s limit, the other client answered after %.1f s, "
          "the next command in %.3f s" % (refused_after, limit, other_waited, next_answered))


if __name__ == "__main__":
    assert len(sys.argv) == 5, __doc__
    asyncio.run(main(sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])))
