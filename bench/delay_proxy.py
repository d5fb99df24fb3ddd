#!/usr/bin/env python3
"""A loopback HTTP proxy that waits DELAY_MS before it forwards each request
to UPSTREAM (host:port), as a distant server would: every request pays the
delay once, whatever connection it comes on. Keeps client connections open
between requests (HTTP/1.1), relays bodies as they come, prints its port and
ends by itself when SECONDS have passed.
    delay_proxy.py UPSTREAM_HOST:PORT DELAY_MS SECONDS"""
import asyncio
import os
import sys

upstream_host, _, upstream_port = sys.argv[1].rpartition(":")
delay = float(sys.argv[2]) / 1000.0
lifetime = float(sys.argv[3])


def content_length(head):
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            return int(value.strip())
    return None


def asks_to_close(head):
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"connection" and value.strip().lower() == b"close":
            return True
    return False


async def relay_body(reader, writer, length):
    while length > 0:
        block = await reader.read(min(length, 1 << 16))
        if not block:
            raise ConnectionError("upstream ended the body early")
        writer.write(block)
        await writer.drain()
        length -= len(block)


async def serve(client_reader, client_writer):
    upstream = None
    try:
        while True:
            try:
                head = await client_reader.readuntil(b"\r\n\r\n")
            except (asyncio.IncompleteReadError, ConnectionError):
                return
            await asyncio.sleep(delay)
            if upstream is None:
                upstream = await asyncio.open_connection(upstream_host, int(upstream_port))
            up_reader, up_writer = upstream
            up_writer.write(head)
            await up_writer.drain()
            answer = await up_reader.readuntil(b"\r\n\r\n")
            client_writer.write(answer)
            length = content_length(answer)
            # The launcher only sends GETs; every answer of nginx to them
            # carries a length (HEAD-free, no chunked static files).
            await relay_body(up_reader, client_writer, length or 0)
            if asks_to_close(answer) or asks_to_close(head) or length is None:
                return
    except (ConnectionError, asyncio.IncompleteReadError):
        return
    finally:
        if upstream is not None:
            upstream[1].close()
        client_writer.close()


async def main():
    server = await asyncio.start_server(serve, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    asyncio.get_running_loop().call_later(lifetime, lambda: os._exit(0))
    async with server:
        await server.serve_forever()


asyncio.run(main())
