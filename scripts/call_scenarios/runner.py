"""Runs scenarios by seed, several at once, and sums them up.

Each seed runs as a process of its own in a private mount namespace with a /dev/shm of its
own where the system allows one: the Linux CAPI library keeps a machine-wide lock there,
and a telephone killed with kill -9 must not leave it taken for every other CAPI program.
The run's home is a fresh temporary folder, removed when the seed passes and kept for
inspection when it fails."""

import argparse
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

from call_scenarios import oracle
from call_scenarios.scenario import Scenario

SCRIPT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "scenarios"))
TOP = os.path.dirname(os.path.dirname(SCRIPT))


def build_folder(given):
    for candidate in (given, os.environ.get("KORVANE_BUILD_DIR"), "build", "build-run"):
        if not candidate:
            continue
        path = candidate if os.path.isabs(candidate) else os.path.join(TOP, candidate)
        if os.path.exists(os.path.join(path, "bin", "kvdaemon")):
            return path
    return None


def run_one(seed, build, keep):
    """One seed in this process: the result as a dict."""
    home = tempfile.mkdtemp(prefix="korvane-scenario-%d-" % seed)
    os.chmod(home, 0o700)
    log_path = os.path.join(home, "scenario.log")
    log_file = open(log_path, "w")

    def log(text):
        log_file.write("%.3f %s\n" % (time.time(), text))
        log_file.flush()

    def binary(name):
        return os.path.join(build, "bin", name)

    scenario = Scenario(seed, binary, home, log)
    result = {"seed": seed, "home": home, "calls": 0, "mismatches": [], "problems": []}
    started = time.monotonic()
    try:
        scenario.run()
        records = scenario.sim.calls()
        log("network records:\n" + "\n".join(json.dumps(r) for r in records.values()))
        scenario.sim.stop()
        result["calls"] = len(records)
        entries = oracle.read_journal(binary("kvdb"), home, scenario.env)
        log("journal entries:\n" + "\n".join(json.dumps(e) for e in entries))
        result["mismatches"] = oracle.compare(
            records, scenario.expectations, entries, oracle.data_folder(home),
            scenario.kill_moment)
        result["problems"] = scenario.problems + oracle.check_files(
            binary("kvdb"), binary("kvreg"), home, scenario.env, True)
    except Exception:  # a failure of the harness or a program is the seed's failure too
        result["problems"].append("the run failed: " + traceback.format_exc().strip())
    finally:
        scenario.close()
    result["ending"] = scenario.ending
    result["steps"] = scenario.steps
    result["seconds"] = time.monotonic() - started
    failed = result["mismatches"] or result["problems"]
    log("result: " + json.dumps(result))
    log_file.close()
    if not failed and not keep:
        shutil.rmtree(home, ignore_errors=True)
        result["home"] = None
    return result


def private_shm_prefix():
    """The command prefix that gives a process its own /dev/shm, or [] where none can be
    made."""
    probe = ["unshare", "--user", "--map-root-user", "--mount", "sh", "-c",
             "mount -t tmpfs -o mode=1777 tmpfs /dev/shm && exec true"]
    try:
        if subprocess.run(probe, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          timeout=30).returncode == 0:
            return ["unshare", "--user", "--map-root-user", "--mount", "sh", "-c",
                    'mount -t tmpfs -o mode=1777 tmpfs /dev/shm && exec "$@"', "sh"]
    except (OSError, subprocess.TimeoutExpired):
        pass
    return []


def run_isolated(seed, build, keep, prefix):
    """One seed in a process of its own; its result comes back as JSON on standard output."""
    command = prefix + [sys.executable, SCRIPT, "--one", str(seed), "--build", build]
    if keep:
        command.append("--keep")
    out = subprocess.run(command, capture_output=True, text=True, errors="replace")
    for line in reversed(out.stdout.splitlines()):
        if line.startswith("{"):
            return json.loads(line)
    return {"seed": seed, "home": None, "calls": 0, "mismatches": [], "ending": None,
            "steps": [], "seconds": 0,
            "problems": ["the run's process failed (%d): %s" % (out.returncode,
                                                                 (out.stderr or out.stdout)[-3000:])]}


def replay_command(seed, build_given):
    command = "scripts/scenarios --seed %d" % seed
    if build_given:
        command += " --build " + build_given
    return command


def report(result, build_given, verbose):
    failed = result["mismatches"] or result["problems"]
    head = "seed %d: %s, %d calls, end %s, %.0f s" % (
        result["seed"], "FAILED" if failed else "ok", result["calls"], result["ending"],
        result["seconds"])
    lines = [head]
    if failed or verbose:
        lines += ["  step: " + s for s in result["steps"]]
    for text in result["mismatches"]:
        lines.append("  mismatch: " + text)
    for text in result["problems"]:
        lines.append("  problem: " + text)
    if failed:
        lines.append("  replay: " + replay_command(result["seed"], build_given))
        if result["home"]:
            lines.append("  kept: " + result["home"])
    print("\n".join(lines), flush=True)


def main(argv):
    parser = argparse.ArgumentParser(
        prog="scripts/scenarios",
        description="Plays randomized, seeded call scenarios against the simulated ISDN "
                    "network (isdnsim) and the telephone without windows (kvdaemon), each in "
                    "a private home, and compares the telephone's journal with the network's "
                    "own record of the calls. A failing seed prints the command that "
                    "replays it and keeps its home.")
    parser.add_argument("--seeds", type=int, default=1, help="how many seeds to run")
    parser.add_argument("--first", type=int, default=1, help="the first seed (default 1)")
    parser.add_argument("--seed", type=int, help="run exactly this seed")
    parser.add_argument("--jobs", type=int, default=max(1, min(6, (os.cpu_count() or 2) // 2)),
                        help="seeds run at once (default: half the cores, at most 6)")
    parser.add_argument("--build", help="the build folder with bin/ (default: "
                        "$KORVANE_BUILD_DIR, else build/, else build-run/)")
    parser.add_argument("--keep", action="store_true", help="keep every run's home")
    parser.add_argument("--verbose", action="store_true", help="list every seed's steps")
    parser.add_argument("--one", type=int, help=argparse.SUPPRESS)
    args = parser.parse_args(argv)
    build = build_folder(args.build)
    if build is None:
        print("scenarios: no build with bin/kvdaemon found; build first (scripts/test, or "
              "cmake --build build --target kvdaemon isdnsim kvdb kvreg)", file=sys.stderr)
        return 2
    if args.one is not None:
        print(json.dumps(run_one(args.one, build, args.keep)), flush=True)
        return 0
    seeds = [args.seed] if args.seed is not None else list(range(args.first,
                                                                 args.first + args.seeds))
    prefix = private_shm_prefix()
    if not prefix:
        print("scenarios: no private /dev/shm can be made here (unshare); a telephone killed "
              "with kill -9 could leave the CAPI library's lock taken", file=sys.stderr)
    started = time.monotonic()
    results = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = [pool.submit(run_isolated, seed, build, args.keep, prefix) for seed in seeds]
        for future in concurrent.futures.as_completed(futures):
            result = future.result()
            results.append(result)
            report(result, args.build, args.verbose)
    calls = sum(r["calls"] for r in results)
    mismatches = sum(len(r["mismatches"]) for r in results)
    problems = sum(len(r["problems"]) for r in results)
    failed = sorted(r["seed"] for r in results if r["mismatches"] or r["problems"])
    elapsed = time.monotonic() - started
    print("scenarios: %d runs, %d calls, %d mismatches, %d other problems, %d failed seeds%s "
          "in %dm%02ds" % (len(results), calls, mismatches, problems, len(failed),
                           (" (" + " ".join(map(str, failed)) + ")") if failed else "",
                           elapsed // 60, elapsed % 60), flush=True)
    return 1 if failed else 0
