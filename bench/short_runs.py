#!/usr/bin/env python3
"""Times commands of a few milliseconds side by side, without a shell between the clock and them.

Usage: short_runs.py ROUNDS DIR PREPARE CMD...
Each round runs PREPARE (a shell line, untimed; ":" for none) and then one CMD, for every CMD in
turn, in the folder DIR. A CMD is split into words as a shell would (no pipes or redirections),
and parts joined by "&&" run one after the other, timed together; "-" stands for no command.
Prints the median wall time of each CMD in seconds, in the order given, on one line.
"""
import os
import shlex
import statistics
import subprocess
import sys
import time


def main():
    rounds, folder, prepare, commands = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4:]
    devnull = os.open(os.devnull, os.O_WRONLY)
    actions = [(os.POSIX_SPAWN_DUP2, devnull, 1), (os.POSIX_SPAWN_DUP2, devnull, 2)]
    parts = []
    for command in commands:
        words = shlex.split(command)
        steps, step = [], []
        for w in words:
            if w == "&&":
                steps.append(step)
                step = []
            else:
                step.append(w)
        steps.append(step)
        parts.append(None if command == "-" else steps)
    os.chdir(folder)
    times = [[] for _ in commands]
    failed = set()
    for _ in range(rounds):
        for i, steps in enumerate(parts):
            if steps is None:
                continue
            if prepare != ":":
                subprocess.run(prepare, shell=True, check=True)
            start = time.perf_counter()
            for step in steps:
                pid = os.posix_spawnp(step[0], step, os.environ, file_actions=actions)
                _, status = os.waitpid(pid, 0)
                if status != 0 and i not in failed:
                    failed.add(i)
                    print(f"short_runs.py: failed: {' '.join(step)}", file=sys.stderr)
            times[i].append(time.perf_counter() - start)
    print(" ".join("-" if not t else f"{statistics.median(t):.5f}" for t in times))


if __name__ == "__main__":
    main()
