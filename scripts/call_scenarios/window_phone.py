"""The window program (korvane2) as a scenario's telephone, on a virtual X server of the
run's own (Xvfb), driven as other programs and a user drive it:

- the remote control (UDP command lines "korvane2 -N<number>", "-A", "-H", each with an
  acknowledgement request, which the program answers once it carried the command out)
  dials, accepts the ringing call and hangs up;
- the answering machine is switched with the window's key (Ctrl+F10, xdotool);
- a message box the program shows is photographed (when the build has its screen grabber),
  noted by its title and closed with Escape, as a user would who wants nothing more of it
  (a box holds the window's keys).

The window program is driven with one call at a time, and what the scenario waits for is
read from the network's side of that call: the program's own line-state datagrams name the
window's line panel as well as the engine's line, and the remote control works on every
call at once. It answers the scenario's commands as kvdaemon --commands does, for the
actions it can carry out; the scenario offers it no others (no hold, park, conference,
transfer or recording switch)."""

import os
import socket
import subprocess
import threading
import time

from call_scenarios.processes import ProgramError, TelephoneProcess

STARTED_TEXT = "korvane2: started"

# The network's call states, in the scenario's terms (those of kvdaemon's "lines").
IDLE, SETUP, CONNECTED, HELD = 0, 2, 5, 14


def tools_missing():
    """What the window program's runs need and this machine lacks; None when all is
    there."""
    missing = [tool for tool in ("Xvfb", "xdotool", "xprop") if subprocess.run(
        ["sh", "-c", "command -v " + tool], capture_output=True).returncode != 0]
    return ", ".join(missing) if missing else None


class Display:
    """An Xvfb server of the run's own; it picks a free display number."""

    def __init__(self, folder):
        read_end, write_end = os.pipe()
        with open(os.path.join(folder, "xvfb.log"), "wb") as log:
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24",
                 "-nolisten", "tcp"], stdout=log, stderr=subprocess.STDOUT,
                pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 60
        with os.fdopen(read_end, "rb") as display_pipe:
            while not number.endswith(b"\n"):
                if time.monotonic() > deadline or self.process.poll() is not None:
                    self.stop()
                    raise ProgramError("Xvfb did not start (see xvfb.log)")
                byte = display_pipe.read(1)
                if not byte:
                    break
                number += byte
        if not number.strip():
            self.stop()
            raise ProgramError("Xvfb named no display (see xvfb.log)")
        self.name = ":" + number.decode().strip()

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class RemoteControl:
    """The run's UDP port, from which the remote control's commands leave and to which
    their acknowledgements come back."""

    def __init__(self):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.bind(("127.0.0.1", 0))
        self.acks = []
        self.condition = threading.Condition()
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while True:
            try:
                data, _ = self.socket.recvfrom(65536)
            except OSError:
                return
            text = data.split(b"\0")[0].decode("cp1252", errors="replace")
            if text.startswith("#A#ACK#Z#"):
                with self.condition:
                    self.acks.append(text[len("#A#ACK#Z#"):])
                    self.condition.notify_all()

    def send(self, port, text, timeout=20):
        """Sends a remote command and waits for its acknowledgement (sent again every 2 s);
        False when none came within `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.socket.sendto(("#A#ACKREQ#Z#" + text).encode("cp1252"), ("127.0.0.1", port))
            with self.condition:
                if self.condition.wait_for(lambda: text in self.acks,
                                           timeout=min(2.0, deadline - time.monotonic())):
                    self.acks.remove(text)
                    return True
        return False

    def close(self):
        self.socket.close()


class TraceFollower:
    """Follows the program's trace file ("debug.txt" of -D) as it grows: the daemon's errors
    ("Capi:DP:") and the exceptions the window traced, each with the moment it was read. A
    copy goes to `copy` (the next start writes the trace file anew)."""

    def __init__(self, path, copy):
        self.path = path
        self.copy = copy
        self.timed = []
        self.seen = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._follow, daemon=True)
        self._thread.start()

    def _follow(self):
        # What an earlier telephone wrote is not this one's.
        offset = os.path.getsize(self.path) if os.path.exists(self.path) else 0
        pending = b""
        while True:
            stopping = self._stop.is_set()
            try:
                with open(self.path, "rb") as trace:
                    if os.fstat(trace.fileno()).st_size < offset:
                        offset = 0  # written anew
                    trace.seek(offset)
                    data = trace.read()
            except OSError:
                data = b""
            offset += len(data)
            pending += data
            *whole, pending = pending.split(b"\n")
            if whole:
                with open(self.copy, "ab") as kept:
                    kept.write(b"\n".join(whole) + b"\n")
            for raw in whole:
                line = raw.decode("cp1252", errors="replace").rstrip("\r")
                self.seen.append(line)
                self.timed.append((time.time(), line))
            if stopping:
                return
            self._stop.wait(0.2)

    def close(self):
        self._stop.set()
        self._thread.join(timeout=10)


def free_udp_port():
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


class WindowTelephone(TelephoneProcess):
    """korvane2 on the run's display, with the interface of processes.Telephone."""

    def __init__(self, binary, env, folder, name, display, remote, remote_port, log, calls,
                 grabber=None):
        """`calls` gives the network's calls (a dict by id); `grabber` is the build's
        screen grabber, or None."""
        self.binary = binary
        self.folder = folder
        self.name = name
        self.display = display
        self.remote = remote
        self.remote_port = remote_port
        self.log = log
        self.calls = calls
        self.grabber = grabber if grabber and os.path.exists(grabber) else None
        self.env = dict(env, DISPLAY=display.name, QT_QPA_PLATFORM="xcb")
        self.machine = False
        self.accepted = set()   # the incoming calls the user took (the others: the machine)
        self.dialog_moments = []  # (wall-clock moment, title) of each message box shown
        self.trace = None
        self.window = None
        super().__init__([binary, "-D", "-Q"], self.env, folder, name, subprocess.DEVNULL)

    def ended(self):
        if self.trace is not None:
            self.trace.close()

    # ---- as processes.Telephone ---------------------------------------------------------

    def started(self, timeout):
        if not self.wait_for(STARTED_TEXT, timeout):
            return False
        self.window = self._main_window()
        # A user's keyboard is in use before anything fails. The X server tells each program
        # that the keyboard changed when the first key comes from another device (xdotool's),
        # and the program then compiles its keymap anew; should that first key come while a
        # fault leaves no memory, the toolkit keeps no keymap and takes no key until the next
        # change, which a user's keyboard never brings.
        self._key("shift")
        return True

    def follow_trace(self, path):
        self.trace = TraceFollower(path, os.path.join(self.folder, self.name + ".trace"))

    def command(self, text, timeout=20):
        words = text.split()
        if self.process.poll() is not None:
            raise ProgramError("the telephone ended while %r was under way" % text)
        if words[0] == "lines":
            return True, ["ok lines"]
        if words[0] == "dial":
            return self._remote("-N" + words[1], text, timeout)
        if words[0] == "accept":
            self.accepted |= {i for i, r in self.calls().items()
                              if r["direction"] == "in" and r["state"] != "cleared"}
            return self._remote("-A", text, timeout)
        if words[0] in ("hangup", "reject"):
            return self._remote("-H", text, timeout)
        if words[0] == "machine":
            on = words[1] == "on"
            if on != self.machine:
                self.close_dialogs()
                self._key("ctrl+F10")
                self.machine = on
            return True, ["ok " + text]
        return False, ["error %s: the window program is not driven so" % text]

    def _remote(self, switch, text, timeout):
        self.close_dialogs()
        if not self.remote.send(self.remote_port, "korvane2 " + switch, timeout):
            if self.process.poll() is not None:
                raise ProgramError("the telephone ended while %r was under way" % text)
            raise ProgramError("the telephone did not acknowledge %r" % text)
        return True, ["ok " + text]

    def lines(self):
        """The calls the network carries to the telephone, as kvdaemon's lines: the first on
        line 1 (one call at a time)."""
        if self.process.poll() is not None:
            raise ProgramError("the telephone has ended")
        if self.display.process.poll() is not None:
            raise ProgramError("the telephone's display has gone")
        self.close_dialogs()
        states = {n: {"state": IDLE, "text": "", "direction": "-", "own": "-", "remote": "-",
                      "connected": False, "recording": False, "machine": False}
                  for n in (1, 2)}
        up = [r for _, r in sorted(self.calls().items()) if r["state"] != "cleared"
              and r["left"] is None]
        for number, record in zip((1, 2), up):
            state = {"active": CONNECTED, "held": HELD}.get(record["state"], SETUP)
            states[number] = {
                "state": state, "text": record["state"], "direction": record["direction"],
                "own": record["local"], "remote": record["remote"],
                "connected": state == CONNECTED, "recording": False,
                "machine": state == CONNECTED and record["direction"] == "in" and
                record["id"] not in self.accepted}
        return states

    def kill_display(self):
        self.display.kill()

    def stop_with_second_start(self, log_path):
        """korvane2 -X: a second start hands the switch to the running one."""
        with open(log_path, "ab") as out:
            subprocess.run([self.binary, "-X"], env=self.env, cwd=self.folder, stdout=out,
                           stderr=subprocess.STDOUT, timeout=120)

    # ---- the window ---------------------------------------------------------------------

    def _xdotool(self, *arguments, timeout=30):
        return subprocess.run(["xdotool"] + list(arguments), env=self.env, capture_output=True,
                              text=True, timeout=timeout)

    def _windows(self):
        done = self._xdotool("search", "--onlyvisible", "--pid", str(self.process.pid))
        return [w for w in done.stdout.split() if w.strip()]

    def _main_window(self):
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            for window in self._windows():
                if "Korvane" in self._xdotool("getwindowname", window).stdout:
                    return window
            time.sleep(0.1)
        raise ProgramError("korvane2 shows no telephone window")

    def _is_dialog(self, window):
        kind = subprocess.run(["xprop", "-id", window, "_NET_WM_WINDOW_TYPE"], env=self.env,
                              capture_output=True, text=True, timeout=30).stdout
        return "_NET_WM_WINDOW_TYPE_DIALOG" in kind

    def close_dialogs(self):
        """Closes each message box the program shows (Escape: a question is declined, a
        warning read), noting its title and photographing the screen first."""
        if self.process.poll() is not None or self.display.process.poll() is not None:
            return
        for _ in range(10):
            boxes = [w for w in self._windows() if w != self.window and self._is_dialog(w)]
            if not boxes:
                return
            for window in boxes:
                title = self._xdotool("getwindowname", window).stdout.strip()
                self.dialog_moments.append((time.time(), title))
                picture = ""
                if self.grabber:
                    picture = os.path.join(self.folder, "dialog-%d.png" %
                                           len(self.dialog_moments))
                    subprocess.run([self.grabber, picture], env=self.env, capture_output=True,
                                   timeout=60)
                self.log("dialog: %r closed with Escape %s" % (title, picture))
                self._press(window, "Escape")
                # The box takes its key before anything goes on.
                deadline = time.monotonic() + 30
                while window in self._windows() and time.monotonic() < deadline:
                    time.sleep(0.05)

    def describe_screen(self, name):
        """What the display shows, for a telephone that hangs: the titles of its windows
        (and a photograph where the build has its screen grabber)."""
        if self.display.process.poll() is not None:
            return "no display"
        titles = [self._xdotool("getwindowname", w).stdout.strip() for w in self._windows()]
        if self.grabber:
            subprocess.run([self.grabber, os.path.join(self.folder, name + ".png")],
                           env=self.env, capture_output=True, timeout=60)
        return "its windows: %s" % titles

    def _press(self, window, key):
        """A key pressed on the keyboard while `window` has it (the display has no window
        manager to give it): a real key event, as a user's, not one sent to the window (after
        an Escape sent to a box so, the telephone window rejected the next call that rang,
        which a real key never did)."""
        self._xdotool("windowfocus", "--sync", window)
        self._xdotool("key", "--clearmodifiers", key)

    def _key(self, key):
        """A key pressed in the telephone window."""
        if self.window is not None:
            self._press(self.window, key)
