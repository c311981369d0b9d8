#!/usr/bin/env python3
"""Runs a trawlix-crawl command and watches its full list grow on standard output: takes
the process's peak memory (VmHWM of /proc/PID/status) when BEFORE URLs are listed and
again when ALL are, then stops the crawl with SIGINT, as Ctrl-C would. Prints one line:
  LISTED SECONDS BEFORE_URLS BEFORE_KB AFTER_URLS AFTER_KB
where SECONDS runs from the start of the process to the moment ALL URLs were listed."""

import os
import signal
import subprocess
import sys
import time


def peak_kb(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise RuntimeError("no VmHWM for process %d" % pid)


def main():
    if len(sys.argv) < 4:
        sys.exit("usage: listing.py BEFORE ALL COMMAND...")
    before_at, all_at, command = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3:]
    started = time.monotonic()
    crawl = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, bufsize=0)
    listed = 0
    before = after = None
    seconds = None
    while True:
        chunk = crawl.stdout.read(1 << 20)
        if not chunk:
            break
        listed += chunk.count(b"\n")
        if before is None and listed >= before_at:
            before = (listed, peak_kb(crawl.pid))
        if listed >= all_at:
            seconds = time.monotonic() - started
            after = (listed, peak_kb(crawl.pid))
            break
    crawl.send_signal(signal.SIGINT)
    crawl.stdout.close()  # a closed output ends the run too
    try:
        crawl.wait(timeout=60)
    except subprocess.TimeoutExpired:
        crawl.kill()
        crawl.wait()
    if after is None:
        sys.exit("the crawl ended after %d URLs, before it had listed %d" % (listed, all_at))
    print(listed, "%.3f" % seconds, before[0], before[1], after[0], after[1])


if __name__ == "__main__":
    main()
