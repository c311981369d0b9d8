#!/usr/bin/env python3
"""A TCP relay on 127.0.0.1 that holds every byte a client sends for DELAY milliseconds
before it passes it on to the server, and passes the server's answer back at once: each
request then takes as long as over a network with that round trip. Each chunk is held for
the delay from its own arrival, whatever came before it on the connection, as a network
holds packets: requests that go out together (HTTP/2 streams on one connection) arrive
together, one round trip later. A new connection is usable one round trip after it was
accepted, as TCP's handshake takes one: the client's first bytes reach the server no
sooner than two round trips after it connected.

    delayproxy.py LISTEN_PORT SERVER_PORT DELAY_MS

Prints "ready" once it listens."""

import asyncio
import sys


async def relay_delayed(reader, writer, delay, usable):
    """Copies READER to WRITER, each chunk DELAY seconds after it arrived, or after USABLE
    (loop time) when it came before that, in order."""
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def send():
        while True:
            due, data = await queue.get()
            if data is None:
                break
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            writer.write(data)
            await writer.drain()
        writer.close()

    sender = asyncio.ensure_future(send())
    try:
        while True:
            data = await reader.read(65536)
            queue.put_nowait((max(loop.time(), usable) + delay, data or None))
            if not data:
                break
        await sender
    except (ConnectionError, asyncio.CancelledError):
        sender.cancel()
        writer.close()


async def relay(reader, writer):
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            writer.write(data)
            await writer.drain()
    except ConnectionError:
        pass
    writer.close()


async def main():
    listen_port, server_port, delay_ms = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
    delay = delay_ms / 1000

    async def connected(client_reader, client_writer):
        usable = asyncio.get_running_loop().time() + delay
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", server_port)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(relay_delayed(client_reader, server_writer, delay, usable),
                             relay(server_reader, client_writer), return_exceptions=True)

    proxy = await asyncio.start_server(connected, "127.0.0.1", listen_port, backlog=256)
    print("ready", flush=True)
    async with proxy:
        await proxy.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        pass
