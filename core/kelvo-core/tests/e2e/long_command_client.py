#!/usr/bin/python3
"""Python's websockets client, at its default keepalive (a ping every 20 s, the connection failed
when a pong takes longer than 20 s), on a connection whose command holds the core's command thread
(query.test_hold of the core built with test-only commands).

Usage: long_command_client.py <port> <token> ping <release file>
       long_command_client.py <port> <token> keepalive <seconds>

ping: a ping sent while the command holds is answered, and the command ends only once the pong is
in, when this script makes the release file. keepalive: a command that holds longer than the
keepalive's interval and time-out together answers on the same connection, which stays open.
"""
import asyncio
import json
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
    async with websockets.connect(uri, extra_headers=headers) as bus:
        assert seconds > bus.ping_interval + bus.ping_timeout, (seconds, bus.ping_interval, bus.ping_timeout)
        await held(bus, {"seconds": seconds})
        result = await reply_to_hold(bus)
        assert result["released"] is False, result
        # The keepalive's own pings were answered while the command held.
        assert bus.open and bus.latency > 0, (bus.open, bus.latency)
    print("ok: a %g s command answered on a connection kept alive by %d s pings" % (seconds, bus.ping_interval))


def main():
    if len(sys.argv) != 5 or sys.argv[3] not in ("ping", "keepalive"):
        sys.exit(__doc__)
    port, token, mode, value = sys.argv[1:]
    uri = "ws://127.0.0.1:%s/bus" % port
    headers = {"x-kelvo-token": token}
    if mode == "ping":
        asyncio.run(ping_while_held(uri, headers, value))
    else:
        asyncio.run(outlast_keepalive(uri, headers, float(value)))


if __name__ == "__main__":
    main()
