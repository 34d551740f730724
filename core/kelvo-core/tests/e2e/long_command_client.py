#!/usr/bin/python3
"""Python's websockets client, at its default keepalive (a ping every 20 s, the connection failed
when a pong takes longer than 20 s), on a connection whose command holds the core's command thread
(query.test_hold of the core built with test-only commands).

Usage: long_command_client.py <port> <token> ping <release file>
       long_command_client.py <port> <token> keepalive <seconds>
       long_command_client.py <port> <token> rawping <release file>

ping: a ping sent while the command holds is answered, and the command ends only once the pong is
in, when this script makes the release file. keepalive: a command that holds longer than the
keepalive's interval and time-out together answers on the same connection, which stays open, and
so does a second connection that sends nothing meanwhile. rawping: the same as ping, the ping sent
on a raw socket of another connection, one the command sends an event to before it holds.
"""
import asyncio
import base64
import json
import os
import socket
import struct
import sys

import websockets

# Only guards against a core that never answers.
GUARD = 120


async def held(bus, args):
    """Sends the hold and returns once the core says it holds."""
    await bus.send(json.dumps({"id": "hold", "cmd": "query.test_hold", "args": args}))
    event = json.loads(await asyncio.wait_for(bus.recv(), GUARD))
    assert event.get("type") == "test.holding", event


async def reply_to_hold(bus):
    reply = json.loads(await asyncio.wait_for(bus.recv(), GUARD))
    assert reply.get("id") == "hold" and reply.get("ok") is True, reply
    return reply["result"]


async def ping_while_held(uri, headers, release):
    async with websockets.connect(uri, extra_headers=headers) as bus:
        await held(bus, {"seconds": GUARD, "releaseFile": release})
        latency = await asyncio.wait_for(await bus.ping(), GUARD)
        # Only now may the command end.
        open(release, "w").close()
        result = await reply_to_hold(bus)
        assert result["released"] is True, result
    print("ok: pong after %.3f s while the command held" % latency)


async def outlast_keepalive(uri, headers, seconds):
    async with websockets.connect(uri, extra_headers=headers) as idle, \
            websockets.connect(uri, extra_headers=headers) as bus:
        assert seconds > bus.ping_interval + bus.ping_timeout, (seconds, bus.ping_interval, bus.ping_timeout)
        await held(bus, {"seconds": seconds, "tellOthers": True})
        result = await reply_to_hold(bus)
        assert result["released"] is False, result
        # The keepalive's own pings were answered while the command held, on both connections.
        for connection in (bus, idle):
            assert connection.open and connection.latency > 0, (connection.open, connection.latency)
    print("ok: a %g s command answered on a connection kept alive by %d s pings" % (seconds, bus.ping_interval))


class RawSocket:
    """A WebSocket spoken by hand, so that what arrives is seen frame by frame, pongs included."""

    def __init__(self, port, token):
        self.sock = socket.create_connection(("127.0.0.1", int(port)), timeout=GUARD)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(("GET /bus HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\nx-kelvo-token: %s\r\n\r\n"
                           % (key, token)).encode())
        self.pending = b""
        while b"\r\n\r\n" not in self.pending:
            self.pending += self.take()
        head, self.pending = self.pending.split(b"\r\n\r\n", 1)
        assert head.startswith(b"HTTP/1.1 101"), head

    def take(self):
        data = self.sock.recv(65536)
        assert data, "the core closed the connection"
        return data

    def exactly(self, count):
        while len(self.pending) < count:
            self.pending += self.take()
        data, self.pending = self.pending[:count], self.pending[count:]
        return data

    def send(self, opcode, payload):
        mask = os.urandom(4)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self.sock.sendall(bytes([0x80 | opcode, 0x80 | len(payload)]) + mask + masked)

    def frame(self):
        first, second = self.exactly(2)
        length = second & 0x7F
        if length == 126:
            length = struct.unpack(">H", self.exactly(2))[0]
        elif length == 127:
            length = struct.unpack(">Q", self.exactly(8))[0]
        return first & 0x0F, self.exactly(length)


async def raw_ping_while_held(uri, headers, port, token, release):
    raw = RawSocket(port, token)
    async with websockets.connect(uri, extra_headers=headers) as bus:
        await held(bus, {"seconds": GUARD, "releaseFile": release, "tellOthers": True})
        raw.send(0x9, b"raw")
        seen = []
        while True:
            opcode, payload = await asyncio.to_thread(raw.frame)
            if opcode == 0xA:
                break
            seen.append(json.loads(payload).get("type"))
        assert payload == b"raw", payload
        # The event the command sent this connection waits for its end; the pong did not.
        assert "test.held" not in seen, seen
        open(release, "w").close()
        result = await reply_to_hold(bus)
        assert result["released"] is True, result
        while "test.held" not in seen:
            opcode, payload = await asyncio.to_thread(raw.frame)
            if opcode == 0x1:
                seen.append(json.loads(payload).get("type"))
    print("ok: pong on another connection while the command held")


def main():
    if len(sys.argv) != 5 or sys.argv[3] not in ("ping", "keepalive", "rawping"):
        sys.exit(__doc__)
    port, token, mode, value = sys.argv[1:]
    uri = "ws://127.0.0.1:%s/bus" % port
    headers = {"x-kelvo-token": token}
    if mode == "ping":
        asyncio.run(ping_while_held(uri, headers, value))
    elif mode == "rawping":
        asyncio.run(raw_ping_while_held(uri, headers, port, token, value))
    else:
        asyncio.run(outlast_keepalive(uri, headers, float(value)))


if __name__ == "__main__":
    main()
