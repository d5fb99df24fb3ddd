#!/usr/bin/env python3
"""A loopback TCP relay to UPSTREAM (host:port) whose answers share one line
of RATE bytes per second, as a player's connection would: every connection
the client opens draws from the same budget. Prints its port and ends by
itself when SECONDS have passed. Counts the bytes it relayed to clients and
writes the total to COUNT_FILE when given, on every change of a second.
    line_proxy.py UPSTREAM_HOST:PORT RATE SECONDS [COUNT_FILE]"""
import asyncio
import os
import sys
import time

upstream_host, _, upstream_port = sys.argv[1].rpartition(":")
rate = float(sys.argv[2])
lifetime = float(sys.argv[3])
count_file = sys.argv[4] if len(sys.argv) > 4 else None
# A burst of 64 KiB at most: the line never runs ahead of its rate by more.
burst = 64 * 1024
tokens = 0.0
last = time.monotonic()
relayed = 0


async def take(count):
    """Waits until the line has room for count bytes."""
    global tokens, last
    while True:
        now = time.monotonic()
        tokens = min(burst, tokens + (now - last) * rate)
        last = now
        if tokens >= count:
            tokens -= count
            return
        await asyncio.sleep((count - tokens) / rate)


async def pipe(reader, writer, limited):
    global relayed
    try:
        while True:
            block = await reader.read(16 * 1024)
            if not block:
                break
            if limited:
                await take(len(block))
                relayed += len(block)
            writer.write(block)
            await writer.drain()
    except ConnectionError:
        pass
    finally:
        writer.close()


async def serve(client_reader, client_writer):
    try:
        up_reader, up_writer = await asyncio.open_connection(upstream_host, int(upstream_port))
    except ConnectionError:
        client_writer.close()
        return
    await asyncio.gather(pipe(client_reader, up_writer, False),
                         pipe(up_reader, client_writer, True))


async def report():
    while count_file:
        with open(count_file + ".tmp", "w") as f:
            f.write("%d\n" % relayed)
        os.replace(count_file + ".tmp", count_file)
        await asyncio.sleep(1)


async def main():
    server = await asyncio.start_server(serve, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    asyncio.get_running_loop().call_later(lifetime, lambda: os._exit(0))
    asyncio.ensure_future(report())
    async with server:
        await server.serve_forever()


asyncio.run(main())
