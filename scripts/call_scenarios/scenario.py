"""One randomized call scenario: what users and the network do, drawn from a seed.

The telephone (kvdaemon) and the simulated network run in a home of their own. Each step
is chosen among the actions the present state of the lines allows (dial out, calls in,
accept, reject, hold, park, toggle, conference, transfer, recording, the answering
machine, the far end hanging up), carried out, and followed by a wait for the state it
must lead to; between steps the user thinks for a time drawn from the seed. The run ends
with the telephone ended in a way drawn from the seed. What the harness expects of each
call beyond the network's own record (whether it was recorded, whether the answering
machine took it) is kept in `expectations`.

With a fault plan (`scripts/scenarios --faults`) one failure of the machine comes at a
random moment (faults.py), and a quarter of the seeds run the window program (korvane2 on
a display of their own) in place of kvdaemon, with the actions it can be driven to."""

import os
import random
import signal
import subprocess
import time

from call_scenarios import faults, network
from call_scenarios.network_service import Network
from call_scenarios.processes import ProgramError, Telephone
from call_scenarios.window_phone import Display, RemoteControl, WindowTelephone, free_udp_port

IDLE, SETUP, CONNECTED, HELD, PARKED_STATE, CONFERENCE = 0, 2, 5, 14, 9, 22
SETTINGS = r"Software\Dravenholt Software\Korvane 2\Settings"
ENDINGS = ("-X", "SIGTERM", "SIGHUP", "kill -9", "network drops the calls")
# Every stop ends within this many seconds.
STOP_LIMIT_S = 30
# The answering machine of the default profile answers after this many seconds, and its
# announcement and beep take about eight seconds before it records.
MACHINE_DELAY_S = 4
MACHINE_RECORDS_AFTER_S = 9


class Stuck(Exception):
    """The telephone did not reach the state an action must lead to."""


class Expectation:
    """What the harness knows of one call beyond the network's record."""

    def __init__(self, sim_id, direction, remote):
        self.sim_id = sim_id
        self.direction = direction
        self.remote = remote
        self.recorded = False    # the user's recording ran while it was connected
        self.machine = False     # the answering machine took it
        self.machine_recorded = None  # True: the caller spoke after the beep; False: hung up before


class Scenario:
    def __init__(self, seed, binaries, home, log, plan=None, sanitized=False):
        """`plan`: the fault of the seed (faults.Plan), or None for a run without;
        `sanitized`: the programs are a sanitizer build."""
        self.seed = seed
        self.rng = random.Random(seed)
        self.bin = binaries
        self.home = home
        self.log = log
        self.phone = None
        self.expectations = {}   # by simulator call id
        self.problems = []       # what went wrong beyond the journal (stuck, exit codes)
        self.ending = None
        self.steps = []
        self.parked = {}         # park code -> simulator call id
        self.recording_switch = False
        self.machine_on = False
        self.next_number = 0
        self.kill_moment = None
        self.plan = plan
        self.sanitized = sanitized
        self.phone_ready = False  # the telephone said it started
        self.window = plan is not None and plan.window
        self.program = "korvane2" if self.window else "kvdaemon"
        self.injector = faults.Injector(plan, self) if plan is not None else None
        self.folders = faults.Folders(home, log) if plan is not None else None
        self.network = None
        self.display = None
        self.remote = None
        self.remote_port = None
        self.phones = []         # every telephone process the run started, in order
        self.stops = []          # (how, start, end) of every stop
        self.ended_by_itself = None
        self.settings_writes = []  # wall-clock moments of the switches that write a setting
        self.recording_starts = []  # wall-clock moments a recording began

    # ---- set-up -------------------------------------------------------------------------

    def environment(self):
        env = dict(os.environ)
        for key in ("LANG", "LC_ALL", "LANGUAGE"):
            env.pop(key, None)
        env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "XDG_STATE_HOME": os.path.join(self.home, "state"),
            "XDG_RUNTIME_DIR": os.path.join(self.home, "run"),
            "ASAN_OPTIONS": env.get("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=1"),
            # The virtual sound devices: a machine with a sound card plays nothing.
            "KORVANE_SOUND": "virtual",
        })
        return env

    def kvreg(self, *arguments):
        subprocess.run([self.bin("kvreg")] + list(arguments), env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)

    def start(self):
        if self.folders is not None:
            self.folders.mount_all()
        for folder in ("config", "data", "cache", "state", "run", "sim"):
            os.makedirs(os.path.join(self.home, folder), mode=0o700, exist_ok=True)
        self.env = self.environment()
        config = os.path.join(self.home, "sim", "sim.conf")
        # Drawn for the seeds' sake (it once chose the network's no-answer time).
        self.rng.choice((8000, 15000, 60000))
        with open(config, "w") as out:
            out.write(network.configuration())
        self.network = Network(self.bin("isdnsim"), config, os.path.join(self.home, "sim"),
                               self.env, self.log)
        with open(os.path.join(self.home, ".capi20rc"), "w") as rc:
            rc.write("REMOTE rcapi 127.0.0.1 %d\nTRACELEVEL 0\n" % self.network.port)
        self.own_number = self.rng.choice(network.OWN_NUMBERS)
        self.kvreg("set", SETTINGS, "CapiMaxCon", "dword", "2")
        self.kvreg("set", SETTINGS + r"\Numbers", "OwnMsn", "sz", self.own_number)
        if self.plan is not None:
            # Recordings go to a disk of their own, which a fault may fill.
            self.kvreg("set", SETTINGS, "MessageDir", "sz", self.folders.path("recordings"))
        if self.window:
            self.display = Display(os.path.join(self.home, "sim"))
            self.remote = RemoteControl()
            self.remote_port = free_udp_port()
            self.kvreg("set", SETTINGS + r"\Remote", "EnableServer", "dword", "1")
            self.kvreg("set", SETTINGS + r"\Remote", "ListenPort", "dword", str(self.remote_port))
        self.start_phone(self.program)

    @property
    def sim(self):
        return self.network

    def phone_environment(self):
        env = self.env
        if self.injector is not None:
            env = self.injector.telephone_environment(env)
        if self.window:
            supp = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
                os.path.abspath(__file__)))), "tests", "controls", "lsan_desktop.supp")
            env = dict(env, LSAN_OPTIONS=(env.get("LSAN_OPTIONS", "") +
                                          ":suppressions=" + supp).lstrip(":"))
        return env

    def start_phone(self, name):
        self.phone_ready = False
        env = self.phone_environment()
        if self.window:
            grabber = os.path.join(os.path.dirname(os.path.dirname(self.bin("korvane2"))),
                                   "tests", "app", "screen_grab")
            self.phone = WindowTelephone(self.bin("korvane2"), env, self.home, name,
                                         self.display, self.remote, self.remote_port, self.log,
                                         self.network.calls, grabber)
            self.phones.append(self.phone)
            self.phone.follow_trace(os.path.join(self.home, "data", "Korvane 2", "debug.txt"))
            if not self.phone.started(120):
                raise ProgramError("the telephone did not start (see %s.out)" % name)
        else:
            self.phone = Telephone(self.bin("kvdaemon"), env, self.home, name)
            self.phones.append(self.phone)
            if not self.phone.wait_for("kvdaemon: started (0)", 60):
                raise ProgramError("the telephone did not start (see %s.out)" % name)
        self.phone_ready = True
        if self.injector is not None:
            self.injector.phone_started(self.phone.process.pid)

    def user_looks(self):
        """What a user at the telephone does when it seems stuck: closes its message
        boxes. Returns what was done, or None."""
        if not self.window:
            return None
        before = len(self.phone.dialog_moments)
        self.phone.close_dialogs()
        titles = [t for _, t in self.phone.dialog_moments[before:]]
        return "closed the message boxes %s" % titles if titles else None

    def phone_pid(self):
        """The running telephone's process, once it said it started."""
        if self.phone is None or not self.phone_ready or self.phone.process.poll() is not None:
            return None
        return self.phone.process.pid

    # ---- the lines ----------------------------------------------------------------------

    def lines(self):
        return self.phone.lines()

    def wait_lines(self, condition, what, timeout=15):
        """Polls the telephone's lines until `condition` holds for them."""
        deadline = time.monotonic() + timeout
        while True:
            states = self.lines()
            if condition(states):
                return states
            if time.monotonic() > deadline:
                raise Stuck("%s: not reached within %d s; lines %s" % (what, timeout,
                                                                      describe(states)))
            time.sleep(0.1)

    def line_of(self, states, expectation):
        for number, line in states.items():
            if line["state"] != IDLE and line["direction"] == expectation.direction and \
                    same_number(line["remote"], expectation.remote):
                return number
        return None

    def calls_on_lines(self, states):
        """(line, expectation) of every busy line whose call the harness knows."""
        out = []
        for number, line in sorted(states.items()):
            if line["state"] == IDLE:
                continue
            for e in self.expectations.values():
                if line["direction"] == e.direction and same_number(line["remote"], e.remote):
                    out.append((number, e))
                    break
        return out

    def note(self, text):
        self.steps.append(text)
        self.log("step: " + text)

    def message_folder(self):
        """Where the recordings go."""
        if self.folders is not None:
            return self.folders.path("recordings")
        return os.path.join(self.home, "data", "Korvane 2")

    # ---- actions ------------------------------------------------------------------------

    def fresh_number(self, prefix):
        self.next_number += 1
        return "%s%03d" % (prefix, self.next_number)

    def sim_call_id(self, direction, remote):
        """The id of the newest call of the network with this direction and number."""
        found = None
        for record in self.network.calls().values():
            if record["direction"] == direction and same_number(record["remote"], remote):
                found = record["id"]
        return found

    def dial_out(self, states):
        outcome = self.rng.choice(["answered"] * 4 + ["charged"] * 2 +
                                  ["busy", "no answer", "unallocated", "rejected", "demo"])
        if outcome == "demo":
            busy = {e.remote for _, e in self.calls_on_lines(states)}
            free = [n for n in network.DEMO_PARTIES if n not in busy]
            if not free:
                return
            number = self.rng.choice(free)
            outcome = network.DEMO_PARTIES[number]
        else:
            number = self.fresh_number("7")
            if outcome != "unallocated":
                script = network.PARTY_SCRIPTS[outcome].format(
                    answer_ms=self.rng.randint(200, 2500),
                    amount=self.rng.choice(("0.12", "1.50", "2.04", "13.70")))
                self.network.ok("party %s name=P%s script=%s" % (number, number,
                                                            quoted(script)))
        self.note("dial %s (%s)" % (number, outcome))
        ok, reply = self.phone.command("dial " + number)
        if not ok:
            self.note("the telephone refused to dial: %s" % reply[-1])
            return
        sim_id = self.wait_sim_call("out", number)
        e = Expectation(sim_id, "out", number)
        self.expectations[sim_id] = e
        if outcome in ("answered", "charged"):
            if self.settle(e, CONNECTED, "call to %s connected" % number):
                self.connected(e)
        elif outcome in ("busy", "unallocated", "rejected"):
            self.settle(e, None, "call to %s (%s) ended" % (number, outcome))
        else:
            self.network.wait_state(sim_id, "alerting")

    def wait_sim_call(self, direction, number, timeout=15):
        deadline = time.monotonic() + timeout
        while True:
            sim_id = self.sim_call_id(direction, number)
            if sim_id is not None:
                return sim_id
            if time.monotonic() > deadline:
                raise Stuck("the network saw no call %s %s" % (direction, number))
            time.sleep(0.1)

    def settle(self, e, state, what, timeout=15):
        """Waits until the call is in `state` (None: off the lines); a call the network
        ended meanwhile (a caller who gave up, the network's no-answer time) counts as
        settled too."""
        deadline = time.monotonic() + timeout
        while True:
            states = self.lines()
            now = self.line_state(states, e)
            if now == state:
                return True
            if now is None and self.sim_cleared(e):
                self.note("the network ended call %d meanwhile" % e.sim_id)
                return False
            if time.monotonic() > deadline:
                raise Stuck("%s: not reached within %d s; lines %s" % (what, timeout,
                                                                      describe(states)))
            time.sleep(0.1)

    def sim_cleared(self, e):
        record = self.network.calls().get(e.sim_id)
        return record is not None and record["state"] == "cleared"

    def line_state(self, states, e):
        line = self.line_of(states, e)
        return None if line is None else states[line]["state"]

    def connected(self, e):
        """The call just connected on its line: the recording switch records it."""
        if self.recording_switch and not e.machine:
            e.recorded = True
            self.recording_starts.append(time.time())

    def connected_again(self, *calls):
        """Calls back in the connected state (retrieved, toggled, out of a conference, taken
        back from the park): while the recording switch is on, the telephone may record them
        from there on."""
        for e in calls:
            if self.recording_switch and not e.machine and not e.recorded:
                e.recorded = "maybe"

    def call_in(self, states):
        number = self.fresh_number("301234")
        own = self.rng.choice(network.OWN_NUMBERS)
        self.note("call in from %s to %s" % (number, own))
        sim_id = self.network.place_call("from=%s to=%s cip=16 script=echo" % (number, own))
        e = Expectation(sim_id, "in", number)
        self.expectations[sim_id] = e
        if not self.settle(e, SETUP, "call from %s ringing" % number):
            return
        if self.machine_on:
            # The machine answers after a few seconds: the user decides before it does.
            line = self.line_of(self.lines(), e)
            if line is None:
                return
            choice = self.rng.choice(("accept", "reject", "machine", "machine", "gives up"))
            if choice == "accept":
                self.accept(line, e)
            elif choice == "reject":
                self.reject(line, e)
            elif choice == "machine":
                self.let_machine_take(line, e)
            else:
                self.caller_gives_up(line, e)

    def accept(self, line, e):
        self.note("accept line %d" % line)
        self.phone.command("accept %d" % line)
        if self.settle(e, CONNECTED, "call on line %d accepted" % line):
            self.connected(e)

    def reject(self, line, e):
        self.note("reject line %d" % line)
        self.phone.command("reject %d" % line)
        self.settle(e, None, "call on line %d rejected" % line)

    def hang_up(self, line, e):
        self.note("hang up line %d" % line)
        self.phone.command("hangup %d" % line)
        self.settle(e, None, "line %d hung up" % line)

    def far_end_hangs_up(self, line, e):
        cause = self.rng.choice((16, 16, 31, 41))
        self.note("the far end of line %d hangs up (cause %d)" % (line, cause))
        self.network.hangup(e.sim_id, cause)
        self.settle(e, None, "line %d cleared by the far end" % line)

    def hold(self, line, e):
        self.note("hold line %d" % line)
        ok, _ = self.phone.command("hold %d" % line)
        if ok:
            self.settle(e, HELD, "line %d held" % line)

    def retrieve(self, line, e):
        self.note("retrieve line %d" % line)
        ok, _ = self.phone.command("retrieve %d" % line)
        if ok and self.settle(e, CONNECTED, "line %d retrieved" % line):
            self.connected_again(e)

    def park(self, line, e):
        code = str(self.rng.randint(1, 99))
        while code in self.parked:
            code = str(self.rng.randint(1, 99))
        self.note("park line %d as %s" % (line, code))
        ok, _ = self.phone.command("park %d %s" % (line, code))
        if ok and self.settle(e, None, "line %d parked" % line):
            self.parked[code] = e.sim_id

    def unpark(self, states):
        free = [n for n, l in sorted(states.items()) if l["state"] == IDLE]
        if not free or not self.parked:
            return
        code = self.rng.choice(sorted(self.parked))
        line = self.rng.choice(free)
        e = self.expectations[self.parked[code]]
        self.note("unpark %s on line %d" % (code, line))
        ok, _ = self.phone.command("unpark %d %s" % (line, code))
        if not ok:
            return
        del self.parked[code]
        # The call comes back on the line the unpark used.
        self.wait_lines(lambda s: s.get(line, {}).get("state") == CONNECTED,
                        "parked call %s back on line %d" % (code, line))
        self.connected_again(e)

    def record(self, line, e, on):
        self.note("recording %s on line %d" % ("on" if on else "off", line))
        self.settings_writes.append(time.time())
        self.phone.command("record %d %s" % (line, "on" if on else "off"))
        self.recording_switch = on
        if on:
            e.recorded = True
            self.recording_starts.append(time.time())
            # The switch is the telephone's: its other connected calls may be recorded too.
            self.connected_again(*[other for _, other in self.calls_on_lines(self.lines())])

    def switch_machine(self):
        self.machine_on = not self.machine_on
        self.note("answering machine %s" % ("on" if self.machine_on else "off"))
        self.settings_writes.append(time.time())
        self.phone.command("machine %s" % ("on" if self.machine_on else "off"))

    def let_machine_take(self, line, e):
        """The caller lets it ring until the machine answers, then speaks (or not)."""
        self.note("line %d rings until the machine takes it" % line)
        self.wait_lines(lambda s: any(l["machine"] and l["connected"]
                                      for n, l in s.items() if n == self.line_of(s, e)),
                        "the machine takes line %d" % line, timeout=MACHINE_DELAY_S + 10)
        e.machine = True
        taken = time.monotonic()
        if self.rng.random() < 0.5:
            stay, e.machine_recorded = self.rng.uniform(0.5, 3.0), False
        else:
            stay, e.machine_recorded = MACHINE_RECORDS_AFTER_S + self.rng.uniform(1.5, 4), True
            self.recording_starts.append(time.time() + MACHINE_RECORDS_AFTER_S - 1)
        # The caller speaks for a while (the network's clock, not the telephone's).
        while time.monotonic() < taken + stay:
            time.sleep(0.1)
        self.note("the caller on line %d hangs up after %.1f s with the machine" % (line, stay))
        self.network.hangup(e.sim_id)
        self.settle(e, None, "the machine's call on line %d ended" % line)

    def two_calls(self, first, second):
        """Toggle, conference or transfer with the connected and the held call."""
        (a, ea), (b, eb) = first, second
        action = self.rng.choice(("toggle", "toggle", "conference", "transfer"))
        self.note("%s lines %d and %d" % (action, a, b))
        ok, _ = self.phone.command("%s %d %d" % (action, a, b))
        if not ok:
            return
        if action == "toggle":
            self.wait_lines(lambda s: sorted((self.line_state(s, ea), self.line_state(s, eb)))
                            == [CONNECTED, HELD], "lines %d and %d toggled" % (a, b))
            self.connected_again(ea, eb)
        elif action == "conference":
            self.wait_lines(lambda s: self.line_state(s, ea) == CONFERENCE and
                            self.line_state(s, eb) == CONFERENCE,
                            "lines %d and %d in a conference" % (a, b))
            self.connected_again(ea, eb)
        else:
            self.wait_lines(lambda s: self.line_of(s, ea) is None and
                            self.line_of(s, eb) is None, "lines %d and %d transferred" % (a, b))
            # The network joined the two parties; they talk on without the line, and both
            # hang up at once.
            self.network.hangups_at_once([e.sim_id for e in (ea, eb)])

    def end_conference(self, line, others):
        self.note("end the conference on line %d" % line)
        ok, _ = self.phone.command("endconference %d" % line)
        if ok:
            self.wait_lines(lambda s: sorted(self.line_state(s, e) for e in others) ==
                            [CONNECTED, HELD], "conference on line %d ended" % line)
            self.connected_again(*others)

    # ---- one step -----------------------------------------------------------------------

    def step(self):
        states = self.lines()
        calls = self.calls_on_lines(states)
        free = [n for n, l in states.items() if l["state"] == IDLE]
        by_state = {}
        for line, e in calls:
            by_state.setdefault(states[line]["state"], []).append((line, e))
        choices = []  # (weight, action)
        # The window program is driven with one call at a time: its remote control
        # accepts and hangs up every call at once.
        room = not calls and all(l["state"] == IDLE for l in states.values()) \
            if self.window else free and len(calls) < 2
        if room:
            choices.append((3, lambda: self.dial_out(states)))
            choices.append((3, lambda: self.call_in(states)))
            if self.parked:
                choices.append((4, lambda: self.unpark(states)))
        for line, e in by_state.get(SETUP, []):
            if e.direction == "in":
                choices.append((3, lambda l=line, e=e: self.accept(l, e)))
                choices.append((1, lambda l=line, e=e: self.reject(l, e)))
                choices.append((1, lambda l=line, e=e: self.caller_gives_up(l, e)))
            else:
                choices.append((2, lambda l=line, e=e: self.hang_up(l, e)))
                choices.append((1, lambda l=line, e=e: self.network_gives_up(l, e)))
        for line, e in by_state.get(CONNECTED, []):
            if states[line]["machine"]:
                continue
            choices.append((2, lambda l=line, e=e: self.hang_up(l, e)))
            choices.append((2, lambda l=line, e=e: self.far_end_hangs_up(l, e)))
            if self.window:
                continue  # no hold, park or recording switch from outside the window
            choices.append((2, lambda l=line, e=e: self.hold(l, e)))
            choices.append((1, lambda l=line, e=e: self.park(l, e)))
            choices.append((1, lambda l=line, e=e: self.record(l, e, not self.recording_switch)))
        held = by_state.get(HELD, [])
        active = by_state.get(CONNECTED, [])
        for line, e in held:
            if not active:
                choices.append((3, lambda l=line, e=e: self.retrieve(l, e)))
            choices.append((1, lambda l=line, e=e: self.far_end_hangs_up(l, e)))
        if held and active and not states[active[0][0]]["machine"]:
            choices.append((4, lambda: self.two_calls(active[0], held[0])))
        conference = by_state.get(CONFERENCE, [])
        if len(conference) == 2:
            choices.append((3, lambda: self.end_conference(conference[0][0],
                                                           [e for _, e in conference])))
            choices.append((1, lambda: self.far_end_hangs_up(*conference[1])))
        choices.append((1, self.switch_machine))
        choices.append((2, self.think))
        total = sum(weight for weight, _ in choices)
        pick = self.rng.uniform(0, total)
        for weight, action in choices:
            pick -= weight
            if pick <= 0:
                action()
                return
        choices[-1][1]()

    def network_gives_up(self, line, e):
        """Nobody answered the dialled call for too long: the network clears it."""
        self.note("the network gives up on the unanswered call on line %d" % line)
        self.network.hangup(e.sim_id, 19)
        self.settle(e, None, "the unanswered call on line %d cleared" % line)

    def caller_gives_up(self, line, e):
        self.note("the caller on line %d gives up" % line)
        self.network.hangup(e.sim_id)
        self.settle(e, None, "the call on line %d given up" % line)

    def think(self):
        pause = self.rng.uniform(0.2, 2.5)
        self.note("think %.1f s" % pause)
        end = time.monotonic() + pause
        while time.monotonic() < end:
            time.sleep(0.05)

    # ---- the end ------------------------------------------------------------------------

    def run(self):
        self.start()
        try:
            for index in range(self.rng.randint(3, 14)):
                if self.injector is not None:
                    self.injector.before_step(index)
                self.step()
                self.think_between()
            self.unpark_everything()
        except (Stuck, ProgramError) as error:
            if not self.phone_ended_by_itself():
                # The telephone runs but did not do what it was asked (or did not answer).
                self.problems.append("stuck: %s" % error)
                self.note("stuck: %s" % error)
        self.ending = self.rng.choice(ENDINGS)
        if self.injector is not None and self.ended_by_itself is None:
            self.injector.before_end()
            if self.plan.kind == faults.DISPLAY_KILLED:
                self.phone_ended_by_itself()
        if self.ended_by_itself is not None:
            self.ending = "ended by itself"
            self.after_own_end()
        else:
            self.end()
        if self.injector is not None:
            self.injector.finish()
            if self.injector.error:
                self.problems.append(self.injector.error)

    def phone_ended_by_itself(self):
        """Whether the telephone has ended without being told to (its display killed, or
        a crash); waits up to the stop's limit for it when its display was killed. Notes
        its end once."""
        if self.ended_by_itself is not None:
            return True
        display_gone = self.display is not None and self.display.process.poll() is not None
        code = self.phone.wait(STOP_LIMIT_S if display_gone else 0)
        if code is None:
            if display_gone:
                self.ended_by_itself = (None, time.time())
                self.problems.append("the telephone did not end within %d s after its display "
                                     "went away" % STOP_LIMIT_S)
                self.phone.ensure_gone()
                return True
            return False
        self.ended_by_itself = (code, time.time())
        self.note("the telephone ended by itself with %s" % exit_text(code))
        return True

    def after_own_end(self):
        """The telephone ended by itself: without its display as on a quit (every call
        journaled, nothing left behind, an exit status below 128); any other end is a crash,
        after which the user starts it again (and that start journals what it left)."""
        code, _ = self.ended_by_itself
        expected = self.plan is not None and self.plan.kind == faults.DISPLAY_KILLED and \
            self.injector.started is not None
        if code is not None and (code < 0 or code >= 128 or not expected):
            self.problems.append("the telephone ended by itself with %s%s" % (
                exit_text(code), " when its display went away" if expected else
                " during the scenario"))
        if not expected:
            self.start_phone(self.program + "-again")
            self.stop_phone("SIGTERM")
        self.hang_up_what_remains()

    def think_between(self):
        pause = self.rng.uniform(0.0, 1.0)
        end = time.monotonic() + pause
        while time.monotonic() < end:
            time.sleep(0.05)

    def unpark_everything(self):
        """A parked call is taken back before the end: a telephone that ends while its call
        waits in the network leaves the journal nothing to tell yet."""
        while self.parked:
            states = self.lines()
            if not any(l["state"] == IDLE for l in states.values()):
                line, e = self.calls_on_lines(states)[0]
                self.hang_up(line, e)
                continue
            self.unpark(states)

    def end(self):
        self.note("end: %s" % self.ending)
        if self.ending == "network drops the calls":
            for record in self.network.calls().values():
                if record["state"] != "cleared":
                    self.network.hangup(record["id"], self.rng.choice((16, 31, 38, 41)))
            try:
                self.wait_lines(lambda s: all(l["state"] == IDLE for l in s.values()),
                                "every line cleared by the network")
            except Stuck as stuck:
                self.problems.append("stuck: %s" % stuck)
            self.stop_phone(self.rng.choice(("-X", "SIGTERM")))
        else:
            self.stop_phone(self.ending)
        if self.ending == "kill -9":
            # The next start finds what the killed one left.
            self.start_phone(self.program + "-after-kill")
            self.stop_phone("SIGTERM")
        self.hang_up_what_remains()

    def stop_phone(self, how):
        phone = self.phone
        started = time.time()
        if how == "-X":
            if self.window:
                phone.stop_with_second_start(os.path.join(self.home, "korvane2-x.out"))
            else:
                with open(os.path.join(self.home, "kvdaemon-x.out"), "ab") as out:
                    subprocess.run([self.bin("kvdaemon"), "-X"], env=self.phone_environment(),
                                   cwd=self.home, stdout=out, stderr=subprocess.STDOUT,
                                   timeout=60)
        elif how == "SIGTERM":
            phone.signal(signal.SIGTERM)
        elif how == "SIGHUP":
            phone.signal(signal.SIGHUP)
        else:
            self.kill_moment = time.time()
            phone.kill()
        code = phone.wait(STOP_LIMIT_S)
        self.stops.append((how, started, time.time()))
        if code is None:
            shown = ""
            if self.window:
                shown = " (%s)" % phone.describe_screen("hang-after-%s" % how.replace(" ", ""))
            self.problems.append("the telephone did not end within %d s after %s%s" % (
                STOP_LIMIT_S, how, shown))
            phone.ensure_gone()
            return
        if how == "kill -9":
            return
        if self.display is not None and self.display.process.poll() is not None and \
                0 <= code < 128:
            # The display was killed while the stop was under way: the telephone ended as
            # without its display (as on a quit, with status 1), whichever came first.
            self.note("the telephone's display went away during the stop (%s)" % exit_text(code))
            return
        fault_in_force = self.fault_in_force(started)
        if code < 0 or code >= 128 or (code != 0 and not (code == 3 and fault_in_force)):
            self.problems.append("the telephone ended with %s after %s" % (exit_text(code), how))
        elif code == 0 and not self.window and not fault_in_force and not any(
                "kvdaemon: stopped; data and settings saved" in line
                for line in phone.reader.seen):
            self.problems.append("the telephone ended after %s without saying it saved" % how)

    def fault_in_force(self, moment):
        """Whether a lasting fault held at `moment` (or came during the stop after it)."""
        if self.injector is None or not self.plan.lasting():
            return False
        window = self.injector.window()
        if window is None:
            return self.injector.timer is not None
        return window[1] is None or window[1] > moment

    def hang_up_what_remains(self):
        """Calls the network still carries without the line (a transfer's parties) end."""
        for record in self.network.calls().values():
            if record["state"] != "cleared":
                self.network.hangup(record["id"])
        deadline = time.monotonic() + 15
        while any(r["state"] != "cleared" for r in self.network.calls().values()):
            if time.monotonic() > deadline:
                self.problems.append("the network still carries calls at the end")
                return
            time.sleep(0.1)

    def close(self):
        if self.phone is not None:
            self.phone.ensure_gone()
        if self.network is not None:
            self.network.stop()
        if self.display is not None:
            self.display.stop()
        if self.remote is not None:
            self.remote.close()
        if self.folders is not None:
            self.folders.unmount_all()


def same_number(shown, number):
    """The telephone shows a number as the dialling rules write it: the digits it ends in
    are the number."""
    digits = "".join(c for c in shown if c.isdigit())
    return bool(number) and digits.endswith(number)


def quoted(text):
    return '"' + text + '"'


def describe(states):
    return ", ".join("%d: %d %s %s" % (n, l["state"], l["direction"], l["remote"])
                     for n, l in sorted(states.items()))


def exit_text(code):
    if code is None:
        return "no end"
    if code < 0:
        return "signal %d (%s)" % (-code, signal.Signals(-code).name)
    return "exit status %d" % code
