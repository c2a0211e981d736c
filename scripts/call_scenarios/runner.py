"""Runs scenarios by seed, several at once, and sums them up.

Each seed runs as a process of its own in a private mount namespace with a /dev/shm of its
own where the system allows one: the Linux CAPI library keeps a machine-wide lock there,
and a telephone killed with kill -9 must not leave it taken for every other CAPI program.
The run's home is a fresh temporary folder, removed when the seed passes and kept for
inspection when it fails. With --faults the namespace is also where the run mounts the
small disks that its fault fills or makes read-only."""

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

from call_scenarios import faults, oracle, window_phone
from call_scenarios.scenario import Scenario

SCRIPT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "scenarios"))
TOP = os.path.dirname(os.path.dirname(SCRIPT))
# A seed's whole run ends within this many seconds, or its processes are ended and the seed
# fails with what it printed.
SEED_LIMIT_S = 900
# The exit status when what --faults needs is missing (CTest counts the seed as skipped).
SKIPPED = 77


def build_folder(given):
    for candidate in (given, os.environ.get("KORVANE_BUILD_DIR"), "build", "build-run"):
        if not candidate:
            continue
        path = candidate if os.path.isabs(candidate) else os.path.join(TOP, candidate)
        if os.path.exists(os.path.join(path, "bin", "kvdaemon")):
            return path
    return None


def sanitized(build):
    """Whether the build was made with the sanitizers."""
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as cache:
            return any(line.strip() == "KORVANE_SANITIZE:BOOL=ON" for line in cache)
    except OSError:
        return False


def window_program_possible(build):
    return os.path.exists(os.path.join(build, "bin", "korvane2")) and \
        window_phone.tools_missing() is None


def release_build(given):
    """A build without sanitizers for the seeds whose fault is a limit, or None."""
    for candidate in (given, "build-run"):
        if not candidate:
            continue
        path = candidate if os.path.isabs(candidate) else os.path.join(TOP, candidate)
        if os.path.exists(os.path.join(path, "bin", "kvdaemon")) and not sanitized(path):
            return path
    return None


def run_one(seed, build, keep, with_faults, limits_build=None):
    """One seed in this process: the result as a dict. `limits_build`: a build without
    sanitizers for a seed whose fault is a limit (a sanitizer's runtime cannot work under
    one), when `build` has them."""
    original_build = build
    home = tempfile.mkdtemp(prefix="korvane-scenario-%d-" % seed)
    os.chmod(home, 0o700)
    log_path = os.path.join(home, "scenario.log")
    log_file = open(log_path, "w")

    def log(text):
        log_file.write("%.3f %s\n" % (time.time(), text))
        log_file.flush()

    def binary(name):
        return os.path.join(build, "bin", name)

    plan = faults.Plan(seed, window_program_possible(build)) if with_faults else None
    if plan is not None and plan.kind in faults.LIMITS and sanitized(build) and limits_build:
        build = limits_build
        log("the limit's telephone comes from %s (no sanitizers)" % build)
    scenario = Scenario(seed, binary, home, log, plan, sanitized(build))
    result = {"seed": seed, "home": home, "calls": 0, "mismatches": [], "problems": [],
              "program": scenario.program + ("" if build == original_build else
                                             " of " + os.path.basename(build)),
              "fault": plan.describe() if plan else None}
    if plan is not None:
        log("fault plan: " + plan.describe())
    started = time.monotonic()
    try:
        scenario.run()
        records = scenario.network.calls()
        log("network records:\n" + "\n".join(json.dumps(r) for r in records.values()))
        scenario.network.stop()
        result["calls"] = len(records)
        entries = oracle.read_journal(binary("kvdb"), home, scenario.env)
        log("journal entries:\n" + "\n".join(json.dumps(e) for e in entries))
        context = oracle.Context.of(scenario, records)
        result["mismatches"] = oracle.compare(
            records, scenario.expectations, entries, scenario.message_folder(),
            scenario.kill_moment, context)
        result["problems"] = scenario.problems + oracle.check_files(
            binary("kvdb"), binary("kvreg"), home, scenario.env, True,
            scenario.message_folder(), context) + oracle.check_messages(scenario, context)
    except Exception:  # a failure of the harness or a program is the seed's failure too
        result["problems"].append("the run failed: " + traceback.format_exc().strip())
    finally:
        try:
            scenario.close()
        except Exception:  # noqa: BLE001 - the run's end must not hide its result
            result["problems"].append("the run's end failed: " + traceback.format_exc().strip())
    result["ending"] = scenario.ending
    result["steps"] = scenario.steps
    if scenario.injector is not None and scenario.injector.sanitizer_ran_out():
        # Not the telephone's failure: what it found is kept as a note.
        result["inconclusive"] = ("the sanitizer's own bookkeeping failed under the limit; "
                                  "replay with a Release build (--build build-run)")
        result["notes"] = result["mismatches"] + result["problems"]
        result["mismatches"], result["problems"] = [], []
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


def run_isolated(seed, build, keep, prefix, with_faults, limits_build):
    """One seed in a process of its own; its result comes back as JSON on standard output.
    A run that does not end within SEED_LIMIT_S is ended with everything it started."""
    command = prefix + [sys.executable, SCRIPT, "--one", str(seed), "--build", build]
    if keep:
        command.append("--keep")
    if with_faults:
        command.append("--faults")
    if limits_build:
        command += ["--release-build", limits_build]
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True, errors="replace", start_new_session=True)
    try:
        stdout, stderr = process.communicate(timeout=SEED_LIMIT_S)
        problem = "the run's process failed (%d)" % process.returncode
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, 9)  # the run's own process group, which it started
        stdout, stderr = process.communicate()
        problem = "the run did not end within %d s" % SEED_LIMIT_S
    for line in reversed(stdout.splitlines()):
        if line.startswith("{"):
            return json.loads(line)
    return {"seed": seed, "home": None, "calls": 0, "mismatches": [], "ending": None,
            "steps": [], "seconds": 0, "program": None, "fault": None,
            "problems": ["%s: %s" % (problem, (stderr or stdout)[-3000:])]}


def replay_command(seed, args):
    command = "scripts/scenarios --seed %d" % seed
    if args.faults:
        command += " --faults"
    if args.build:
        command += " --build " + args.build
    if args.faults and args.release_build:
        command += " --release-build " + args.release_build
    return command


def report(result, args):
    failed = result["mismatches"] or result["problems"]
    head = "seed %d: %s, %s, %d calls, end %s, %.0f s" % (
        result["seed"], "FAILED" if failed else "ok", result.get("program"), result["calls"],
        result["ending"], result["seconds"])
    if result.get("fault"):
        head += ", fault: " + result["fault"]
    lines = [head]
    if failed or args.verbose:
        lines += ["  step: " + s for s in result["steps"]]
    for text in result["mismatches"]:
        lines.append("  mismatch: " + text)
    for text in result["problems"]:
        lines.append("  problem: " + text)
    if result.get("inconclusive"):
        lines.append("  inconclusive: " + result["inconclusive"])
    if failed:
        lines.append("  replay: " + replay_command(result["seed"], args))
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
                    "replays it and keeps its home. With --faults each seed also injects, at "
                    "a random moment, one failure of the machine, and a quarter of the seeds "
                    "run the window program (korvane2 on a display of their own).")
    parser.add_argument("--seeds", type=int, default=1, help="how many seeds to run")
    parser.add_argument("--first", type=int, default=1, help="the first seed (default 1)")
    parser.add_argument("--seed", type=int, help="run exactly this seed")
    parser.add_argument("--jobs", type=int, default=max(1, min(6, (os.cpu_count() or 2) // 2)),
                        help="seeds run at once (default: half the cores, at most 6)")
    parser.add_argument("--build", help="the build folder with bin/ (default: "
                        "$KORVANE_BUILD_DIR, else build/, else build-run/)")
    parser.add_argument("--keep", action="store_true", help="keep every run's home")
    parser.add_argument("--verbose", action="store_true", help="list every seed's steps")
    parser.add_argument("--faults", action="store_true",
                        help="inject one failure of the machine a seed: the settings folder "
                        "read-only or full, the data or recordings disk full, a descriptor or "
                        "address-space limit, the CAPI server stopped or killed, the clock "
                        "stepped, the display killed (needs a private mount namespace, "
                        "libfaketime, and for the window program Xvfb and xdotool). A "
                        "sanitizer build runs the address-space limit above what its shadow "
                        "memory reserves; a Release build (build-run) feels it as a user's "
                        "telephone does")
    parser.add_argument("--release-build",
                        help="with --faults and a sanitizer build: the build without sanitizers "
                        "whose telephone the seeds with a descriptor or address-space limit run "
                        "(default: build-run/ where it exists; a sanitizer's runtime cannot "
                        "work under such a limit)")
    parser.add_argument("--one", type=int, help=argparse.SUPPRESS)
    args = parser.parse_args(argv)
    build = build_folder(args.build)
    if build is None:
        print("scenarios: no build with bin/kvdaemon found; build first (scripts/test, or "
              "cmake --build build --target kvdaemon isdnsim kvdb kvreg)", file=sys.stderr)
        return 2
    if args.one is not None:
        print(json.dumps(run_one(args.one, build, args.keep, args.faults,
                                 release_build(args.release_build))), flush=True)
        return 0
    seeds = [args.seed] if args.seed is not None else list(range(args.first,
                                                                 args.first + args.seeds))
    prefix = private_shm_prefix()
    if not prefix:
        if args.faults:
            print("scenarios: SKIPPED: --faults needs a private mount namespace (unshare "
                  "--user --mount) for the disks it fills; none can be made here",
                  file=sys.stderr)
            return SKIPPED
        print("scenarios: no private /dev/shm can be made here (unshare); a telephone killed "
              "with kill -9 could leave the CAPI library's lock taken", file=sys.stderr)
    if args.faults:
        missing = faults.tools_missing(window_program_possible(build))
        if missing:
            print("scenarios: SKIPPED: --faults needs %s (scripts/install-deps installs them)" %
                  missing, file=sys.stderr)
            return SKIPPED
        if not window_program_possible(build):
            print("scenarios: korvane2, Xvfb or xdotool is missing: every seed runs kvdaemon",
                  file=sys.stderr)
    started = time.monotonic()
    results = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        limits_build = release_build(args.release_build) if args.faults else None
        if args.faults and sanitized(build) and not limits_build:
            print("scenarios: no build without sanitizers found (build-run/, --release-build): "
                  "the seeds with a limit run the sanitizer build, whose runtime may fail "
                  "under it (such a seed is inconclusive)", file=sys.stderr)
        futures = [pool.submit(run_isolated, seed, build, args.keep, prefix, args.faults,
                               limits_build) for seed in seeds]
        for future in concurrent.futures.as_completed(futures):
            result = future.result()
            results.append(result)
            report(result, args)
    calls = sum(r["calls"] for r in results)
    mismatches = sum(len(r["mismatches"]) for r in results)
    problems = sum(len(r["problems"]) for r in results)
    failed = sorted(r["seed"] for r in results if r["mismatches"] or r["problems"])
    inconclusive = sorted(r["seed"] for r in results if r.get("inconclusive"))
    elapsed = time.monotonic() - started
    print("scenarios: %d runs, %d calls, %d mismatches, %d other problems, %d failed seeds%s%s "
          "in %dm%02ds" % (len(results), calls, mismatches, problems, len(failed),
                           (" (" + " ".join(map(str, failed)) + ")") if failed else "",
                           (", %d inconclusive (%s)" % (len(inconclusive),
                                                       " ".join(map(str, inconclusive))))
                           if inconclusive else "",
                           elapsed // 60, elapsed % 60), flush=True)
    return 1 if failed else 0
