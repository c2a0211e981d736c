#!/usr/bin/env python3
"""Prints the benchmark goals with what was measured and whether each goal is met.

Reads the goals file (format at its top) and the JSON files that Google Benchmark wrote
(--benchmark_out=FILE --benchmark_out_format=json). Exit status 0 when no measured goal is
missed, 1 when one is, 2 for an unusable goals file.
"""

import argparse
import json
import math
import operator
import re
import statistics
import sys
from pathlib import Path

TIME_UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
COMPARISONS = {"<": operator.lt, "<=": operator.le, ">": operator.gt, ">=": operator.ge,
               "-": None}
# Metrics that read a time; the others name a counter of the benchmark.
TIME_METRICS = ("real_time", "cpu_time")


class GoalError(Exception):
    pass


def compiled(path, number, pattern):
    try:
        return re.compile(pattern)
    except re.error as error:
        raise GoalError(f"{path}:{number}: pattern '{pattern}': {error}") from None


class Goal:
    def __init__(self, path, number, line):
        fields = line.split(None, 6)
        if len(fields) < 6:
            raise GoalError(f"{path}:{number}: a goal needs at least six fields "
                            f"(id pattern metric comparison threshold unit), got {len(fields)}")
        self.id, self.pattern, self.metric, self.comparison, threshold, self.unit = fields[:6]
        self.description = fields[6].strip() if len(fields) > 6 else ""
        if self.comparison not in COMPARISONS:
            raise GoalError(f"{path}:{number}: comparison '{self.comparison}' is none of "
                            f"{' '.join(COMPARISONS)}")
        try:
            self.threshold = float(threshold) if self.comparison != "-" else math.nan
            self.regex = re.compile(self.pattern)
        except ValueError as error:
            raise GoalError(f"{path}:{number}: threshold '{threshold}': {error}") from None
        except re.error as error:
            raise GoalError(f"{path}:{number}: pattern '{self.pattern}': {error}") from None
        kind, _, argument = self.metric.partition(":")
        self.kind = kind
        self.reference = None
        self.reference_metric = "real_time"
        if kind == "over":
            # over:METRIC:REFERENCE (the metric names no colon; the reference pattern may)
            self.reference_metric, _, argument = argument.partition(":")
            if not self.reference_metric or not argument:
                raise GoalError(f"{path}:{number}: over needs a metric and a reference pattern "
                                "(over:METRIC:REFERENCE-PATTERN)")
            self.reference = compiled(path, number, argument)
        if kind == "speedup":
            if not argument:
                raise GoalError(f"{path}:{number}: speedup needs a reference pattern "
                                "(speedup:REFERENCE-PATTERN)")
            self.reference = compiled(path, number, argument)


def read_goals(path):
    goals = []
    for number, raw in enumerate(Path(path).read_text(encoding="utf-8").splitlines(), 1):
        line = raw.strip()
        if line and not line.startswith("#"):
            goals.append(Goal(path, number, line))
    return goals


def read_runs(paths):
    """Every run by name: {'binary:run name': [run, ...]} (repetitions and aggregates)."""
    runs = {}
    for path in paths:
        binary = Path(path).stem
        try:
            data = json.loads(Path(path).read_text(encoding="utf-8"))
        except (OSError, ValueError) as error:
            print(f"summary: {path} skipped: {error}", file=sys.stderr)
            continue
        for run in data.get("benchmarks", []):
            if run.get("error_occurred"):
                continue
            name = run.get("run_name", run.get("name", ""))
            runs.setdefault((binary, name), []).append(run)
    return runs


def value_of(runs, metric, unit):
    """The median of a metric over the repetitions of one benchmark (its median aggregate
    when Google Benchmark made one); times in the goal's unit."""
    medians = [r for r in runs if r.get("aggregate_name") == "median"]
    chosen = medians or [r for r in runs if r.get("run_type", "iteration") == "iteration"]
    values = []
    for run in chosen:
        if metric in TIME_METRICS:
            seconds = run[metric] * TIME_UNITS.get(run.get("time_unit", "ns"), 1e-9)
            values.append(seconds / TIME_UNITS.get(unit, 1.0))
        elif metric in run:
            values.append(float(run[metric]))
    return statistics.median(values) if values else None


def plain_name(name):
    """The run name without Google Benchmark's additions ("/iterations:5", "/manual_time")."""
    return "/".join(part for part in name.split("/")
                    if ":" not in part and part not in ("manual_time", "real_time",
                                                        "process_time"))


def matching(runs, regex):
    """The runs whose name matches, keyed by (binary, plain name)."""
    found = {}
    for (binary, name), value in runs.items():
        plain = plain_name(name)
        if any(regex.fullmatch(text) for text in
               (plain, name, f"{binary}:{plain}", f"{binary}:{name}")):
            found[(binary, plain)] = value
    return found


def size_of(name):
    """The last number argument of a benchmark name ('Save/journal/1000000' -> 1000000)."""
    numbers = [part for part in name.split("/")[1:] if part.isdigit()]
    return int(numbers[-1]) if numbers else None


def family_of(name):
    """The name without its last number argument: the benchmark at every size."""
    parts = name.split("/")
    for i in range(len(parts) - 1, 0, -1):
        if parts[i].isdigit():
            return "/".join(parts[:i] + parts[i + 1:])
    return name


def measure(goal, runs):
    """The measured value of a goal (the worst over every benchmark its pattern matches) and
    the benchmark that gave it; None when none of them ran."""
    found = matching(runs, goal.regex)
    if not found:
        return None, ""
    if goal.kind == "speedup":
        # How many times faster the matched benchmark is than the reference one.
        refs = matching(runs, goal.reference)
        mine = {key[1]: value_of(v, "real_time", "s") for key, v in found.items()}
        theirs = [value_of(v, "real_time", "s") for v in refs.values()]
        if not refs or None in mine.values() or None in theirs or max(mine.values()) <= 0:
            return None, ""
        slowest = max(mine, key=mine.get)
        return min(theirs) / mine[slowest], slowest
    if goal.kind == "over":
        # The matched benchmark's metric over the reference's, both from the same results:
        # a cost against the floor under it measured beside it.
        refs = matching(runs, goal.reference)
        metric = goal.reference_metric
        mine = {key[1]: value_of(v, metric, "s") for key, v in found.items()}
        theirs = [value_of(v, metric, "s") for v in refs.values()]
        if not refs or None in mine.values() or None in theirs or min(theirs) <= 0:
            return None, ""
        worst = max(mine, key=mine.get)
        return mine[worst] / min(theirs), worst
    if goal.kind in ("growth", "flat"):
        # Per family of sizes (the name without its last number): "growth" is the cost per
        # item at the largest size over that at the next smaller one (1 for a linear
        # operation, 10 for a quadratic one over a tenfold size); "flat" is the cost at the
        # largest size over that at the smallest (1 for a constant cost, the ratio of the
        # sizes for a walk through every item).
        metric = goal.metric.partition(":")[2] or "real_time"
        families = {}
        for key, family_runs in found.items():
            size = size_of(key[1])
            value = value_of(family_runs, metric, "s")
            if size and value:
                family = family_of(key[1])
                families.setdefault((key[0], family), []).append((size, value))
        ratios = {}
        for (_, family), sized in families.items():
            if len(sized) >= 2:
                per_item = goal.kind == "growth"
                ordered = sorted(sized)
                (small, t_small), (large, t_large) = (ordered[-2:] if per_item
                                                      else (ordered[0], ordered[-1]))
                ratios[family] = ((t_large / (large if per_item else 1)) /
                                  (t_small / (small if per_item else 1)))
        if not ratios:
            return None, ""
        worst = max(ratios, key=ratios.get)
        return ratios[worst], worst
    values = {key[1]: value_of(v, goal.metric, goal.unit) for key, v in found.items()}
    values = {k: v for k, v in values.items() if v is not None and not math.isnan(v)}
    if not values:
        return None, ""
    # The worst case decides: the largest value against an upper bound, else the smallest.
    pick = min if goal.comparison in (">", ">=") else max
    worst = pick(values, key=values.get)
    return values[worst], worst


def number_text(value):
    if value == 0:
        return "0"
    magnitude = abs(value)
    if magnitude >= 100:
        return f"{value:,.0f}"
    if magnitude >= 1:
        return f"{value:.2f}"
    return f"{value:.3g}"


def main():
    parser = argparse.ArgumentParser(
        description="Prints goal, measured value and verdict (met / missed) for every goal "
                    "of a goals file, from Google Benchmark JSON output files.")
    parser.add_argument("goals", help="the goals file (bench/goals.txt)")
    parser.add_argument("results", nargs="*", help="JSON files of benchmark runs")
    args = parser.parse_args()
    try:
        goals = read_goals(args.goals)
    except (OSError, GoalError) as error:
        print(f"summary: {error}", file=sys.stderr)
        return 2
    runs = read_runs(args.results)
    rows = []
    missed = 0
    for goal in goals:
        value, source = measure(goal, runs)
        unit = "" if goal.unit == "-" else f" {goal.unit}"
        wanted = ("(shown)" if goal.comparison == "-"
                  else f"{goal.comparison} {number_text(goal.threshold)}{unit}")
        if value is None:
            rows.append((goal.id, wanted, "-", "not run", "", goal.description))
            continue
        if goal.comparison == "-":
            rows.append((goal.id, wanted, f"{number_text(value)}{unit}", "-", source,
                         goal.description))
            continue
        met = COMPARISONS[goal.comparison](value, goal.threshold)
        missed += not met
        rows.append((goal.id, wanted, f"{number_text(value)}{unit}", "met" if met else "missed",
                     source, goal.description))
    header = ("goal", "wanted", "measured", "verdict", "decided by", "what")
    widths = [max(len(row[i]) for row in rows + [header]) for i in range(5)]
    for row in [header] + rows:
        print("  ".join(text.ljust(width) for text, width in zip(row, widths)) + "  " + row[5])
    judged = sum(1 for row in rows if row[3] in ("met", "missed"))
    unrun = sum(1 for row in rows if row[3] == "not run")
    print(f"\n{judged - missed} of {judged} measured goals met"
          f"{f', {unrun} not run' if unrun else ''}")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
