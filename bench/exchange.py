#!/usr/bin/env python3
"""The exchange benchmarks (native; not tests).

Against ask_host, a test answering application that looks at the mailbox
every millisecond:

  1. one exchange through ask, and through sendreq then waitreply, beside
     the start-up of a minimal C program (bench/minimal.c) as the floor;
     target: ask <= start-up + 3 ms (median of the runs);
  2. concurrency: 16 scripts doing 10 exchanges each, all at once; target:
     every reply its own and none timed out; the total time is shown beside
     160 times one exchange.

    bench/exchange.py [--build DIR] [--runs N]

DIR is a native build tree (build/bench unless told); the programs it needs
are built first. The benchmark runs in a /dev/shm of its own (the tests'
vesko_isolated launcher), so it never meets the user's own mailbox "vesko".
Exits 0 when every target is met, 1 when one is missed.
"""
import argparse
import os
import statistics
import subprocess
import sys
import threading
import time

TARGETS = ["ask", "ask_host", "sendreq", "waitreply", "minimal", "vesko_isolated"]
SCRIPTS, EXCHANGES = 16, 10


def wall(command):
    """Runs command once; its wall time in seconds, its status, output and
    diagnostics."""
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          stdin=subprocess.DEVNULL)
    return time.perf_counter() - start, done.returncode, done.stdout, done.stderr


def median_ms(command, runs, check=None):
    times = []
    for _ in range(runs):
        seconds, status, out, err = wall(command)
        if status != 0 or (check is not None and out != check):
            sys.exit(f"exchange: {' '.join(command)} failed ({status}, {out!r}, "
                     f"{err.decode(errors='replace').strip()!r}, {seconds:.3f} s)")
        times.append(seconds * 1000)
    return statistics.median(times), min(times), max(times)


def pair_ms(bin_dir, runs):
    """sendreq then waitreply, one exchange, as a script runs them."""
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        sent = subprocess.run([f"{bin_dir}/sendreq", "echo", "bench"],
                              stdin=subprocess.DEVNULL)
        got = subprocess.run([f"{bin_dir}/waitreply"], stdout=subprocess.PIPE,
                             stdin=subprocess.DEVNULL)
        times.append((time.perf_counter() - start) * 1000)
        if sent.returncode != 0 or got.stdout != b"recu:echo/bench":
            sys.exit(f"exchange: sendreq + waitreply failed ({got.stdout!r})")
    return statistics.median(times), min(times), max(times)


def concurrency(ask):
    """16 scripts x 10 exchanges at once: replies not their own, timeouts."""
    wrong, failed = [], []

    def script(index):
        for exchange in range(EXCHANGES):
            word = f"s{index}e{exchange}"
            done = subprocess.run([ask, "echo", word], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
            if done.returncode != 0:
                failed.append((word, done.stderr.decode(errors="replace").strip()))
            elif done.stdout != f"recu:echo/{word}".encode():
                wrong.append((word, done.stdout))

    threads = [threading.Thread(target=script, args=(i,)) for i in range(SCRIPTS)]
    start = time.perf_counter()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return time.perf_counter() - start, wrong, failed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/bench")
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--isolated", action="store_true", help=argparse.SUPPRESS)
    options = parser.parse_args()
    build = os.path.abspath(options.build)

    if not options.isolated:
        subprocess.run(["cmake", "--build", build, "--target", *TARGETS], check=True,
                       stdout=subprocess.DEVNULL)
        launcher = f"{build}/tests/vesko_isolated"
        os.execv(launcher, [launcher, sys.executable, os.path.abspath(__file__),
                            "--build", build, "--runs", str(options.runs), "--isolated"])

    bin_dir = f"{build}/bin"
    ask = f"{bin_dir}/ask"
    host = subprocess.Popen([f"{build}/tests/ask_host", "1000000000", "3600", "1"],
                            stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
    missed = 0
    try:
        if host.stdout.readline() != b"ready\n":
            sys.exit("exchange: ask_host did not start")
        print("== 1. one exchange against a host that looks every millisecond "
              f"(median of {options.runs} runs, min, max, ms)")
        floor = median_ms([f"{build}/bench/minimal"], options.runs)
        one = median_ms([ask, "echo", "bench"], options.runs, b"recu:echo/bench")
        pair = pair_ms(bin_dir, max(10, options.runs // 10))
        for name, figures in (("minimal start-up", floor), ("ask", one),
                              ("sendreq + waitreply", pair)):
            print(f"{name:<22} {figures[0]:8.3f}  ({figures[1]:.3f}, {figures[2]:.3f})")
        over = one[0] - floor[0]
        met = over <= 3.0
        missed += not met
        print(f"ask over start-up      {over:8.3f}  target <= 3 ms  {'ok' if met else 'MISSED'}")

        print(f"== 2. {SCRIPTS} scripts x {EXCHANGES} exchanges at once")
        total, wrong, failed = concurrency(ask)
        alone = SCRIPTS * EXCHANGES * one[0] / 1000
        met = not wrong and not failed
        missed += not met
        print(f"total {total:.3f} s, {SCRIPTS * EXCHANGES} x one exchange {alone:.3f} s, "
              f"ratio {total / alone:.2f}")
        print(f"replies not their own {len(wrong)}, failed {len(failed)}  target 0 and 0  "
              f"{'ok' if met else 'MISSED'}")
        for word, what in (wrong + failed)[:5]:
            print(f"  {word}: {what}")
    finally:
        host.kill()
        host.wait()
    print("exchange: every target met" if missed == 0 else f"exchange: {missed} target(s) missed")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
