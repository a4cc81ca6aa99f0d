#!/usr/bin/env python3
"""The queue of ask's exchange lock under load (native, or under Wine; not a test).

SCRIPTS scripts (64 unless told) run ask one exchange after another for
SECONDS (300 unless told) against the example answering application
(examples/answering_app.cpp), which looks at the mailbox every 20 ms and
answers a request once it stayed the same over two looks: about 40 ms an
exchange. Every request has words of its own. Targets:

  - no ask fails: 0 lock timeouts ("un autre echange d'ask n'etait pas
    fini"), every reply its own;
  - the worst wait for the lock <= 1.5 x SCRIPTS x one exchange, one
    exchange being the lesser of the median ask alone against the same
    application (measured first) and the run's length over its asks (the
    lock is never free under load: that is how long one exchange holds it,
    start-ups aside).

The wait for the lock is measured natively from the start of an ask to the
first look that finds its request in the mailbox (a watcher maps the
mailbox's object and looks every millisecond), start-up included. Under
Wine, whose mailbox a Linux process can't map, it is bounded by the worst
ask minus an ask alone, which the figures say.

    bench/queue.py [--build DIR] [--seconds N] [--scripts N] [--timeout S]
                   [--wine win32|win64]

SECONDS defaults to VESKO_BENCH_QUEUE_SECONDS where it is set (scripts/bench
runs this benchmark without options). DIR is a build tree: build/bench
natively unless told, build/win32 or build/win64 with --wine. Natively the
run is in a /dev/shm of its own (the tests' vesko_isolated launcher); under
Wine in the build's own prefix.
Exits 0 when every target is met, 1 when one is missed.
"""
import argparse
import mmap
import os
import statistics
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TARGETS = ["ask", "answering_app"]
LOCK_BUSY = "un autre echange d'ask n'etait pas fini"


def program(options, name):
    """The command that runs a program of the build, under Wine if told."""
    if options.wine:
        runner = "wine-run64" if options.wine == "win64" else "wine-run"
        return [os.path.join(ROOT, "scripts", runner),
                os.path.join(options.build, "bin", name + ".exe")]
    return [os.path.join(options.build, "bin", name)]


class Watcher(threading.Thread):
    """Looks at the mailbox every millisecond and notes when each request
    was first seen (natively only)."""

    def __init__(self):
        super().__init__(daemon=True)
        self.seen = {}
        self.stopped = False
        path = f"/dev/shm/vesko-{os.geteuid()}-vesko"
        with open(path, "rb") as region:
            self.view = mmap.mmap(region.fileno(), 0, prot=mmap.PROT_READ)

    def run(self):
        last = b""
        while not self.stopped:
            head = self.view[:128].split(b"\0", 1)[0]
            if head != last and head.startswith(b"ENVOI:"):
                self.seen.setdefault(head[16:], time.monotonic())
            last = head
            time.sleep(0.001)


def median_wall(command, expected, runs=20):
    """The median wall time of a program alone, in seconds; {} in the
    command and the expected output is the run's number."""
    times = []
    for run in range(runs):
        start = time.monotonic()
        done = subprocess.run([part.format(run) for part in command], capture_output=True,
                              stdin=subprocess.DEVNULL)
        times.append(time.monotonic() - start)
        if done.stdout != expected.format(run).encode():
            sys.exit(f"queue: {command[-1]} failed ({done.returncode}, {done.stderr!r})")
    return statistics.median(times)


def load(ask, scripts, seconds, timeout):
    """Runs the scripts; every ask's word, start, wall time and outcome."""
    asks = []
    lock = threading.Lock()
    end = time.monotonic() + seconds

    def script(index):
        count = 0
        while time.monotonic() < end:
            word = f"s{index}n{count}"
            count += 1
            start = time.monotonic()
            done = subprocess.run([*ask, "-t", str(timeout), "echo", word],
                                  capture_output=True, stdin=subprocess.DEVNULL)
            with lock:
                asks.append((word, start, time.monotonic() - start, done.returncode,
                             done.stdout, done.stderr.decode(errors="replace").strip()))

    threads = [threading.Thread(target=script, args=(i,)) for i in range(scripts)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return asks


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build")
    parser.add_argument("--seconds", type=float,
                        default=float(os.environ.get("VESKO_BENCH_QUEUE_SECONDS", "300")))
    parser.add_argument("--scripts", type=int, default=64)
    parser.add_argument("--timeout", default="10", help="each ask's -t")
    parser.add_argument("--wine", choices=["win32", "win64"])
    parser.add_argument("--isolated", action="store_true", help=argparse.SUPPRESS)
    options = parser.parse_args()
    options.build = os.path.abspath(options.build or os.path.join(
        ROOT, "build", options.wine or "bench"))

    if not options.isolated:
        subprocess.run(["cmake", "--build", options.build, "--target", *TARGETS,
                        *([] if options.wine else ["vesko_isolated"])],
                       check=True, stdout=subprocess.DEVNULL)
        if not options.wine:
            launcher = f"{options.build}/tests/vesko_isolated"
            os.execv(launcher, [launcher, sys.executable, os.path.abspath(__file__), *sys.argv[1:],
                                "--build", options.build, "--isolated"])

    ask = program(options, "ask")
    app = subprocess.Popen(program(options, "answering_app"), stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    missed = 0
    watcher = None
    try:
        # The application is up once an ask goes through.
        deadline = time.monotonic() + 60
        while subprocess.run([*ask, "-t", "5", "echo", "pret"], capture_output=True,
                             stdin=subprocess.DEVNULL).stdout != b"pret":
            if time.monotonic() > deadline or app.poll() is not None:
                sys.exit("queue: the answering application did not start")
            time.sleep(0.2)
        alone = median_wall([*ask, "echo", "seul{}"], "seul{}")
        where = f"under Wine ({options.wine})" if options.wine else "natively"
        print(f"== {options.scripts} scripts for {options.seconds:g} s against answering_app, "
              f"{where}, ask -t {options.timeout}")
        print(f"ask alone (median of 20): {alone * 1000:.1f} ms")
        if not options.wine:
            watcher = Watcher()
            watcher.start()
        asks = load(ask, options.scripts, options.seconds, options.timeout)
        if watcher:
            watcher.stopped = True
            watcher.join()

        # The queue is never empty under load, so the lock passes from one
        # answered ask to the next all along: the run's length over those
        # asks is what one exchange holds it, start-ups aside (which under
        # Wine are most of an ask alone).
        span = max(a[1] + a[2] for a in asks) - min(a[1] for a in asks)
        served = sum(1 for a in asks if a[3] == 0)
        one = min(alone, span / max(served, 1))
        bound = 1.5 * options.scripts * one
        print(f"one exchange {one * 1000:.1f} ms (the lesser of an ask alone and the run's "
              f"{span:.1f} s over its {served} answered asks); bound on the wait: 1.5 x "
              f"{options.scripts} x one = {bound:.3f} s")
        busy = [a for a in asks if a[3] != 0 and LOCK_BUSY in a[5]]
        failed = [a for a in asks if a[3] != 0 and LOCK_BUSY not in a[5]]
        wrong = [a for a in asks if a[3] == 0 and a[4] != a[0].encode()]
        walls = sorted(a[2] for a in asks)
        print(f"asks {len(asks)}, lock timeouts {len(busy)}, other failures {len(failed)}, "
              f"replies not their own {len(wrong)}")
        print(f"ask wall time: median {statistics.median(walls) * 1000:.0f} ms, "
              f"99th percentile {walls[int(len(walls) * 0.99)] * 1000:.0f} ms, "
              f"worst {walls[-1] * 1000:.0f} ms")
        met = not busy and not failed and not wrong
        missed += not met
        print(f"failures {len(busy) + len(failed) + len(wrong)}  target 0  "
              f"{'ok' if met else 'MISSED'}")
        for word, _, _, status, out, err in (busy + failed + wrong)[:5]:
            print(f"  {word}: {status} {out!r} {err}")
        if watcher:
            bodies = [(b"echo|||" + a[0].encode(), a[1]) for a in asks]
            waits = sorted(watcher.seen[body] - start for body, start in bodies
                           if body in watcher.seen)
            worst = waits[-1]
            print(f"wait for the lock (start to request posted), {len(waits)} seen: median "
                  f"{statistics.median(waits) * 1000:.0f} ms, worst {worst * 1000:.0f} ms")
        else:
            worst = walls[-1] - alone
            print(f"wait for the lock, bounded by the worst ask minus an ask alone: "
                  f"{worst * 1000:.0f} ms")
        met = worst <= bound
        missed += not met
        print(f"worst wait {worst:.3f} s  target <= {bound:.3f} s  {'ok' if met else 'MISSED'}")
    finally:
        app.terminate()
        try:
            app.wait(timeout=10)
        except subprocess.TimeoutExpired:
            app.kill()
            app.wait()
    print("queue: every target met" if missed == 0 else f"queue: {missed} target(s) missed")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
