#!/usr/bin/env python3
"""Measures the round trip that the relay adds: the median time of a small request sent
through the relay less the median time of the same request sent to the server itself, each
over one kept-alive connection, one request at a time. Prints it in milliseconds.

    roundtrip.py SCHEME SERVER_PORT RELAY_PORT [REQUESTS]"""

import http.client
import ssl
import statistics
import sys
import time


def median_ms(scheme, port, requests):
    if scheme == "https":
        connection = http.client.HTTPSConnection("127.0.0.1", port, context=ssl._create_unverified_context())
    else:
        connection = http.client.HTTPConnection("127.0.0.1", port)
    times = []
    for _ in range(requests + 1):
        start = time.monotonic()
        connection.request("GET", "/style.css")
        connection.getresponse().read()
        times.append((time.monotonic() - start) * 1000)
    connection.close()
    return statistics.median(times[1:])  # the first one also sets the connection up


def main():
    scheme, server_port, relay_port = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    requests = int(sys.argv[4]) if len(sys.argv) > 4 else 50
    print("%.1f" % (median_ms(scheme, relay_port, requests) - median_ms(scheme, server_port, requests)))


if __name__ == "__main__":
    main()
