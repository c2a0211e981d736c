"""The two programs of a scenario run: the simulated network (isdnsim, driven through its
control commands on standard input) and the telephone (kvdaemon --commands, driven through
the telephone window's call buttons on standard input). Both are read by a thread each, so
that every wait has a time limit and nothing blocks on a pipe."""

import os
import queue
import re
import signal
import subprocess
import threading
import time


class ProgramError(Exception):
    """A program did not start, did not answer or answered with an error."""


class LineReader:
    """Collects the lines a program writes, for waits with a time limit, and keeps a copy
    of every line in a log file."""

    def __init__(self, stream, log_path):
        self.lines = queue.Queue()
        self.seen = []
        self.timed = []  # (wall-clock moment it came, line)
        self._log = open(log_path, "a", encoding="utf-8", errors="replace")
        self._thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self._thread.start()

    def _read(self, stream):
        for raw in stream:
            line = raw.decode("utf-8", errors="replace").rstrip("\n")
            self._log.write(line + "\n")
            self._log.flush()
            self.seen.append(line)
            self.timed.append((time.time(), line))
            self.lines.put(line)
        self.lines.put(None)  # the end of the output

    def next(self, timeout):
        """The next line, or None at the end of the output; raises queue.Empty after
        `timeout` seconds."""
        return self.lines.get(timeout=timeout)

    def close(self):
        self._thread.join(timeout=5)
        self._log.close()


class Simulator:
    """isdnsim on a free port of its own choice, its log and its control commands."""

    def __init__(self, binary, config, folder, env, port=0, name="isdnsim"):
        """`port` 0 lets the simulator choose a free one; `name` names its files."""
        self.folder = folder
        self.log_path = os.path.join(folder, name + ".log")
        with open(os.path.join(folder, name + ".err"), "wb") as errors:
            self.process = subprocess.Popen(
                [binary, "--port", str(port), "--config", config, "--log", self.log_path,
                 "--stdin"],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=errors, env=env)
        self.reader = LineReader(self.process.stdout, os.path.join(folder, name + ".out"))
        first = self._line(30)
        found = re.match(r"isdnsim listening on 127\.0\.0\.1:(\d+)", first or "")
        if not found:
            self.stop()
            raise ProgramError("the simulator did not start: %r" % first)
        self.port = int(found.group(1))

    def _line(self, timeout):
        try:
            return self.reader.next(timeout)
        except queue.Empty:
            return None

    def command(self, text, timeout=20):
        """The reply lines of one control command; the last begins "ok" or "error"."""
        return self.commands_at_once([text], timeout)[0]

    def commands_at_once(self, texts, timeout=20):
        """Several commands in one write: the simulator runs them in one turn of its loop,
        with nothing of the network between them. Their replies, in order."""
        self.process.stdin.write("".join(t + "\n" for t in texts).encode())
        self.process.stdin.flush()
        replies = []
        deadline = time.monotonic() + timeout
        for text in texts:
            reply = []
            while True:
                line = self._line(max(0.0, deadline - time.monotonic()))
                if line is None:
                    raise ProgramError("the simulator did not answer %r (%s)" % (text, reply))
                reply.append(line)
                if line.startswith("ok") or line.startswith("error"):
                    break
            replies.append(reply)
        return replies

    def ok(self, text, timeout=20):
        reply = self.command(text, timeout)
        if not reply[-1].startswith("ok"):
            raise ProgramError("the simulator refused %r: %s" % (text, reply[-1]))
        return reply[-1]

    def calls(self):
        """What the network saw of each call: a dict by call id."""
        records = {}
        for line in self.command("calls")[:-1]:
            record = parse_call_record(line)
            if record:
                records[record["id"]] = record
        return records

    def stop(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.close()  # the end of its input stops it
            except OSError:
                pass
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.reader.close()


RECORD = re.compile(r"record (\d+) (in|out) (.*)$")


def parse_call_record(line):
    """One line of "calls": "record ID in|out key=value ... charge=TEXT" (the charge last,
    as it may hold a blank)."""
    found = RECORD.match(line)
    if not found:
        return None
    rest, _, charge = found.group(3).partition(" charge=")
    record = {"id": int(found.group(1)), "direction": found.group(2), "charge": charge}
    for word in rest.split():
        key, _, value = word.partition("=")
        record[key] = value
    for key in ("offered", "connected", "left", "cleared"):
        record[key] = None if record.get(key, "-") == "-" else float(record[key])
    for key in ("holds", "parks", "resumes", "cause"):
        record[key] = int(record.get(key, "0"))
    for key in ("transferred", "conference"):
        record[key] = record.get(key) == "1"
    return record


LINE_STATE = re.compile(
    r'line (\d+) state (\d+) "(.*)" (in|out|-) own (\S+) remote (\S+) connected (\d) '
    r"recording (\d) machine (\d)$")


class TelephoneProcess:
    """A telephone program: its process, its output read line by line (and kept in
    `name`.out), its signals and its end."""

    def __init__(self, arguments, env, folder, name, stdin):
        self.process = subprocess.Popen(
            arguments, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env,
            cwd=folder)
        self.reader = LineReader(self.process.stdout, os.path.join(folder, name + ".out"))
        self.exit_code = None

    def ended(self):
        """What else the end of the process ends (for a program with more to follow)."""

    def wait_for(self, text, timeout):
        """Reads until a line holds `text`; False at the end of the output or the time."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                line = self.reader.next(max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                return False
            if line is None:
                self.reader.lines.put(None)
                return False
            if text in line:
                return True

    def signal(self, number):
        if self.process.poll() is None:
            os.kill(self.process.pid, number)

    def kill(self):
        self.signal(signal.SIGKILL)

    def wait(self, timeout):
        """The exit status (negative: the signal), or None when it still runs."""
        try:
            self.exit_code = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None
        self.reader.close()
        self.ended()
        return self.exit_code

    def ensure_gone(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.reader.close()
        self.ended()


class Telephone(TelephoneProcess):
    """kvdaemon with the call buttons on its standard input."""

    def __init__(self, binary, env, folder, name, trace=True):
        self.binary = binary
        self.env = env
        self.folder = folder
        arguments = [binary, "--commands"]
        if trace:
            arguments.insert(1, "-D")
        super().__init__(arguments, env, folder, name, subprocess.PIPE)

    def command(self, text, timeout=20):
        """Sends one call-button command; returns (ok, reply lines without "kvdaemon: ")."""
        try:
            self.process.stdin.write((text + "\n").encode())
            self.process.stdin.flush()
        except OSError as error:
            raise ProgramError("the telephone takes no commands: %s" % error)
        reply = []
        deadline = time.monotonic() + timeout
        while True:
            try:
                line = self.reader.next(max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                raise ProgramError("the telephone did not answer %r" % text)
            if line is None:
                self.reader.lines.put(None)
                raise ProgramError("the telephone ended while %r was under way" % text)
            if not line.startswith("kvdaemon: "):
                continue
            body = line[len("kvdaemon: "):]
            if body.startswith("ok " + text) or body == "ok " + text:
                return True, reply + [body]
            if body.startswith("error " + text):
                return False, reply + [body]
            reply.append(body)

    def lines(self):
        """The call lines: a dict by line number of state, text, direction, own and remote
        number, connected, recording and machine."""
        ok, reply = self.command("lines")
        states = {}
        for body in reply:
            found = LINE_STATE.match(body)
            if found:
                states[int(found.group(1))] = {
                    "state": int(found.group(2)), "text": found.group(3),
                    "direction": found.group(4), "own": found.group(5),
                    "remote": found.group(6), "connected": found.group(7) == "1",
                    "recording": found.group(8) == "1", "machine": found.group(9) == "1"}
        return states
