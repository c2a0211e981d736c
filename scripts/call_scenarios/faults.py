"""Failures of the machine around the telephone, one a seed, injected at a random moment of
a scenario (`scripts/scenarios --faults`).

What can fail: the settings folder (read-only, or its disk full), the data folder's disk,
the recordings folder's disk, the descriptor limit, the address-space limit, the CAPI
server (stopped for some seconds, or killed and started again), the wall clock (stepped)
and, for the window program, the display (its X server killed).

Every folder that fails is a small tmpfs of the run's own, mounted in the run's private
mount namespace; the limits are set on the telephone's process alone (prlimit); the clock
is stepped for the telephone alone (libfaketime, its offset read from a file of the run).
Nothing outside what the run made is touched.

The plan of a seed's fault is drawn from a random generator of its own, so that the
scenario's own steps stay those of the seed without faults."""

import os
import random
import resource
import shutil
import subprocess
import threading
import time

# The kinds, and which telephone each applies to.
SETTINGS_READ_ONLY = "settings folder read-only"
SETTINGS_FULL = "settings disk full"
DATA_FULL = "data disk full"
RECORDINGS_FULL = "recordings disk full"
DESCRIPTOR_LIMIT = "descriptor limit"
ADDRESS_SPACE_LIMIT = "address-space limit"
NETWORK_STOPPED = "CAPI server stopped"
NETWORK_KILLED = "CAPI server killed"
CLOCK_STEP = "clock stepped"
DISPLAY_KILLED = "display killed"

KINDS = (SETTINGS_READ_ONLY, SETTINGS_FULL, DATA_FULL, RECORDINGS_FULL, DESCRIPTOR_LIMIT,
         ADDRESS_SPACE_LIMIT, NETWORK_STOPPED, NETWORK_KILLED, CLOCK_STEP)
WINDOW_KINDS = KINDS + (DISPLAY_KILLED,)

# Faults of a folder: the folder (below the run's home) and how it fails.
FOLDER_FAULTS = {SETTINGS_READ_ONLY: "config", SETTINGS_FULL: "config", DATA_FULL: "data",
                 RECORDINGS_FULL: "recordings"}
# Faults that last until lifted (the others happen once).
LASTING = set(FOLDER_FAULTS) | {DESCRIPTOR_LIMIT, ADDRESS_SPACE_LIMIT}
# The limits set on the telephone's process.
LIMITS = {DESCRIPTOR_LIMIT, ADDRESS_SPACE_LIMIT}
# Faults under which a table or the journal may not reach the disk while they last.
DATA_AT_RISK = {DATA_FULL, DESCRIPTOR_LIMIT, ADDRESS_SPACE_LIMIT}
# Faults under which a settings write may fail.
SETTINGS_AT_RISK = {SETTINGS_READ_ONLY, SETTINGS_FULL, DESCRIPTOR_LIMIT, ADDRESS_SPACE_LIMIT}
# Faults under which a recording may not start or may end early.
RECORDINGS_AT_RISK = {RECORDINGS_FULL, DESCRIPTOR_LIMIT, ADDRESS_SPACE_LIMIT}

# A sanitizer's runtime maps its own bookkeeping as the program runs, and ends the process
# when that fails: under a sanitizer build the address-space limit leaves it this much more.
SANITIZER_SPARE_ADDRESS_SPACE = 24 << 20
# What a sanitizer prints when its own mapping failed under the limit.
SANITIZER_OUT_OF_ADDRESS_SPACE = ("AddressSanitizer failed to allocate", "ERROR: Failed to mmap",
                                  "AddressSanitizer: out of memory",
                                  "ReserveShadowMemoryRange failed")
# The undefined-behaviour sanitizer checks an object's type through a pipe of its own; under
# the descriptor limit it gets none and reports a sound object as one of the wrong type.
SANITIZER_OUT_OF_DESCRIPTORS = ("<memory cannot be printed>",)

# The folders a run keeps on tmpfs mounts of its own, and their sizes.
MOUNTED_FOLDERS = {"config": "4m", "data": "16m", "recordings": "16m"}

FAKETIME_LIBRARY_PLACES = ("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                           "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                           "/usr/lib/faketime/libfaketime.so.1")


def faketime_library():
    for path in FAKETIME_LIBRARY_PLACES:
        if os.path.exists(path):
            return path
    return None


class Plan:
    """One seed's fault: its kind, when it comes and goes, and its size."""

    def __init__(self, seed, window_program_possible):
        rng = random.Random("faults/%d" % seed)
        # A quarter of the seeds run the window program where it can run.
        self.window = rng.random() < 0.25
        if self.window and not window_program_possible:
            self.window = False
        self.kind = rng.choice(WINDOW_KINDS if self.window else KINDS)
        # Injected during the step of this index (after the last step: just before the
        # telephone is ended), this many seconds into it.
        self.at_step = rng.randint(0, 12)
        self.delay_s = rng.uniform(0.0, 3.0)
        # A lasting fault is lifted after this many further steps, or lasts to the end.
        self.to_the_end = rng.random() < 0.35
        self.lift_after_steps = rng.randint(1, 4)
        # Room left on a full disk, in bytes: none, or a little (small writes pass).
        self.free_bytes = rng.choice((0, 0, 0, 2048, 40000))
        # Descriptors left above the highest one in use.
        self.spare_descriptors = rng.choice((0, 0, 1, 3))
        # Address space left above what the telephone uses, in bytes.
        self.spare_address_space = rng.choice((0, 4 << 20, 64 << 20))
        # How long the CAPI server stays stopped, or away after its kill.
        self.network_pause_s = rng.uniform(2.0, 9.0)
        # The clock's step, in seconds.
        self.clock_step_s = rng.choice((-7200, -3600, -600, -61, 61, 600, 3600, 86400))

    def lasting(self):
        return self.kind in LASTING

    def describe(self):
        text = "%s at step %d + %.1f s" % (self.kind, self.at_step + 1, self.delay_s)
        if self.kind in (SETTINGS_FULL, DATA_FULL, RECORDINGS_FULL):
            text += ", %d bytes left" % self.free_bytes
        elif self.kind == DESCRIPTOR_LIMIT:
            text += ", %d descriptors to spare" % self.spare_descriptors
        elif self.kind == ADDRESS_SPACE_LIMIT:
            text += ", %d MB to spare" % (self.spare_address_space >> 20)
        elif self.kind in (NETWORK_STOPPED, NETWORK_KILLED):
            text += ", for %.1f s" % self.network_pause_s
        elif self.kind == CLOCK_STEP:
            text += ", by %+d s" % self.clock_step_s
        if self.lasting():
            text += ", to the end" if self.to_the_end else \
                ", lifted %d steps later" % self.lift_after_steps
        return text


class Folders:
    """The run's folders on tmpfs mounts of their own (in the run's private mount
    namespace), which a fault fills or makes read-only."""

    def __init__(self, home, log):
        self.home = home
        self.log = log
        self.mounted = []

    def path(self, name):
        return os.path.join(self.home, name)

    def mount_all(self):
        for name, size in MOUNTED_FOLDERS.items():
            folder = self.path(name)
            os.makedirs(folder, mode=0o700, exist_ok=True)
            run(["mount", "-t", "tmpfs", "-o", "size=%s,mode=0700" % size, "scenario-" + name,
                 folder])
            self.mounted.append(folder)

    def filler(self, name):
        # Beside the telephone's folder, on the same disk.
        return os.path.join(self.path(name), ".scenario-filler")

    def fill(self, name, free_bytes):
        """Fills the folder's disk up to `free_bytes`."""
        path = self.filler(name)
        chunk = b"\0" * (1 << 20)
        # Unbuffered: the disk's end is met by a write, not by the close.
        with open(path, "ab", buffering=0) as out:
            while True:
                stat = os.statvfs(self.path(name))
                room = stat.f_bavail * stat.f_frsize - free_bytes
                if room <= 0:
                    break
                try:
                    out.write(chunk[:min(len(chunk), room)])
                except OSError:
                    break
        self.log("fault: %s filled, %d bytes left" % (
            name, os.statvfs(self.path(name)).f_bavail * os.statvfs(self.path(name)).f_frsize))

    def empty(self, name):
        try:
            os.unlink(self.filler(name))
        except FileNotFoundError:
            pass

    def read_only(self, name, on):
        """Remounts the folder's disk read-only or writable again; a moment's writer makes
        the remount wait."""
        deadline = time.monotonic() + 30
        options = "remount,ro" if on else "remount,rw"
        while True:
            done = subprocess.run(["mount", "-o", options, self.path(name)],
                                  capture_output=True, text=True)
            if done.returncode == 0:
                return
            if time.monotonic() > deadline:
                raise RuntimeError("cannot remount %s %s: %s" % (name, options,
                                                                 done.stderr.strip()))
            time.sleep(0.05)

    def unmount_all(self):
        """Unmounts the folders, keeping what the telephone left in them (without the
        filler) in the folders beneath, for the checks and a kept home."""
        for folder in reversed(self.mounted):
            keep = folder + ".kept"
            shutil.copytree(folder, keep, symlinks=True,
                            ignore=shutil.ignore_patterns(".scenario-filler"))
            subprocess.run(["umount", "-l", folder], capture_output=True)
            shutil.rmtree(folder, ignore_errors=True)
            os.rename(keep, folder)
        self.mounted = []


def run(command):
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError("%s failed: %s" % (" ".join(command), done.stderr.strip()))


def highest_descriptor(pid):
    return max(int(n) for n in os.listdir("/proc/%d/fd" % pid))


def address_space(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024
    raise RuntimeError("no VmSize for process %d" % pid)


class Injector:
    """Carries out a plan against a running scenario: `inject` at the planned moment,
    `lift` when the plan says so; keeps the moments for the oracle."""

    def __init__(self, plan, scenario):
        self.plan = plan
        self.scenario = scenario
        self.log = scenario.log
        self.started = None      # wall-clock moment of the injection
        self.lifted = None       # wall-clock moment it was lifted (None: lasted to the end)
        self.steps_since = None
        self.timer = None
        self.lock = threading.Lock()
        self.limited_pids = []
        self.error = None
        self.clock_file = None
        self.clock_offsets = [(0.0, 0)]  # (moment, offset in seconds) for the telephone

    # ---- the telephone's environment --------------------------------------------------

    def telephone_environment(self, env):
        """What the telephone's process needs for the plan: the clock's offset file."""
        env = dict(env)
        if self.plan.kind == CLOCK_STEP:
            library = faketime_library()
            self.clock_file = os.path.join(self.scenario.home, "sim", "clock-offset")
            if not os.path.exists(self.clock_file):
                with open(self.clock_file, "w") as out:
                    out.write("+0\n")
            env.update({
                "LD_PRELOAD": library,
                "FAKETIME_TIMESTAMP_FILE": self.clock_file,
                "FAKETIME_CACHE_DURATION": "1",
                # The monotonic clock never steps: only the wall clock does.
                "FAKETIME_DONT_FAKE_MONOTONIC": "1",
                "NO_FAKE_STAT": "1",
            })
            # The sanitizer's runtime wants to come first; the clock's library comes before it.
            env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
        if self.plan.kind == ADDRESS_SPACE_LIMIT:
            # An allocation the limit refuses is the program's to handle (std::bad_alloc),
            # not the sanitizer's end of the process.
            env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":allocator_may_return_null=1"
        return env

    # ---- the moments ------------------------------------------------------------------

    def before_step(self, index):
        """Called before each step (and once more, index None, before the end)."""
        if self.started is None and self.timer is None and (
                index is None or index == self.plan.at_step):
            delay = self.plan.delay_s
            if self.plan.kind == NETWORK_KILLED or (index is None and
                                                    self.plan.kind == DISPLAY_KILLED):
                # The harness's own commands to the network are not cut off halfway: the
                # kill comes between two steps. A display killed at the end is the end.
                self.inject()
                return
            self.timer = threading.Timer(delay, self.inject_in_background)
            self.timer.daemon = True
            self.timer.start()
            return
        if self.started is not None and self.lifted is None and self.plan.lasting() and \
                not self.plan.to_the_end and index is not None:
            self.steps_since += 1
            if self.steps_since >= self.plan.lift_after_steps:
                self.lift()

    def before_end(self):
        """Just before the telephone is ended: a fault not yet injected comes now (its
        delay may carry it into the stop), and one due to be lifted is lifted."""
        if self.started is None and self.timer is None:
            self.before_step(None)
        elif self.started is not None and self.lifted is None and self.plan.lasting() and \
                not self.plan.to_the_end:
            self.lift()

    def inject_in_background(self):
        try:
            self.inject()
        except Exception as error:  # noqa: BLE001 - reported as the run's problem
            self.error = "the fault could not be injected: %s" % error
            self.log("fault: " + self.error)

    def inject(self):
        with self.lock:
            if self.started is not None:
                return
            plan = self.plan
            kind = plan.kind
            scenario = self.scenario
            self.log("fault: inject " + plan.describe())
            if kind in (SETTINGS_FULL, DATA_FULL, RECORDINGS_FULL):
                scenario.folders.fill(FOLDER_FAULTS[kind], plan.free_bytes)
            elif kind == SETTINGS_READ_ONLY:
                scenario.folders.read_only("config", True)
            elif kind in (DESCRIPTOR_LIMIT, ADDRESS_SPACE_LIMIT):
                self.limit(scenario.phone_pid())
            elif kind == NETWORK_STOPPED:
                scenario.network.pause(plan.network_pause_s)
            elif kind == NETWORK_KILLED:
                nudged = scenario.network.kill_and_restart(plan.network_pause_s,
                                                           nudge=scenario.user_looks)
                # The parked calls went with the network.
                scenario.parked.clear()
                if nudged is not None:
                    scenario.problems.append(
                        "the telephone did not register again within 30 s after the CAPI "
                        "server came back, only after the user at it did: %s" % nudged)
            elif kind == CLOCK_STEP:
                with open(self.clock_file + ".new", "w") as out:
                    out.write("%+d\n" % plan.clock_step_s)
                os.replace(self.clock_file + ".new", self.clock_file)
                self.clock_offsets.append((time.time(), plan.clock_step_s))
            elif kind == DISPLAY_KILLED:
                scenario.phone.kill_display()
            self.started = time.time()
            self.steps_since = 0
            scenario.note("fault: %s" % plan.describe())

    def limit(self, pid):
        if pid is None:
            return
        if self.plan.kind == DESCRIPTOR_LIMIT:
            soft, hard = resource.prlimit(pid, resource.RLIMIT_NOFILE)
            limit = highest_descriptor(pid) + 1 + self.plan.spare_descriptors
            resource.prlimit(pid, resource.RLIMIT_NOFILE, (min(limit, hard), hard))
            self.limited_pids.append((pid, resource.RLIMIT_NOFILE, soft, hard))
            self.log("fault: descriptors of %d limited to %d (was %d)" % (pid, limit, soft))
        else:
            soft, hard = resource.prlimit(pid, resource.RLIMIT_AS)
            limit = address_space(pid) + self.plan.spare_address_space
            if self.scenario.sanitized:
                limit += SANITIZER_SPARE_ADDRESS_SPACE
            resource.prlimit(pid, resource.RLIMIT_AS, (limit, hard))
            self.limited_pids.append((pid, resource.RLIMIT_AS, soft, hard))
            self.log("fault: address space of %d limited to %d MB" % (pid, limit >> 20))

    def phone_started(self, pid):
        """A telephone started while a lasting limit holds gets it too, once it said it
        started (a sanitizer's runtime maps its shadow first)."""
        with self.lock:
            if self.started is not None and self.lifted is None and \
                    self.plan.kind in (DESCRIPTOR_LIMIT, ADDRESS_SPACE_LIMIT):
                self.limit(pid)

    def sanitizer_ran_out(self):
        """Whether a sanitizer's own mapping or descriptor failed under the limit: the run
        then says nothing about the telephone."""
        if not self.scenario.sanitized:
            return False
        marks = {ADDRESS_SPACE_LIMIT: SANITIZER_OUT_OF_ADDRESS_SPACE,
                 DESCRIPTOR_LIMIT: SANITIZER_OUT_OF_DESCRIPTORS}.get(self.plan.kind, ())
        return any(text in line for phone in self.scenario.phones
                   for line in phone.reader.seen for text in marks)

    def lift(self):
        with self.lock:
            if self.timer is not None:
                self.timer.cancel()
            if self.started is None or self.lifted is not None:
                return
            kind = self.plan.kind
            folders = self.scenario.folders
            if kind in (SETTINGS_FULL, DATA_FULL, RECORDINGS_FULL):
                folders.empty(FOLDER_FAULTS[kind])
            elif kind == SETTINGS_READ_ONLY:
                folders.read_only("config", False)
            elif kind in (DESCRIPTOR_LIMIT, ADDRESS_SPACE_LIMIT):
                for pid, which, soft, hard in self.limited_pids:
                    try:
                        resource.prlimit(pid, which, (soft, hard))
                    except (ProcessLookupError, PermissionError):
                        pass
            self.lifted = time.time()
            self.log("fault: lifted")
            self.scenario.note("fault lifted: %s" % kind)

    def finish(self):
        """After the run: a fault still in force is lifted (the checks read the files)."""
        if self.timer is not None:
            self.timer.cancel()
            self.timer.join(timeout=30)
        if self.started is not None and self.lifted is None and self.plan.lasting():
            self.lift()
            self.lifted = None  # for the oracle it lasted to the end

    # ---- for the oracle ---------------------------------------------------------------

    def window(self):
        """(start, end) of the fault in wall-clock seconds; end None: to the end."""
        if self.started is None:
            return None
        return (self.started, self.lifted)

    def clock_offset_at(self, moment):
        """The offset of the telephone's clock at `moment`, and whether the moment lies so
        near a step that either offset may hold (the clock's library reads its file once a
        second)."""
        offset = 0
        near = False
        for at, value in self.clock_offsets[1:]:
            if moment >= at + 2.5:
                offset = value
            elif moment >= at - 1.5:
                near = True
        return offset, near


def tools_missing(window_program_possible):
    """What the fault injection needs and this machine lacks, as a text; None when all is
    there."""
    missing = [tool for tool in ("mount", "umount") if shutil.which(tool) is None]
    if faketime_library() is None:
        missing.append("libfaketime (Debian package faketime)")
    return ", ".join(missing) if missing else None
