"""The journal against the network's record of the calls.

Every call the network connected or offered on the line must be in the journal once, with
its direction, own number, remote number, start time, connected time (within a second:
the journal keeps whole seconds), charge and recording; the journal invents nothing; every
data file, the settings and every recording load, each WAV file's header true to the bytes
it holds, and no calls-up file is left behind once the telephone ended as told.

Under a fault of the machine (faults.py) the measure moves only where the machine made it
move: the telephone's clock runs by the step it was given, a CAPI server that was stopped
answered late, one that was killed ended its calls. A journal or recording that could not
reach a full disk may be missing, but only when the telephone said so. Beyond the journal:
every failure is said in the interface's language (German here) and not over and over, and
a failure the telephone must have met is said at all."""

import datetime
import glob
import os
import re
import struct
import subprocess
import time
import wave

from call_scenarios import faults

# The journal keeps whole seconds, cut down; the two clocks meet within this much more.
CLOCK_SLACK_S = 0.6
START_SLACK_S = 1.5

# The tables of the data folder and their kinds (kvdb dump KIND FILE).
DATA_FILES = {"journal.dat": "journal", "adrbook.dat": "phonebook", "standard.aws": "aws",
              "standard.cd": "deflection", "voicebox.dat": "voicebox",
              "callplan.dat": "planner"}

# A call that was under way when the telephone was killed is not journaled by the killed
# telephone; its journal entry comes from the next start, marked with this reason, and its
# connected time runs up to the telephone's last sign of life: at most a second of the
# telephone's ticks before the kill, and the time a loaded machine lets a tick be late.
REASON_ENDED_WITH_THE_PROGRAM = 0x3FFF
TIME_BEFORE_KILL_S = 2.5


def data_folder(home):
    return os.path.join(home, "data", "Korvane 2")


def read_journal(kvdb, home, env):
    """The journal's entries as dicts, or raises with kvdb's message."""
    path = os.path.join(data_folder(home), "journal.dat")
    if not os.path.exists(path):
        return []
    out = subprocess.run([kvdb, "dump", "journal", path], env=env, capture_output=True,
                         text=True, errors="replace", timeout=60)
    if out.returncode != 0:
        raise ValueError("the journal does not load: " + out.stderr.strip())
    entries = []
    for line in out.stdout.splitlines():
        if line.startswith("record "):
            entries.append({})
        elif entries and ": " in line:
            key, _, value = line.partition(": ")
            entries[-1][key] = value
    for entry in entries:
        entry["time"] = journal_time(entry.get("Time", ""))
        entry["Duration"] = int(entry.get("Duration", "0"))
        entry["Charge"] = float(entry.get("Charge", "0"))
        entry["Direction"] = int(entry.get("Direction", "0"))
        entry["own"] = entry.get("Party1.Digits", "")
        entry["remote"] = entry.get("Party2.Digits", "")
    return entries


def journal_time(text):
    """A stored date-time (days since 30 December 1899, local time) as seconds since 1970."""
    found = re.search(r"\(([-0-9.e+]+)\)", text)
    if not found:
        return None
    days = float(found.group(1))
    local = datetime.datetime(1899, 12, 30) + datetime.timedelta(days=days)
    return time.mktime(local.timetuple()) + local.microsecond / 1e6


def expected_duration(record):
    if record["connected"] is None:
        return None
    end = record["left"] if record["left"] is not None else record["cleared"]
    return max(0.0, end - record["connected"])


def charge_amount(text):
    if not text or text == "-" or text == "free" or text.endswith("units"):
        return 0.0
    return float(text.split()[0])


class Context:
    """What the run did to the machine, as the measure needs it."""

    def __init__(self):
        self.clock_offsets = lambda moment: (0, False)
        self.pauses = []          # (start, end) the CAPI server was stopped
        self.fault = None         # the plan
        self.window = None        # (start, end or None) of a fault
        self.stops = []           # (how, start, end)
        self.said = []            # (moment, text) of every failure the telephone said
        self.boxes = []           # (moment, title) of every message box it showed
        self.records = {}         # the network's records of the calls

    @staticmethod
    def of(scenario, records):
        context = Context()
        context.records = records
        injector = scenario.injector
        if injector is not None:
            context.clock_offsets = injector.clock_offset_at
            context.fault = scenario.plan
            context.window = injector.window()
        if scenario.network is not None:
            context.pauses = list(scenario.network.paused)
        context.stops = list(scenario.stops)
        context.said = said_failures(scenario)
        context.boxes = [b for phone in scenario.phones
                         for b in getattr(phone, "dialog_moments", [])]
        return context

    def in_force(self, moment, kinds):
        """Whether a fault of `kinds` held at `moment`."""
        if self.fault is None or self.window is None or self.fault.kind not in kinds:
            return False
        start, end = self.window
        return start <= moment and (end is None or moment <= end + 1)

    def in_force_at_last_stop(self, kinds):
        stops = [s for s in self.stops if s[0] != "kill -9"]
        if not stops:
            return self.in_force(time.time(), kinds)
        _, start, end = stops[-1]
        return self.in_force(start, kinds) or self.in_force(end, kinds)

    def said_after(self, moment):
        # A message box the window program showed was said to the user too, also where its
        # trace line could not be written (no descriptor left for the trace file).
        return any(at >= moment - 1 for at, _ in self.said + self.boxes)

    def shown_moments(self, moment):
        """What the telephone's clock may have shown at `moment`: one time, or one each side
        of a step of its clock just then."""
        offset, near_step = self.clock_offsets(moment)
        shown = {moment + offset}
        if near_step:
            shown |= {moment, moment + self.fault.clock_step_s}
        return shown

    def pause_slack(self, *moments):
        """How much later than the telephone the stopped network may have seen these
        moments."""
        slack = 0.0
        for start, end in self.pauses:
            if any(m is not None and start - 1 <= m <= end + 1 for m in moments):
                slack = max(slack, end - start + 1)
        return slack


def compare(records, expectations, entries, message_folder, kill_moment, context=None):
    """The mismatches between the network's records and the journal entries, as texts."""
    context = context or Context()
    mismatches = []
    used = set()
    relevant = [r for r in sorted(records.values(), key=lambda r: r["offered"] or 0)]
    for record in relevant:
        e = expectations.get(record["id"])
        direction = 1 if record["direction"] == "out" else 0
        name = "call %d (%s %s, own %s)" % (record["id"], record["direction"],
                                           record["remote"], record["local"])
        shown = context.shown_moments(record["offered"])  # on the telephone's clock
        candidates = [i for i, j in enumerate(entries) if i not in used and
                      j["Direction"] == direction and numbers_match(j["remote"],
                                                                    record["remote"])]

        def distance(i):
            return min(abs((entries[i]["time"] or 0) - moment) for moment in shown)

        candidates.sort(key=distance)
        lost_at_kill = (kill_moment is not None and record["ended-by"] == "application-gone"
                        and record["cleared"] is not None and record["cleared"] >= kill_moment - 2)
        if not candidates or distance(candidates[0]) > START_SLACK_S + 60 + \
                context.pause_slack(record["offered"]):
            mismatches.extend(missing_call(name, record, context))
            continue
        index = candidates[0]
        used.add(index)
        entry = entries[index]
        problems = check_entry(record, e, entry, message_folder, lost_at_kill, context)
        mismatches.extend("%s: %s" % (name, p) for p in problems)
    for index, entry in enumerate(entries):
        if index not in used:
            mismatches.append("invented journal entry: direction %d own %s remote %s at %s, "
                              "%d s" % (entry["Direction"], entry["own"], entry["remote"],
                                        entry.get("Time"), entry["Duration"]))
    return mismatches


def missing_call(name, record, context):
    """A call missing from the journal: a mismatch, unless its entry could not reach the
    disk (the journal's disk failed when the call ended and to the last stop, or until a
    kill -9 took what the telephone held) and the telephone said so."""
    ended = record["cleared"] or time.time()
    killed_after = any(how == "kill -9" and start >= ended for how, start, _ in context.stops)
    if (context.in_force_at_last_stop(faults.DATA_AT_RISK) or
            (killed_after and context.in_force(ended, faults.DATA_AT_RISK))) and \
            ended >= context.window[0] - 1:
        if context.said_after(context.window[0]):
            return []
        return ["%s is missing from the journal, which could not be saved (%s), and the "
                "telephone did not say so" % (name, context.fault.kind)]
    return ["%s is missing from the journal" % name]


def numbers_match(stored, number):
    digits = "".join(c for c in stored if c.isdigit())
    return digits == number or (number and digits.endswith(number))


def check_entry(record, e, entry, message_folder, lost_at_kill, context):
    problems = []
    if entry["own"] != record["local"]:
        problems.append("own number %r, the network %r" % (entry["own"], record["local"]))
    start = entry["time"]
    offset, _ = context.clock_offsets(record["offered"])
    starts = context.shown_moments(record["offered"])
    late = context.pause_slack(record["offered"])
    if start is None or not any(-START_SLACK_S - late <= start - s <= START_SLACK_S
                                for s in starts):
        shown = record["offered"] + offset
        problems.append("start %s, the network offered it %.3f s %s%s" % (
            entry.get("Time"), abs((start or 0) - shown),
            "later" if (start or 0) < shown else "earlier",
            " (the telephone's clock %+d s)" % offset if offset else ""))
    expected = expected_duration(record)
    got = entry["Duration"]
    slack = context.pause_slack(record["connected"], record["left"], record["cleared"])
    if expected is None:
        if got != 0:
            problems.append("connected %d s, the network never connected it" % got)
    elif lost_at_kill:
        if not (got >= 1 and expected - 1 - TIME_BEFORE_KILL_S - CLOCK_SLACK_S - slack <= got
                <= max(1, expected + CLOCK_SLACK_S + slack)):
            problems.append("connected %d s up to the kill, the network %.2f s" % (got, expected))
    elif not (got >= 1 and expected - 1 - CLOCK_SLACK_S - slack <= got
              <= max(1, expected + CLOCK_SLACK_S + slack)):
        problems.append("connected %d s, the network %.2f s%s" % (
            got, expected, " (ended with the CAPI server)"
            if record["ended-by"] == "network-gone" else ""))
    reason = int(entry.get("Reason", "0"))
    if lost_at_kill and reason != REASON_ENDED_WITH_THE_PROGRAM:
        problems.append("up at the kill, but not marked as such (reason 0x%04x)" % reason)
    elif not lost_at_kill and reason == REASON_ENDED_WITH_THE_PROGRAM:
        problems.append("marked as up at a kill; the network ended it otherwise")
    want_charge = charge_amount(record["charge"])
    if abs(entry["Charge"] - want_charge) > 0.005:
        problems.append("charge %.2f, the network sent %s" % (entry["Charge"],
                                                             record["charge"]))
    problems.extend(check_recording(e, entry, message_folder, expected is not None,
                                    recording_at_risk(record, context)))
    return problems


def recording_at_risk(record, context):
    """Whether the call was connected while a fault could keep a recording from its disk,
    and the telephone said something after the fault came: the recording may be missing."""
    if context.fault is None or context.window is None or \
            context.fault.kind not in faults.RECORDINGS_AT_RISK:
        return False
    start, end = context.window
    connected, cleared = record["connected"], record["cleared"] or time.time()
    if connected is None or cleared < start or (end is not None and connected > end + 1):
        return False
    return context.said_after(start)


def check_recording(e, entry, message_folder, connected, at_risk=False):
    problems = []
    message = entry.get("Message", "")
    voice_box = entry.get("VoiceBoxMessage") == "1"
    new = entry.get("MessageNew") == "1"
    if e is None:
        return problems
    if at_risk and not message:
        pass  # the failure was said; the recording could not be made
    elif e.machine and e.machine_recorded:
        if not message:
            problems.append("the answering machine recorded the caller; the journal names "
                            "no recording")
        elif not voice_box:
            problems.append("the machine's recording %r is not marked as the machine's" %
                            message)
    elif e.recorded == "maybe":
        pass
    elif e.recorded and connected:
        if not message:
            problems.append("recorded by the user; the journal names no recording")
        elif voice_box:
            problems.append("the user's recording %r is marked as the machine's" % message)
    elif message:
        problems.append("the journal names a recording %r; none was made" % message)
    if voice_box and not e.machine:
        problems.append("marked as the answering machine's; the machine did not take the call")
    if message:
        path = message if os.path.isabs(message) else os.path.join(message_folder, message)
        problem = recording_problem(path)
        if problem:
            problems.append(problem)
        if connected and not new:
            problems.append("the recording %r is not marked new" % message)
    return problems


def recording_problem(path):
    if not os.path.isfile(path):
        return "the recording %r does not exist" % path
    if path.lower().endswith(".wav"):
        try:
            with wave.open(path, "rb") as w:
                w.getnframes()
        except (wave.Error, EOFError, OSError) as error:
            return "the recording %r does not load: %s" % (path, error)
        claimed, held = wave_data_sizes(path)
        if claimed is not None and claimed != held:
            return "the recording %r: its header claims %d bytes of sound, the file holds %d" % (
                path, claimed, held)
    return None


def wave_data_sizes(path):
    """(the data chunk's size as its header gives it, the bytes the file holds after the
    chunk's header); (None, None) when the file has no data chunk."""
    with open(path, "rb") as f:
        content = f.read()
    at = 12
    while at + 8 <= len(content):
        chunk, size = struct.unpack_from("<4sI", content, at)
        if chunk == b"data":
            return size, len(content) - at - 8
        at += 8 + size + (size & 1)
    return None, None


def check_files(kvdb, kvreg, home, env, clean_stop, message_folder=None, context=None):
    """The data files, the settings and the recordings: each loads, none was set aside, no
    calls-up file stays behind."""
    context = context or Context()
    problems = []
    folder = data_folder(home)
    unsaved_said = context.in_force_at_last_stop(faults.DATA_AT_RISK) and \
        context.said_after(context.window[0])
    for name, kind in DATA_FILES.items():
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            if clean_stop and not unsaved_said:
                problems.append("%s was not saved at the stop" % name)
            continue
        out = subprocess.run([kvdb, "dump", kind, path], env=env, capture_output=True,
                             text=True, errors="replace", timeout=60)
        if out.returncode != 0:
            problems.append("%s does not load: %s" % (name, out.stderr.strip()))
    for pattern in ("data/Korvane 2/*.bad*", "config/Korvane 2/*.bad*"):
        for path in glob.glob(os.path.join(home, pattern)):
            problems.append("a damaged file was set aside: %s" % path)
    export = os.path.join(home, "settings-export.reg")
    out = subprocess.run([kvreg, "export", "Software", export], env=env, capture_output=True,
                         text=True, errors="replace", timeout=60)
    if out.returncode != 0:
        problems.append("the settings do not load: %s" % out.stderr.strip())
    recordings = set(glob.glob(os.path.join(folder, "**", "*.[wW][aA][vV]"), recursive=True))
    if message_folder:
        recordings |= set(glob.glob(os.path.join(message_folder, "**", "*.[wW][aA][vV]"),
                                    recursive=True))
    for path in sorted(recordings):
        problem = recording_problem(path)
        if problem:
            problems.append(problem)
    if clean_stop:
        for path in glob.glob(os.path.join(folder, "calls-up.*")):
            problems.append("a calls-up file stayed behind after the telephone ended: %s" %
                            os.path.basename(path))
    return problems


# Words that mark a text as English; a German text holds at most one of them by chance.
ENGLISH_WORDS = {"the", "is", "not", "cannot", "could", "failed", "denied", "enough", "space",
                 "access", "permission", "error", "left", "device", "too", "many", "open",
                 "files", "memory", "out", "of", "to", "and", "with", "while", "read-only",
                 "file", "system", "no", "such", "directory", "resource", "temporarily",
                 "unavailable", "allocate", "bad_alloc", "std::bad_alloc", "disk", "write",
                 "writing", "read", "reading", "saved", "unable"}
SANITIZER = re.compile(r"ERROR: (Address|Leak|Thread|UndefinedBehavior)Sanitizer|"
                       r"runtime error:|terminate called")
KVDAEMON_ERROR = re.compile(r"^\d\d:\d\d:\d\d\.\d{3} WM_DAEMON_ERROR \[(.*?)\] (.*)$")


def said_failures(scenario):
    """(moment, text) of every failure the telephone said: kvdaemon's error lines, and the
    daemon's errors and the window's exceptions in korvane2's trace (each shown in a message
    box; a message box alone may be a question)."""
    said = []
    for phone in scenario.phones:
        for moment, line in phone.reader.timed:
            found = KVDAEMON_ERROR.match(line)
            if found:
                said.append((moment, found.group(2)))
        trace = getattr(phone, "trace", None)
        for moment, line in trace.timed if trace is not None else []:
            for mark in ("Capi:DP:", "EXCEPTION TRACED: "):
                if line.startswith(mark):
                    said.append((moment, line[len(mark):]))
    return said


def english(text):
    words = set(re.findall(r"[A-Za-z_:\-]+", text.lower()))
    hits = words & ENGLISH_WORDS
    return sorted(hits) if len(hits) >= 2 else None


def check_messages(scenario, context):
    """Every failure said in the interface's language, none over and over; the fault said
    when the telephone must have met it; no sanitizer report."""
    problems = []
    counts = {}
    for _, text in context.said:
        # A temporary file's random name does not make a message another.
        text = re.sub(r"\.tmp\.\w+", ".tmp.*", text)
        counts[text] = counts.get(text, 0) + 1
    for text, count in sorted(counts.items()):
        words = english(text)
        if words:
            problems.append("said partly in English (%s) where the interface is German: %r" % (
                ", ".join(words), text))
        if count >= 3:
            problems.append("said %d times: %r" % (count, text))
    for phone in scenario.phones:
        for line in phone.reader.seen:
            if SANITIZER.search(line):
                problems.append("the telephone printed: %s" % line.strip())
                break
    problems.extend(unsaid_fault(scenario, context))
    return problems


def unsaid_fault(scenario, context):
    """A fault that left no room at all, met by a write the telephone cannot do without a
    new block or a new descriptor, must have been said: a setting written (the whole file
    anew), the first call of a time (its calls-up file made), a recording begun (its file
    made)."""
    plan = context.fault
    if plan is None or context.window is None:
        return []
    start, end = context.window
    end = end if end is not None else time.time()
    no_room = (plan.kind == faults.SETTINGS_READ_ONLY or
               (plan.kind in faults.FOLDER_FAULTS and plan.free_bytes == 0) or
               (plan.kind == faults.DESCRIPTOR_LIMIT and plan.spare_descriptors == 0))
    if not no_room:
        return []
    met = []
    if plan.kind in faults.SETTINGS_AT_RISK:
        met += ["a switch that writes a setting" for at in scenario.settings_writes
                if start + 0.5 <= at <= end]
    if plan.kind in (faults.DATA_FULL, faults.DESCRIPTOR_LIMIT):
        records = sorted(context.records.values(), key=lambda r: r["offered"] or 0)
        for r in records:
            alone = not any(o is not r and o["offered"] is not None and
                            o["offered"] < r["offered"] and (o["cleared"] is None or
                                                             o["cleared"] > r["offered"] - 1)
                            for o in records)
            if alone and start + 0.5 <= r["offered"] <= end:
                met.append("a call that began while no other was up (its calls-up file)")
    if plan.kind in (faults.RECORDINGS_FULL, faults.DESCRIPTOR_LIMIT):
        met += ["a recording that began" for at in scenario.recording_starts
                if start + 0.5 <= at <= end]
    if met and not context.said_after(start):
        return ["the telephone met the fault (%s) at %s and said nothing" % (plan.kind, met[0])]
    return []
