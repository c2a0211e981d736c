"""The journal against the network's record of the calls.

Every call the network connected or offered on the line must be in the journal once, with
its direction, own number, remote number, start time, connected time (within a second:
the journal keeps whole seconds), charge and recording; the journal invents nothing; every
data file, the settings and every recording load."""

import datetime
import glob
import os
import re
import subprocess
import time
import wave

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


def compare(records, expectations, entries, message_folder, kill_moment):
    """The mismatches between the network's records and the journal entries, as texts."""
    mismatches = []
    used = set()
    relevant = [r for r in sorted(records.values(), key=lambda r: r["offered"] or 0)]
    for record in relevant:
        e = expectations.get(record["id"])
        direction = 1 if record["direction"] == "out" else 0
        name = "call %d (%s %s, own %s)" % (record["id"], record["direction"],
                                           record["remote"], record["local"])
        candidates = [i for i, j in enumerate(entries) if i not in used and
                      j["Direction"] == direction and numbers_match(j["remote"],
                                                                    record["remote"])]
        candidates.sort(key=lambda i: abs((entries[i]["time"] or 0) - record["offered"]))
        lost_at_kill = (kill_moment is not None and record["ended-by"] == "application-gone"
                        and record["cleared"] is not None and record["cleared"] >= kill_moment - 2)
        if not candidates or abs((entries[candidates[0]]["time"] or 0) -
                                 record["offered"]) > START_SLACK_S + 60:
            mismatches.append("%s is missing from the journal" % name)
            continue
        index = candidates[0]
        used.add(index)
        entry = entries[index]
        problems = check_entry(record, e, entry, message_folder, lost_at_kill)
        mismatches.extend("%s: %s" % (name, p) for p in problems)
    for index, entry in enumerate(entries):
        if index not in used:
            mismatches.append("invented journal entry: direction %d own %s remote %s at %s, "
                              "%d s" % (entry["Direction"], entry["own"], entry["remote"],
                                        entry.get("Time"), entry["Duration"]))
    return mismatches


def numbers_match(stored, number):
    digits = "".join(c for c in stored if c.isdigit())
    return digits == number or (number and digits.endswith(number))


def check_entry(record, e, entry, message_folder, lost_at_kill):
    problems = []
    if entry["own"] != record["local"]:
        problems.append("own number %r, the network %r" % (entry["own"], record["local"]))
    start = entry["time"]
    if start is None or abs(start - record["offered"]) > START_SLACK_S:
        problems.append("start %s, the network offered it %.3f s %s" % (
            entry.get("Time"), abs((start or 0) - record["offered"]),
            "later" if (start or 0) < record["offered"] else "earlier"))
    expected = expected_duration(record)
    got = entry["Duration"]
    if expected is None:
        if got != 0:
            problems.append("connected %d s, the network never connected it" % got)
    elif lost_at_kill:
        if not (got >= 1 and expected - 1 - TIME_BEFORE_KILL_S - CLOCK_SLACK_S <= got
                <= max(1, expected + CLOCK_SLACK_S)):
            problems.append("connected %d s up to the kill, the network %.2f s" % (got, expected))
    elif not (got >= 1 and expected - 1 - CLOCK_SLACK_S <= got
              <= max(1, expected + CLOCK_SLACK_S)):
        problems.append("connected %d s, the network %.2f s" % (got, expected))
    reason = int(entry.get("Reason", "0"))
    if lost_at_kill and reason != REASON_ENDED_WITH_THE_PROGRAM:
        problems.append("up at the kill, but not marked as such (reason 0x%04x)" % reason)
    elif not lost_at_kill and reason == REASON_ENDED_WITH_THE_PROGRAM:
        problems.append("marked as up at a kill; the network ended it otherwise")
    want_charge = charge_amount(record["charge"])
    if abs(entry["Charge"] - want_charge) > 0.005:
        problems.append("charge %.2f, the network sent %s" % (entry["Charge"],
                                                             record["charge"]))
    problems.extend(check_recording(e, entry, message_folder, expected is not None))
    return problems


def check_recording(e, entry, message_folder, connected):
    problems = []
    message = entry.get("Message", "")
    voice_box = entry.get("VoiceBoxMessage") == "1"
    new = entry.get("MessageNew") == "1"
    if e is None:
        return problems
    if e.machine and e.machine_recorded:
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
    return None


def check_files(kvdb, kvreg, home, env, clean_stop):
    """The data files, the settings and the recordings: each loads, none was set aside."""
    problems = []
    folder = data_folder(home)
    for name, kind in DATA_FILES.items():
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            if clean_stop:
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
    for path in glob.glob(os.path.join(folder, "**", "*.[wW][aA][vV]"), recursive=True):
        problem = recording_problem(path)
        if problem:
            problems.append(problem)
    return problems
