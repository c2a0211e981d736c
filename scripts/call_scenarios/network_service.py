"""The network as a scenario sees it: the simulator, which a fault may stop for some seconds
or kill and start again on the same port, with its calls numbered across its lives.

The calls of the simulator's first life keep their own ids; those of a later life are
numbered from 1000 times the life on, so that every call of the run has one id. A call that
was up when its simulator was killed is cleared, in the record the run keeps, at the
moment of the kill, ended by "network-gone"."""

import os
import signal
import threading
import time

from call_scenarios.processes import ProgramError, Simulator

IDS_PER_LIFE = 1000


class Network:
    def __init__(self, binary, config, folder, env, log):
        self.binary = binary
        self.config = config
        self.folder = folder
        self.env = env
        self.log = log
        self.life = 0
        self.past_records = {}  # the calls of former lives, by run id
        self.sim = Simulator(binary, config, folder, env)
        self.port = self.sim.port
        self.kill_moments = []
        self.paused = []  # (start, end) moments the simulator was stopped
        self._resume_timer = None

    # ---- ids ----------------------------------------------------------------------------

    def _run_id(self, sim_id):
        return sim_id + IDS_PER_LIFE * self.life

    def _sim_id(self, run_id):
        """The present simulator's id of a call, or None for a call of a former life."""
        if run_id // IDS_PER_LIFE != self.life and self.life != 0:
            return None
        if self.life == 0 and run_id >= IDS_PER_LIFE:
            return None
        return run_id - IDS_PER_LIFE * self.life

    # ---- commands -----------------------------------------------------------------------

    def ok(self, text, timeout=20):
        return self.sim.ok(text, timeout)

    def command(self, text, timeout=20):
        return self.sim.command(text, timeout)

    def place_call(self, arguments):
        """Places a call ("call from=... to=..."); its run id."""
        reply = self.sim.ok("call " + arguments)
        return self._run_id(int(reply.split()[-1]))

    def hangup(self, run_id, cause=None):
        sim_id = self._sim_id(run_id)
        if sim_id is None:
            return
        self.sim.command("hangup %d" % sim_id if cause is None else
                         "hangup %d %d" % (sim_id, cause))

    def hangups_at_once(self, run_ids):
        texts = ["hangup %d" % self._sim_id(i) for i in run_ids if self._sim_id(i) is not None]
        if texts:
            self.sim.commands_at_once(texts)

    def wait_state(self, run_id, state, timeout=30):
        sim_id = self._sim_id(run_id)
        if sim_id is None:
            raise ProgramError("call %d went with the network" % run_id)
        self.sim.ok("wait %d state=%s" % (sim_id, state), timeout=timeout)

    def calls(self):
        """Every call of the run, a dict by run id."""
        records = dict(self.past_records)
        for sim_id, record in self.sim.calls().items():
            record["id"] = self._run_id(sim_id)
            records[record["id"]] = record
        return records

    # ---- faults -------------------------------------------------------------------------

    def pause(self, seconds):
        """Stops the simulator (SIGSTOP) for `seconds`."""
        os.kill(self.sim.process.pid, signal.SIGSTOP)
        start = time.time()
        self.log("network: stopped for %.1f s" % seconds)

        def resume():
            self.resume()
            self.paused.append((start, time.time()))

        self._resume_timer = threading.Timer(seconds, resume)
        self._resume_timer.daemon = True
        self._resume_timer.start()

    def resume(self):
        if self.sim.process.poll() is None:
            os.kill(self.sim.process.pid, signal.SIGCONT)
            self.log("network: going on")

    def kill_and_restart(self, away_s, register_timeout=30, nudge=None):
        """Kills the simulator, keeps what it knew of the calls, and starts a new one on
        the same port after `away_s` seconds. Returns once the telephone listens there
        again; when it does not within `register_timeout` seconds, calls `nudge` (which
        does what a user at the telephone would, and returns what it did, or None) and waits
        as long again. Returns None when the telephone came back by itself, else what the
        nudge did; raises ProgramError when it did not come back at all."""
        last = self.calls()
        moment = time.time()
        self.sim.process.kill()
        self.sim.process.wait()
        self.sim.reader.close()
        self.kill_moments.append(moment)
        self.log("network: killed")
        for record in last.values():
            if record["state"] != "cleared":
                record["state"] = "cleared"
                record["cleared"] = moment
                record["ended-by"] = "network-gone"
        self.past_records = last
        end = time.monotonic() + away_s
        while time.monotonic() < end:
            time.sleep(0.05)
        self.life += 1
        self.sim = Simulator(self.binary, self.config, self.folder, self.env, port=self.port,
                             name="isdnsim-%d" % (self.life + 1))
        self.log("network: started again on port %d" % self.port)
        nudged = None
        deadline = time.monotonic() + register_timeout
        while not self.telephone_listens():
            if time.monotonic() > deadline:
                if nudge is not None and nudged is None:
                    nudged = nudge() or "nothing to do"
                    self.log("network: the telephone is not back; the user: %s" % nudged)
                    deadline = time.monotonic() + register_timeout
                    continue
                raise ProgramError("the telephone did not register again within %d s after "
                                   "the CAPI server came back" % register_timeout)
            time.sleep(0.1)
        return nudged

    def telephone_listens(self):
        return any(line.startswith("app ") and " listen" in line
                   for line in self.sim.command("status")[:-1])

    def stop(self):
        if self._resume_timer is not None:
            self._resume_timer.cancel()
        self.resume()
        self.sim.stop()
