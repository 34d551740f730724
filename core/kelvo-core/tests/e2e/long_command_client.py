#!/usr/bin/python3
"""Python's websockets client, at its default keepalive (a ping every 20 s, the connection failed
when a pong takes longer than 20 s), on a connection whose command holds the core's command thread
(query.test_hold of the core built with test-only commands).

Usage: long_command_client.py <port> <token> ping <release file>
       long_command_client.py <port> <token> keepalive <seconds>
       long_command_client.py <port> <token> rawping <release file>
       long_command_client.py <port> <token> rawclose <release file>
       long_command_client.py <port> <token> beside <edge length>
       long_command_client.py <port> <token> leave <workers>:<edge length>
       long_command_client.py <port> <token> copies <copies at once>:<folder>
       long_command_client.py <port> <token> reads <folder>
       long_command_client.py <port> <token> holds <folder>
       long_command_client.py <port> <token> finish <edge length>
       long_command_client.py <port> <token> open <folder>
       long_command_client.py <port> <token> recover <journal folder>:<folder>
       long_command_client.py <port> <token> view <copies at once>:<folder>
       long_command_client.py <port> <token> changes <release file>

ping: a ping sent while the command holds is answered, and the command ends only once the pong is
in, when this script makes the release file. keepalive: a command that holds longer than the
keepalive's interval and time-out together answers on the same connection, which stays open, and
so does a second connection that sends nothing meanwhile. rawping: the same as ping, the ping sent
on a raw socket of another connection, one the command sends an event to before it holds.
rawclose: the same, a close sent in place of the ping: its answering close comes while the command
holds, before the event held for that connection.
beside: a texture evened out to the edge length works beside the command thread while an idle
connection and a third one stay open; the third's query is answered meanwhile and its change of
the same document refused DOCUMENT_BUSY; the texture's client gets its reply, then those of its
own read of the body and its next change, sent after the texture without waiting: the read sees
the texture, and the change goes in after it. leave: as many
clients as there are processor workers each start a texture that would take minutes and leave;
another client's texture then has its answer. copies: as many clients as copies of the core work
at once each start a design variant or a shape search whose rebuild would take minutes, and
another client's query is answered meanwhile, their own later queries waiting their turn; they
leave, and another client's design variants then have their answer. reads: a comparison with a
saved version whose rebuild would take minutes runs in a copy of the core: another client's query
and its change of its own document are answered meanwhile, the comparing client's later query
waiting its turn. holds: a
texture and a STEP file's read, each left by its client while it works and once it is done but
before the command thread has finished it: another client's change of that document and its close
then go through. finish: a sphere's mesh evened out to about a million triangles while another
client queries back to back: no query waits long, the finish of the change included.
open: a drilled plate's recipe opened, rebuilt at another hole size by param.set, and rebuilt
without a hole by feature.suppress, each replayed beside the command thread up to a cube that
waits for the release file: meanwhile another client's query is answered, its change of the
document the open was sent from done (an open builds a document of its own) and of the document a
rebuild works on refused DOCUMENT_BUSY naming the command, and its change of another document done; once released, each answers with the plate it should.
An open whose client leaves while it replays leaves the document free and the session rebuilding;
what a client sends after its own rebuild without waiting is answered after it, in order.
recover: a long recording of a crashed session recovered, replayed beside the command thread up
to a cube that waits for the release file: the same as an open, and what it brings back is what the
recorded work made live; a recovery whose client leaves leaves the document free.
view: a drawing view's geometry of an exact body, drawn in a copy of the core as every such view is,
asked while the copies there are all taken by comparisons that wait for the release file: another
client is answered meanwhile, and once released the view answers as the same view of another
document did while no copy was taken.
changes: on a drilled plate whose recipe is long, each long change of a table (a modelled thread, a
face removal, blends, a pattern, a shell, a boolean, the extrude, hole, revolve, loft and sweep that
build a tool, a mirror, a split, a press-pull, a reorder, a rollback, moves through the history
that rebuild) works beside the command thread, where the core started with
KELVO_TEST_BESIDE_RELEASE set to the release file keeps it until the file exists: meanwhile another
client's query.version is answered, its read of the document sees the state before, and its change
of that document is refused DOCUMENT_BUSY naming the change; the changing client's read sent after
the change without waiting is answered after it, with the state after. A client that leaves while
its change works leaves the document free and unchanged. The document its recipe rebuilds at once,
opened from its saved file, is the same.
"""
import asyncio
import base64
import json
import math
import os
import socket
import struct
import sys

import websockets

from test_patience import patience

# How long a test-only hold lasts unless its release file comes first.
HOLD = 120
# Evened out to edges this long, a knurled part takes minutes to rebuild.
SLOW_EDGE = "0.05"


async def held(bus, args):
    """Sends the hold and returns once the core says it holds."""
    await bus.send(json.dumps({"id": "hold", "cmd": "query.test_hold", "args": args}))
    event = json.loads(await asyncio.wait_for(bus.recv(), patience()))
    assert event.get("type") == "test.holding", event


async def reply_to_hold(bus):
    reply = json.loads(await asyncio.wait_for(bus.recv(), patience()))
    assert reply.get("id") == "hold" and reply.get("ok") is True, reply
    return reply["result"]


async def ping_while_held(uri, headers, release):
    async with websockets.connect(uri, extra_headers=headers) as bus:
        await held(bus, {"seconds": HOLD, "releaseFile": release})
        latency = await asyncio.wait_for(await bus.ping(), patience())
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
        self.sock = socket.create_connection(("127.0.0.1", int(port)), timeout=patience())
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


async def raw_control_while_held(uri, headers, port, token, release, opcode, payload):
    """Sends the control frame on another connection while the command holds and returns the
    answering one, which must come before the event the command sent that connection."""
    raw = RawSocket(port, token)
    async with websockets.connect(uri, extra_headers=headers) as bus:
        await held(bus, {"seconds": HOLD, "releaseFile": release, "tellOthers": True})
        raw.send(opcode, payload)
        answer = {0x9: 0xA, 0x8: 0x8}[opcode]
        seen = []
        while True:
            got, body = await asyncio.to_thread(raw.frame)
            if got == answer:
                break
            seen.append(json.loads(body).get("type"))
        # The event the command sent this connection waits for its end; the answer did not.
        assert "test.held" not in seen, seen
        open(release, "w").close()
        result = await reply_to_hold(bus)
        assert result["released"] is True, result
        if opcode == 0x9:
            assert body == payload, body
            while "test.held" not in seen:
                got, body = await asyncio.to_thread(raw.frame)
                if got == 0x1:
                    seen.append(json.loads(body).get("type"))
        else:
            assert body[:2] == payload[:2], body
    print("ok: %s on another connection while the command held" % ("pong" if opcode == 0x9 else "close answered"))


class Bus:
    """A connection that sends requests and picks out their replies, keeping what came between."""

    def __init__(self, socket):
        self.socket = socket
        self.count = 0
        self.kept = {}
        self.events = []

    async def send(self, cmd, **args):
        self.count += 1
        request = "r%d" % self.count
        await self.socket.send(json.dumps({"id": request, "cmd": cmd, "args": args}))
        return request

    async def frame(self):
        frame = json.loads(await asyncio.wait_for(self.socket.recv(), patience()))
        if "id" in frame:
            self.kept[frame["id"]] = frame
        else:
            self.events.append(frame)

    async def reply(self, request):
        while request not in self.kept:
            await self.frame()
        return self.kept.pop(request)

    async def event(self, kind, matches=lambda payload: True):
        """The first event of that type, kept or still to come, whose payload matches; those before it go."""
        while True:
            for index, event in enumerate(self.events):
                if event.get("type") == kind and matches(event.get("payload")):
                    del self.events[:index + 1]
                    return event
            await self.frame()

    async def call(self, cmd, **args):
        return await self.reply(await self.send(cmd, **args))

    async def ok(self, cmd, **args):
        reply = await self.call(cmd, **args)
        assert reply.get("ok") is True, (cmd, reply)
        return reply["result"]

    async def mesh_sphere(self):
        """A new document beside the others holding a sphere's mesh; its body id."""
        await self.ok("doc.new", keepCurrent=True)
        return await self.mesh_sphere_here()

    async def mesh_sphere_here(self):
        """A sphere's mesh in the open document; its body id."""
        sphere = await self.ok("body.sphere", radius=20)
        return (await self.ok("body.to_mesh", body=sphere["bodyId"]))["bodyId"]

    async def start_texture(self, body, edge, watcher):
        """Sends the texture and returns once the watcher, another connection, sees it work beside
        the command thread, its document kept still."""
        before = len((await watcher.ok("query.test_pending"))["holds"])
        request = await self.send("feature.texture_mesh", body=body, pattern="knurl", size=2, depth=0.2,
                                  mode="cut", edgeLength=edge)
        while len((await watcher.ok("query.test_pending"))["holds"]) <= before:
            pass
        return request


async def others_beside(uri, headers, edge):
    async with websockets.connect(uri, extra_headers=headers) as first, \
            websockets.connect(uri, extra_headers=headers) as idle, \
            websockets.connect(uri, extra_headers=headers) as third_socket:
        long = Bus(first)
        third = Bus(third_socket)
        body = await long.mesh_sphere()
        started = asyncio.get_running_loop().time()
        texture = await long.start_texture(body, edge, third)
        # Its own read of what it changes and its next change, sent without waiting, take their
        # turn after it.
        measure = await long.send("query.measure", entities=[body])
        box = await long.send("body.box", width=5, depth=5, height=5)
        # The third is on the same document: it reads it as it stood, and may not change it.
        tree = await third.ok("query.tree")
        assert tree["bodyCount"] == 2, tree
        busy = await third.call("body.box", width=5, depth=5, height=5)
        assert busy.get("ok") is False and busy["error"]["code"] == "DOCUMENT_BUSY", busy
        assert busy["error"]["details"]["pending"] == "feature.texture_mesh", busy
        replies = []
        while len(replies) < 3:
            frame = json.loads(await asyncio.wait_for(first.recv(), patience()))
            if "id" in frame:
                replies.append(frame)
        assert [reply["id"] for reply in replies] == [texture, measure, box], replies
        for reply in replies:
            assert reply.get("ok") is True, reply
        took = asyncio.get_running_loop().time() - started
        for connection in (first, idle, third_socket):
            assert connection.open, connection.close_code
        textured = replies[0]["result"]
        assert textured["featureId"] and textured["volume"] != textured["volumeBefore"], textured
        measured = replies[1]["result"]["entities"][0]["volume"]
        assert abs(measured - textured["volume"]) <= 1e-9 * abs(textured["volume"]), (measured, textured)
        # Each went in as a step of its own, in the order sent: one undo takes back the box, the
        # next the texture; then the third's change goes in.
        undone = await long.ok("doc.undo")
        assert undone["command"] == "body.box", undone
        undone = await long.ok("doc.undo")
        assert undone["command"] == "feature.texture_mesh", undone
        measured = await long.ok("query.measure", entities=[body])
        assert measured["entities"][0]["volume"] == textured["volumeBefore"], (measured, textured)
        await third.ok("body.box", width=5, depth=5, height=5)
        print("the texture took %.1f s; keepalive %d s + %d s" % (took, first.ping_interval, first.ping_timeout),
              file=sys.stderr)
    print("ok: others answered while the texture worked")


async def leaving_frees(uri, headers, workers, edge):
    leavers = [Bus(await websockets.connect(uri, extra_headers=headers)) for _ in range(workers)]
    # Each on a document of its own, made before any is busy.
    bodies = [await bus.mesh_sphere() for bus in leavers]
    async with websockets.connect(uri, extra_headers=headers) as socket:
        later = Bus(socket)
        for bus, body in zip(leavers, bodies):
            await bus.start_texture(body, edge, later)
        for bus in leavers:
            await bus.socket.close()
        body = await later.mesh_sphere()
        result = await later.ok("feature.texture_mesh", body=body, pattern="ribs", size=8, depth=0.2, mode="cut",
                                edgeLength=1)
        assert result["featureId"], result
    print("ok: a later texture answered once its clients had left")


async def knurled_part(bus, edge):
    """A new document holding a sphere's mesh knurled and ribbed, each evened out to the edge
    length of parameter e."""
    await bus.ok("doc.new", keepCurrent=True)
    await bus.ok("param.create", name="e", expression=str(edge))
    body = await bus.mesh_sphere_here()
    for pattern, depth in (("knurl", 0.2), ("ribs", 0.1)):
        await bus.ok("feature.texture_mesh", body=body, pattern=pattern, size=2, depth=depth, mode="cut",
                     edgeLength=edge, expressions={"edgeLength": "e"})


async def rebuilds_beside(uri, headers, copies, folder):
    os.makedirs(folder, exist_ok=True)
    leavers = [Bus(await websockets.connect(uri, extra_headers=headers)) for _ in range(copies)]
    async with websockets.connect(uri, extra_headers=headers) as other_socket:
        other = Bus(other_socket)
        for index, bus in enumerate(leavers):
            await knurled_part(bus, 0.5)
            if index % 2 == 0:
                request = await bus.send("query.design_variants", variants=[{"inputs": [{"name": "e", "expression": SLOW_EDGE}]}])
            else:
                path = await slow_version(bus, folder, "knurl%d.kelvo" % index)
                request = await bus.send("query.shape_search", body="bd:1", paths=[path])
            # Another client's query is answered while it rebuilds; its own later query waits its turn.
            await bus.send("query.documents")
            tree = await other.ok("query.tree")
            assert "bodyCount" in tree, tree
        await other.ok("doc.new", keepCurrent=True)
        await other.ok("param.create", name="w", expression="10")
        await other.ok("body.box", width=1, depth=10, height=10, expressions={"width": "w"})
        for bus in leavers:
            await bus.socket.close()
        # A copy is given back only once it has ended: these can all begin only in theirs. Each
        # takes well under a second, theirs minutes.
        requests = [await other.send("query.design_variants", variants=[{"inputs": [{"name": "w", "expression": "20"}]}])
                    for _ in range(copies)]
        for request in requests:
            reply = await other.reply(request)
            row = reply["result"]["variants"][0]
            assert row["built"] is True and abs(row["volume"] - 2000) < 1e-6, reply
    print("ok: rebuilds in copies of the core answered others, and their clients leaving ended them")


async def slow_version(bus, folder, name):
    """The open document saved as the named file, its recipe then asking for the slow knurl."""
    path = os.path.join(folder, name)
    await bus.ok("doc.save", path=path)
    with open(path, encoding="utf-8") as file:
        saved = json.load(file)
    for record in saved["operations"]:
        if record["command"] == "param.create":
            record["args"]["expression"] = SLOW_EDGE
    with open(path, "w", encoding="utf-8") as file:
        json.dump(saved, file)
    return path


async def reads_beside(uri, headers, folder):
    os.makedirs(folder, exist_ok=True)
    async with websockets.connect(uri, extra_headers=headers) as reading_socket, \
            websockets.connect(uri, extra_headers=headers) as other_socket:
        reading = Bus(reading_socket)
        other = Bus(other_socket)
        await other.ok("doc.new", keepCurrent=True)
        await knurled_part(reading, 0.5)
        path = await slow_version(reading, folder, "before.kelvo")
        await reading.send("query.diff", before=path)
        # Its own later query waits its turn behind the comparison; another client is answered.
        await reading.send("query.documents")
        tree = await other.ok("query.tree")
        assert "bodyCount" in tree, tree
        await other.ok("body.box", width=5, depth=5, height=5)
    print("ok: others answered while a comparison read beside")


# Evened out to edges this long, a sphere's texture takes a second or two: long past the moment a
# client needs to look, short enough to wait for.
DONE_EDGE = 0.25


async def parts_step(bus, folder):
    """A STEP file of many parts, as bytes for import.step: its read takes a while."""
    await bus.ok("doc.new", keepCurrent=True)
    bodies = []
    for index in range(40):
        bodies.append((await bus.ok("body.cylinder", radius=3, height=10 + index, origin={"x": index * 8, "y": 0, "z": 0}))["bodyId"])
        bodies.append((await bus.ok("body.sphere", radius=2 + index % 3, origin={"x": index * 8, "y": 20, "z": 0}))["bodyId"])
    path = os.path.join(folder, "parts.step")
    await bus.ok("export.step", path=path, bodies=bodies)
    with open(path, "rb") as file:
        return base64.urlsafe_b64encode(file.read()).decode().rstrip("=")


async def leaving_lets_go(uri, headers, folder):
    os.makedirs(folder, exist_ok=True)
    async with websockets.connect(uri, extra_headers=headers) as other_socket:
        other = Bus(other_socket)
        step = await parts_step(other, folder)
        for work in ("texture", "read"):
            for moment in ("while it runs", "once it is done"):
                case = "%s, the client leaving %s" % (work, moment)
                document = (await other.ok("doc.new", keepCurrent=True))["documentId"]
                body = await other.mesh_sphere_here() if work == "texture" else None
                leaver_socket = await websockets.connect(uri, extra_headers=headers)
                leaver = Bus(leaver_socket)
                leaver_id = (await leaver.ok("query.connections"))["self"]
                await leaver.ok("core.switch_document", document=document)
                other.events.clear()
                release = os.path.join(folder, "release %s" % case)

                async def send_work():
                    if work == "texture":
                        edge = float(SLOW_EDGE) if moment == "while it runs" else DONE_EDGE
                        await leaver.send("feature.texture_mesh", body=body, pattern="knurl", size=2, depth=0.2,
                                          mode="cut", edgeLength=edge)
                    else:
                        await leaver.send("import.step", content=step, name="parts")

                if moment == "while it runs":
                    # The command thread is held from before the work is asked for until the client
                    # has gone, so its departure is taken in right behind its work.
                    hold = await other.send("query.test_hold", seconds=HOLD, releaseFile=release, untilGone=leaver_id)
                    await other.event("test.holding")
                    await send_work()
                else:
                    # Held once the work is under way, its finding then waits for the command thread.
                    await send_work()
                    await more_pending(other, 0)
                    hold = await other.send("query.test_hold", seconds=HOLD, releaseFile=release,
                                            tellWhenWorkDone=True, untilGone=leaver_id)
                    await other.event("test.holding")
                    await other.event("test.work_done")
                await leaver_socket.close()
                open(release, "w").close()
                held = await other.reply(hold)
                assert held.get("ok") is True and held["result"]["released"] is True, (case, held)
                await other.event("connections.changed",
                                  lambda payload: all(c["clientId"] != leaver_id for c in payload["clients"]))
                pending = await other.ok("query.test_pending")
                assert pending["holds"] == [], (case, pending)
                box = await other.call("body.box", width=5, depth=5, height=5)
                assert box.get("ok") is True, (case, box)
                closed = await other.call("doc.close", document=document)
                assert closed.get("ok") is True, (case, closed)
    print("ok: a document is free once the client whose work held it has left")


# The longest another client's query may wait while a change is finished: far above a quick
# command's round trip on a busy machine, far below the seconds a finish that checked and measured a
# million triangles held everyone.
LONGEST_PROBE = 0.5
PROBE_EVERY = 0.1


async def finish_probed(uri, headers, edge):
    async with websockets.connect(uri, extra_headers=headers) as long_socket, \
            websockets.connect(uri, extra_headers=headers) as probe_socket:
        long = Bus(long_socket)
        probe = Bus(probe_socket)
        body = await long.mesh_sphere()
        remesh = await long.send("feature.remesh_mesh", body=body, edgeLength=edge)
        done = asyncio.ensure_future(long.reply(remesh))
        waits = []
        # Probed every tenth of a second until the reply is in, and once more: the finish falls
        # among them.
        loop = asyncio.get_running_loop()
        while True:
            finished = done.done()
            sent = loop.time()
            await probe.ok("query.version")
            waits.append(loop.time() - sent)
            if finished:
                break
            await asyncio.wait([done], timeout=max(0.0, sent + PROBE_EVERY - loop.time()))
        reply = done.result()
        assert reply.get("ok") is True, reply
        triangles = reply["result"]["triangles"]
        assert triangles > 800000, reply
        longest = max(waits)
        print("%d triangles; %d probes, the longest waited %.3f s" % (triangles, len(waits), longest), file=sys.stderr)
        assert longest < LONGEST_PROBE, (longest, triangles)
    print("ok: no query waited on the finish of a remesh")


# Holes enough that the recipe is long, few enough that it is quickly made.
OPENED_HOLES = 24
PLATE = (20.0 * 6, 20.0 * 4, 10.0)


async def drilled_plate(bus, holes):
    """A new document holding a plate drilled through with holes of parameter d; its body id."""
    await bus.ok("doc.new")
    await bus.ok("param.create", name="d", expression="6")
    width, depth, height = PLATE
    plate = (await bus.ok("body.box", width=width, depth=depth, height=height))["bodyId"]
    plane = (await bus.ok("construct.plane", type="offset", plane="XY", distance=height))["planeId"]
    sketch = (await bus.ok("sketch.new", constructionPlane=plane))["sketchId"]
    curves = [{"type": "point", "start": {"x": 10 + 20 * (k % 6), "y": 10 + 20 * (k // 6)}} for k in range(holes)]
    await bus.ok("sketch.draw", sketchId=sketch, curves=curves)
    made = [await bus.ok("feature.hole", points=["cu:%s.%d" % (sketch[3:], k)], diameter=6, depth=-height,
                         expressions={"diameter": "d"}) for k in range(holes)]
    return plate, made[0]["featureId"]


def wait_at_the_end(path, release):
    """The saved recipe ends with a cube made only once the release file exists. Never run live,
    it is never replayed ahead of an edit while the core is idle."""
    with open(path, encoding="utf-8") as file:
        saved = json.load(file)
    saved.pop("digest", None)
    saved["operations"].append({"command": "body.test_waited_cube", "args": {"size": 5, "releaseFile": release},
                                "clientId": "cl:1"})
    with open(path, "w", encoding="utf-8") as file:
        json.dump(saved, file)


def waiting_on(path, release, copy):
    """A copy of a recipe that ends with the waited cube, waiting on another release file: its
    cube was never built, so no state the session kept can stand for it and its replay waits."""
    with open(path, encoding="utf-8") as file:
        saved = json.load(file)
    saved["operations"][-1]["args"]["releaseFile"] = release
    with open(copy, "w", encoding="utf-8") as file:
        json.dump(saved, file)


def drilled_volume(holes, diameter):
    width, depth, height = PLATE
    return width * depth * height - holes * math.pi * (diameter / 2) ** 2 * height


async def holding(bus, command):
    holds = (await bus.ok("query.test_pending"))["holds"]
    return any(hold["command"] == command for hold in holds)


async def open_beside(uri, headers, folder):
    os.makedirs(folder, exist_ok=True)
    release = os.path.join(folder, "release")
    path = os.path.join(folder, "plate.kelvo")
    async with websockets.connect(uri, extra_headers=headers) as long_socket, \
            websockets.connect(uri, extra_headers=headers) as other_socket:
        long = Bus(long_socket)
        other = Bus(other_socket)
        plate, hole = await drilled_plate(long, OPENED_HOLES)
        await long.ok("doc.save", path=path)
        wait_at_the_end(path, release)
        document = (await long.ok("query.documents"))["current"]
        theirs = (await other.ok("doc.new", keepCurrent=True))["documentId"]
        await other.ok("core.switch_document", document=document)
        for command, args, holes, diameter in (("doc.open", {"path": path}, OPENED_HOLES, 6),
                                               ("param.set", {"name": "d", "expression": "5"}, OPENED_HOLES, 5),
                                               ("feature.suppress", {"feature": hole, "suppressed": True},
                                                OPENED_HOLES - 1, 5)):
            if os.path.exists(release):
                os.remove(release)
            request = await long.send(command, **args)
            # Beside the command thread, its replay waits at the cube for the release file.
            while not await holding(other, command):
                pass
            version = await other.ok("query.version")
            assert version, version
            busy = await other.call("body.box", width=5, depth=5, height=5)
            if command == "doc.open":
                # An open builds a document of its own: the one it was sent from takes changes meanwhile.
                assert busy.get("ok") is True, (command, busy)
            else:
                assert busy.get("ok") is False and busy["error"]["code"] == "DOCUMENT_BUSY", (command, busy)
                assert busy["error"]["details"]["pending"] == command, (command, busy)
            await other.ok("core.switch_document", document=theirs)
            await other.ok("body.box", width=5, depth=5, height=5)
            # Answered while it still works: its hold ends only just before its reply goes out.
            assert await holding(other, command), command
            open(release, "w").close()
            reply = await long.reply(request)
            assert reply.get("ok") is True, (command, reply)
            document = (await long.ok("query.documents"))["current"]
            await other.ok("core.switch_document", document=document)
            tree = await other.ok("query.tree")
            assert tree["bodyCount"] == 2, (command, tree)
            volume = (await long.ok("query.measure", entities=[plate]))["entities"][0]["volume"]
            expected = drilled_volume(holes, diameter)
            assert abs(volume - expected) <= 1e-6 * expected, (command, volume, expected)
        # Each rebuild is one step: the undos put the hole back, then the holes of 6 mm, and the
        # other client's change goes in.
        for command in ("feature.suppress", "param.set"):
            undone = await long.ok("doc.undo")
            assert undone["command"] == command, undone
        volume = (await long.ok("query.measure", entities=[plate]))["entities"][0]["volume"]
        assert abs(volume - drilled_volume(OPENED_HOLES, 6)) <= 1e-6 * volume, volume
        await other.ok("body.box", width=5, depth=5, height=5)
        # A client that leaves while its open replays lets the document go; what it made is dropped.
        # It opens a copy waiting on a release file of its own: the plate's states, kept while the
        # core was idle, hold the cube the saved plate ends with, and would let its open finish.
        os.remove(release)
        leavers_release = os.path.join(folder, "leaver-release")
        leavers_path = os.path.join(folder, "leaver.kelvo")
        waiting_on(path, leavers_release, leavers_path)
        document = (await other.ok("doc.new", keepCurrent=True))["documentId"]
        async with websockets.connect(uri, extra_headers=headers) as leaver_socket:
            leaver = Bus(leaver_socket)
            leaver_id = (await leaver.ok("query.connections"))["self"]
            await leaver.ok("core.switch_document", document=document)
            await leaver.send("doc.open", path=leavers_path)
            while not await holding(other, "doc.open"):
                pass
        await other.event("connections.changed",
                          lambda payload: all(c["clientId"] != leaver_id for c in payload["clients"]))
        pending = await other.ok("query.test_pending")
        assert pending["holds"] == [], pending
        await other.ok("core.switch_document", document=document)
        await other.ok("body.box", width=5, depth=5, height=5)
        await other.ok("doc.close", document=document)
        open(leavers_release, "w").close()
        open(release, "w").close()
        # The session rebuilds on without the states that replay was lent.
        opened = await other.ok("doc.open", path=path)
        plate_again = (await other.ok("query.tree"))
        assert plate_again["bodyCount"] == 2, plate_again
        await other.ok("param.set", name="d", expression="4")
        volume = (await other.ok("query.measure", entities=[plate]))["entities"][0]["volume"]
        assert abs(volume - drilled_volume(OPENED_HOLES, 4)) <= 1e-6 * volume, (opened, volume)
        # What a client sends after its own rebuild, without waiting, takes its turn after it: the
        # read sees the rebuilt plate, and the change goes in after it.
        os.remove(release)
        requests = [await other.send("param.set", name="d", expression="3"),
                    await other.send("query.measure", entities=[plate]),
                    await other.send("body.box", width=5, depth=5, height=5)]
        while not await holding(long, "param.set"):
            pass
        open(release, "w").close()
        replies = await in_order(other, requests)
        assert all(reply.get("ok") is True for reply in replies), replies
        volume = replies[1]["result"]["entities"][0]["volume"]
        assert abs(volume - drilled_volume(OPENED_HOLES, 3)) <= 1e-6 * volume, volume
        assert (await other.ok("doc.undo"))["command"] == "body.box"
        assert (await other.ok("doc.undo"))["command"] == "param.set"
    print("ok: others answered while an open and a rebuild worked beside")


# Boxes enough that the recording is long, few enough that it is quickly replayed.
RECORDED_BOXES = 20


def recorded_work(release):
    """The commands of the recorded session, the last made only once the release file exists."""
    boxes = [("body.box", {"width": 2 + k, "depth": 3, "height": 1 + k % 4, "origin": {"x": 10 * k, "y": 0, "z": 0}})
             for k in range(RECORDED_BOXES)]
    return [("doc.new", {"name": "Recovered"})] + boxes + [("body.test_waited_cube", {"size": 5, "releaseFile": release})]


def write_recording(path, release):
    """The recording a crashed session would have left of that work, its lines naming their document."""
    lines = [{"coreVersion": "1.0.0", "journal": 1, "pid": 1, "startedAt": "2025-01-01T00:00:00Z"}]
    for seq, (command, args) in enumerate(recorded_work(release), 1):
        lines.append({"args": args, "at": "2025-01-01T00:00:00.000Z", "clientId": "cl:1", "command": command,
                      "document": "dc:1", "revision": seq, "seq": seq})
    with open(path, "w", encoding="utf-8") as file:
        file.write("".join(json.dumps(line) + "\n" for line in lines))


async def model_of(bus, path):
    """What the open document is: its geometry's digest as saved, its features and its history."""
    await bus.ok("doc.save", path=path)
    with open(path, encoding="utf-8") as file:
        digest = json.load(file)["geometryDigest"]
    features = [(f["command"], f["arguments"]) for f in (await bus.ok("query.features"))["features"]]
    steps = [step["command"] for step in (await bus.ok("query.history"))["steps"]]
    return digest, features, steps


async def held_by(watcher, command):
    """Returns once the watcher, another connection, sees a document held by the command."""
    while not await holding(watcher, command):
        pass


async def recover_beside(uri, headers, journal, folder):
    os.makedirs(folder, exist_ok=True)
    release = os.path.join(folder, "release")
    recording = os.path.join(journal, "session-20250101-000000-7.jsonl")
    async with websockets.connect(uri, extra_headers=headers) as long_socket, \
            websockets.connect(uri, extra_headers=headers) as other_socket:
        long = Bus(long_socket)
        other = Bus(other_socket)
        # The recorded work done live: what the recovery is to bring back.
        open(release, "w").close()
        for command, args in recorded_work(release):
            await long.ok(command, **args)
        made = await model_of(long, os.path.join(folder, "made.kelvo"))
        os.remove(release)
        write_recording(recording, release)
        # A recording is recovered once: the client that leaves below recovers another of that work.
        second = os.path.join(journal, "session-20250101-000000-8.jsonl")
        write_recording(second, release)
        document = (await long.ok("query.documents"))["current"]
        theirs = (await other.ok("doc.new", keepCurrent=True))["documentId"]
        await other.ok("core.switch_document", document=document)
        # Its own read, sent without waiting, takes its turn after it.
        requests = [await long.send("doc.recover", path=recording), await long.send("query.tree")]
        await asyncio.wait_for(held_by(other, "doc.recover"), patience())
        await other.ok("query.version")
        # A recovery builds documents of its own: the one it was sent from takes changes meanwhile.
        changed = await other.call("body.box", width=5, depth=5, height=5)
        assert changed.get("ok") is True, changed
        await other.ok("core.switch_document", document=theirs)
        await other.ok("body.box", width=5, depth=5, height=5)
        assert await holding(other, "doc.recover")
        open(release, "w").close()
        replies = await in_order(long, requests)
        assert all(reply.get("ok") is True for reply in replies), replies
        recovered = replies[0]["result"]
        lines = len(recorded_work(release))
        assert (recovered["name"], recovered["commands"], recovered["replayed"]) == ("Recovered", lines, lines), recovered
        assert "firstFailure" not in recovered and len(recovered["documents"]) == 1, recovered
        assert replies[1]["result"]["bodyCount"] == RECORDED_BOXES + 1, replies[1]
        again = await model_of(long, os.path.join(folder, "recovered.kelvo"))
        assert again == made, (again, made)
        # A client that leaves while its recovery replays lets the document go; what it made is dropped.
        os.remove(release)
        document = (await other.ok("doc.new", keepCurrent=True))["documentId"]
        async with websockets.connect(uri, extra_headers=headers) as leaver_socket:
            leaver = Bus(leaver_socket)
            leaver_id = (await leaver.ok("query.connections"))["self"]
            await leaver.ok("core.switch_document", document=document)
            await leaver.send("doc.recover", path=second)
            await asyncio.wait_for(held_by(other, "doc.recover"), patience())
        await other.event("connections.changed",
                          lambda payload: all(c["clientId"] != leaver_id for c in payload["clients"]))
        assert (await other.ok("query.test_pending"))["holds"] == []
        await other.ok("core.switch_document", document=document)
        await other.ok("body.box", width=5, depth=5, height=5)
        await other.ok("doc.close", document=document)
        open(release, "w").close()
    print("ok: others answered while a recovery replayed beside")


async def more_pending(watcher, jobs):
    """Returns once the watcher, another connection, sees more than that many jobs pending. Asked as
    often as the core answers, so a slow start meets the rate limit: then it asks again as told."""
    while True:
        reply = await watcher.call("query.test_pending")
        if reply.get("ok") is True:
            if reply["result"]["pending"] > jobs:
                return
        elif reply.get("error", {}).get("code") == "RATE_LIMITED":
            await asyncio.sleep(reply["error"].get("details", {}).get("retryAfterMs", 1) / 1000)
        else:
            raise AssertionError(("query.test_pending", reply))


async def plain_view(bus):
    """A new document of a block, with eleven boxes beside it (more faces than a view drawn on its
    document's road may have, so its hidden lines are drawn in a copy), and a drawing's front view of
    the block; the view's id."""
    await bus.ok("doc.new", keepCurrent=True)
    block = (await bus.ok("body.box", width=40, depth=20, height=10))["bodyId"]
    for i in range(11):
        await bus.ok("body.box", width=2, depth=2, height=2, origin={"x": 50 + 5 * i, "y": 0, "z": 0})
    drawing = (await bus.ok("drawing.create", standard="iso"))["drawing"]
    sheet = (await bus.ok("drawing.add_sheet", drawing=drawing, size="iso-a3"))["sheet"]
    placed = await bus.ok("drawing.place_view", sheet=sheet, direction="front", bodies=[block], x=150, y=150)
    return placed["view"]


async def view_beside(uri, headers, copies, folder):
    os.makedirs(folder, exist_ok=True)
    release = os.path.join(folder, "release")
    async with websockets.connect(uri, extra_headers=headers) as viewer_socket, \
            websockets.connect(uri, extra_headers=headers) as blocker_socket, \
            websockets.connect(uri, extra_headers=headers) as other_socket:
        viewer = Bus(viewer_socket)
        blocker = Bus(blocker_socket)
        other = Bus(other_socket)
        at_once = await viewer.ok("query.view_geometry", view=await plain_view(viewer))
        view = await plain_view(viewer)
        # Every copy of the core taken by a comparison with a version that waits for the release file.
        await blocker.ok("doc.new", keepCurrent=True)
        await blocker.ok("body.box", width=5, depth=5, height=5)
        path = os.path.join(folder, "waiting.kelvo")
        await blocker.ok("doc.save", path=path)
        wait_at_the_end(path, release)
        # Each from a connection of its own: one connection's comparisons would wait their turn.
        comparers = [Bus(await websockets.connect(uri, extra_headers=headers)) for _ in range(copies)]
        for comparer in comparers:
            await comparer.send("query.diff", before=path)
        await asyncio.wait_for(more_pending(other, copies - 1), patience())
        request = await viewer.send("query.view_geometry", view=view)
        await asyncio.wait_for(more_pending(other, copies), patience())
        # Its copy waits its turn for one of theirs, and others are answered meanwhile.
        assert await other.ok("query.version")
        await other.ok("doc.new", keepCurrent=True)
        await other.ok("body.box", width=5, depth=5, height=5)
        open(release, "w").close()
        reply = await viewer.reply(request)
        assert reply.get("ok") is True, reply
        assert reply["result"] == at_once, (reply["result"], at_once)
        for comparer in comparers:
            await comparer.socket.close()
    print("ok: others answered while a view was drawn in a copy")


async def in_order(bus, requests):
    """The replies to the requests, in the order they came."""
    replies = []
    while len(replies) < len(requests):
        frame = json.loads(await asyncio.wait_for(bus.socket.recv(), patience()))
        if "id" in frame:
            replies.append(frame)
    assert [reply["id"] for reply in replies] == requests, replies
    return replies


async def made(bus):
    """What the open document holds, down to its faces and its bodies' volumes, in words that do not
    name the document."""
    document = (await bus.ok("query.documents"))["current"]
    tree = await bus.ok("query.tree", depth=3)
    bodies = [node["id"] for folder in tree["tree"]["children"] for node in folder.get("children", [])
              if node.get("kind") == "body"]
    measured = await bus.ok("query.measure", entities=bodies)
    text = json.dumps({"tree": tree, "measured": measured}, sort_keys=True)
    return text.replace('"%s' % document, '"doc')


async def one_match(bus, **query):
    return (await bus.ok("query.find_entities", **query))["matches"]


def circle(x, y, radius):
    return {"type": "circle", "center": {"x": x, "y": y}, "radius": radius}


def rectangle(x0, y0, x1, y1):
    return {"type": "rectangle", "start": {"x": x0, "y": y0}, "end": {"x": x1, "y": y1}}


def line(x0, y0, x1, y1):
    return {"type": "line", "start": {"x": x0, "y": y0}, "end": {"x": x1, "y": y1}}


async def drawn(bus, support, curves):
    """A new sketch on the support holding the curves; its number."""
    sketch = (await bus.ok("sketch.new", **support))["sketchId"]
    await bus.ok("sketch.draw", sketchId=sketch, curves=curves)
    return sketch[3:]


def profile(sketch):
    return "pr:%s.0" % sketch


def curve(sketch, index):
    return "cu:%s.%d" % (sketch, index)


async def changes_beside(uri, headers, release):
    folder = os.path.dirname(release)
    path = os.path.join(folder, "changed.kelvo")
    open(release, "w").close()
    async with websockets.connect(uri, extra_headers=headers) as long_socket, \
            websockets.connect(uri, extra_headers=headers) as other_socket:
        long = Bus(long_socket)
        other = Bus(other_socket)
        # Ten holes make the recipe long enough that each change below goes beside.
        plate, hole = await drilled_plate(long, 10)
        walls = [match["id"] for match in await one_match(long, kind="face", surface="cylinder",
                                                          radius={"value": 3, "tolerance": 1e-6})]
        block = (await long.ok("body.box", width=10, depth=10, height=10,
                               origin={"x": 0, "y": 0, "z": 30}))["bodyId"]
        tool = (await long.ok("body.box", width=10, depth=10, height=10,
                              origin={"x": 5, "y": 5, "z": 35}))["bodyId"]
        cup = (await long.ok("body.box", width=10, depth=10, height=10,
                             origin={"x": 0, "y": 0, "z": 60}))["bodyId"]
        edges = [match["id"] for match in await one_match(long, kind="edge", bodies=[block])]
        top = [match["id"] for match in await one_match(long, kind="face", bodies=[cup],
                                                        normal={"direction": {"x": 0, "y": 0, "z": 1}})]
        # Sketches for the features that build a tool of their own, each clear of the others: a disc
        # under the plate to cut a pocket and a point to drill, a bar turned about a line beside it,
        # a square lofted into a disc above it, a disc swept along a line.
        under = await drawn(long, {"plane": "XY"}, [circle(100, 60, 4), {"type": "point", "start": {"x": 90, "y": 72}}])
        turned = await drawn(long, {"plane": "XZ"}, [rectangle(201, 0, 202, 4), line(200, 0, 200, 4)])
        low = await drawn(long, {"plane": "XY"}, [rectangle(300, 0, 302, 2)])
        raised = (await long.ok("construct.plane", type="offset", plane="XY", distance=5))["planeId"]
        high = await drawn(long, {"constructionPlane": raised}, [circle(301, 1, 0.75)])
        disc = await drawn(long, {"plane": "XZ"}, [circle(400, 1, 0.5)])
        spine = await drawn(long, {"plane": "XY"}, [line(400, 0, 400, 5)])
        bar = (await long.ok("body.box", width=10, depth=10, height=10, origin={"x": 0, "y": 0, "z": 90}))["bodyId"]
        knife = (await long.ok("construct.plane", type="offset", plane="YZ", distance=5))["planeId"]
        puck = (await long.ok("body.box", width=10, depth=10, height=10, origin={"x": 0, "y": 0, "z": 120}))["bodyId"]
        lid = [match["id"] for match in await one_match(long, kind="face", bodies=[puck],
                                                        normal={"direction": {"x": 0, "y": 0, "z": 1}})]
        document = (await long.ok("query.documents"))["current"]
        await other.ok("core.switch_document", document=document)
        # The moves of the recipe first, while a replay of it is quick; then the edits of bodies.
        steps = {}
        cases = (("feature.reorder", lambda: {"feature": hole, "after": "ft:%d" % (int(hole[3:]) + 1)}),
                 ("doc.undo", dict),
                 ("doc.redo", dict),
                 ("doc.set_step", lambda: {"step": steps["feature.reorder"] - 1}),
                 ("doc.set_step", lambda: {"step": steps["feature.reorder"]}),
                 ("feature.set_rollback", lambda: {"to": hole}),
                 ("feature.set_rollback", lambda: {"to": "end"}),
                 ("feature.thread", lambda: {"faces": [walls[0]], "pitch": 1, "modeled": True}),
                 ("feature.delete_face", lambda: {"faces": [walls[1]]}),
                 ("feature.fillet", lambda: {"edges": [{"edge": edges[0], "radius": 1}]}),
                 ("feature.chamfer", lambda: {"edges": [{"edge": edges[-1], "distance": 1}]}),
                 ("feature.shell", lambda: {"faces": top, "thickness": 1}),
                 ("feature.combine", lambda: {"target": block, "tools": [tool], "operation": "join"}),
                 ("feature.pattern", lambda: {"body": block, "type": "rectangular", "count": 2,
                                              "direction": {"x": 1, "y": 0, "z": 0}, "spacing": 20}),
                 ("feature.extrude", lambda: {"profiles": [profile(under)], "operation": "cut", "targets": [plate],
                                              "extent": {"end": {"type": "distance", "distance": 5}}}),
                 ("feature.hole", lambda: {"points": [curve(under, 1)], "diameter": 4, "depth": 10}),
                 ("feature.revolve", lambda: {"profiles": [profile(turned)], "axis": curve(turned, 4),
                                              "extent": {"end": {"angle": 360}}}),
                 ("feature.loft", lambda: {"sections": [profile(low), profile(high)]}),
                 ("feature.sweep", lambda: {"profiles": [profile(disc)], "path": [curve(spine, 0)]}),
                 ("feature.mirror", lambda: {"body": block, "plane": "YZ"}),
                 ("feature.split", lambda: {"body": bar, "constructionPlane": knife}),
                 ("feature.press_pull", lambda: {"faces": lid, "distance": 2}))
        for command, arguments in cases:
            os.remove(release)
            before = await other.ok("query.history")
            requests = [await long.send(command, **arguments()), await long.send("query.history")]
            while not await holding(other, command):
                pass
            assert await other.ok("query.version"), command
            assert await other.ok("query.history") == before, command
            busy = await other.call("body.box", width=5, depth=5, height=5)
            assert busy.get("ok") is False and busy["error"]["code"] == "DOCUMENT_BUSY", (command, busy)
            assert busy["error"]["details"]["pending"] == command, (command, busy)
            # A selection made meanwhile is the slot's clients' own: the change put in keeps it.
            selected = [plate] if command == "feature.fillet" else None
            if selected:
                await other.ok("select.set", entityIds=selected)
            open(release, "w").close()
            change, read = await in_order(long, requests)
            if selected:
                assert (await long.ok("query.selection"))["entityIds"] == selected, command
            assert change.get("ok") is True, (command, change)
            steps.setdefault(command, change["result"].get("step"))
            assert read.get("ok") is True and read["result"] != before, (command, read)
            assert read["result"] == await long.ok("query.history"), command
        # A client that leaves while its change works beside lets the document go, unchanged.
        os.remove(release)
        history = await long.ok("query.history")
        async with websockets.connect(uri, extra_headers=headers) as leaver_socket:
            leaver = Bus(leaver_socket)
            leaver_id = (await leaver.ok("query.connections"))["self"]
            await leaver.ok("core.switch_document", document=document)
            await leaver.send("feature.fillet", edges=[{"edge": edges[1], "radius": 1}])
            while not await holding(other, "feature.fillet"):
                pass
        await other.event("connections.changed",
                          lambda payload: all(c["clientId"] != leaver_id for c in payload["clients"]))
        assert (await other.ok("query.test_pending"))["holds"] == []
        open(release, "w").close()
        assert await long.ok("query.history") == history
        await long.ok("doc.undo")
        await long.ok("doc.redo")
        # The same recipe rebuilt at once, as an open replays it, makes the same document.
        await long.ok("doc.save", path=path)
        changed = await made(long)
        await other.ok("doc.new", keepCurrent=True)
        await other.ok("doc.open", path=path)
        assert await made(other) == changed
    print("ok: others answered while each long change worked beside")


def main():
    if len(sys.argv) != 5 or sys.argv[3] not in ("ping", "keepalive", "rawping", "rawclose", "beside", "leave", "copies",
                                                 "reads", "holds", "finish", "open", "recover", "view",
                                                 "changes"):
        sys.exit(__doc__)
    port, token, mode, value = sys.argv[1:]
    uri = "ws://127.0.0.1:%s/bus" % port
    headers = {"x-kelvo-token": token}
    if mode == "ping":
        asyncio.run(ping_while_held(uri, headers, value))
    elif mode == "rawping":
        asyncio.run(raw_control_while_held(uri, headers, port, token, value, 0x9, b"raw"))
    elif mode == "rawclose":
        asyncio.run(raw_control_while_held(uri, headers, port, token, value, 0x8, struct.pack(">H", 1000) + b"bye"))
    elif mode == "beside":
        asyncio.run(others_beside(uri, headers, float(value)))
    elif mode == "leave":
        workers, edge = value.split(":")
        asyncio.run(leaving_frees(uri, headers, int(workers), float(edge)))
    elif mode == "copies":
        copies, folder = value.split(":", 1)
        asyncio.run(rebuilds_beside(uri, headers, int(copies), folder))
    elif mode == "reads":
        asyncio.run(reads_beside(uri, headers, value))
    elif mode == "holds":
        asyncio.run(leaving_lets_go(uri, headers, value))
    elif mode == "finish":
        asyncio.run(finish_probed(uri, headers, float(value)))
    elif mode == "open":
        asyncio.run(open_beside(uri, headers, value))
    elif mode == "view":
        copies, folder = value.split(":", 1)
        asyncio.run(view_beside(uri, headers, int(copies), folder))
    elif mode == "changes":
        asyncio.run(changes_beside(uri, headers, value))
    elif mode == "recover":
        journal, folder = value.split(":", 1)
        asyncio.run(recover_beside(uri, headers, journal, folder))
    else:
        asyncio.run(outlast_keepalive(uri, headers, float(value)))


if __name__ == "__main__":
    main()
