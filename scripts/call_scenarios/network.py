"""The simulated network of a scenario run: one basic-rate line with the own numbers 5551
and 5552, the parties of the demonstration network (100 answers, 102 is busy, 103 rings,
104 answers and charges 1.50 EUR when the call ends) and, made while the run goes on, a
party of its own for each outgoing call, so that every call the network sees has a number
of its own."""

OWN_NUMBERS = ("5551", "5552")

# What a called party does, by outcome; {answer_ms} is drawn for each call.
PARTY_SCRIPTS = {
    "answered": "alert; wait {answer_ms}; answer; echo",
    "charged": "alert; wait {answer_ms}; answer; aoce {amount} EUR; echo",
    "busy": "busy",
    "rejected": "alert; wait {answer_ms}; reject 21",
    "no answer": "alert; wait 1000000",
}

# The demonstration parties, for calls to a number the network has seen before.
DEMO_PARTIES = {"100": "answered", "102": "busy", "103": "no answer", "104": "charged"}


# The network's own time limits stay far beyond a run: a call ends only when the scenario
# makes it end (a run on a busy machine takes longer, and the steps must not depend on how
# much longer). The network giving up on an unanswered call is a step of its own.
NO_ANSWER_MS = 600000


def configuration(no_answer_ms=NO_ANSWER_MS):
    """The simulator's configuration text."""
    return """# The network of a randomized call scenario.
[network]
no-answer = {no_answer}

[controller 1]
channels = 2
msn = {msns}
options = internal dtmf supplementary-services
services = hold tp ect 3pty cf cd ccbs mwi ccnr

[party 100]
name = Echo
script = alert; wait 500; answer; echo

[party 102]
name = Busy
script = busy

[party 103]
name = Nobody home
script = alert; wait 1000000

[party 104]
name = Charged
script = alert; wait 500; answer; aoce 1.50 EUR; echo
""".format(no_answer=no_answer_ms, msns=" ".join(OWN_NUMBERS))
