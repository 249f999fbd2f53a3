#!/usr/bin/env python3
"""Prints the benchmark results as one Markdown table.

    table.py RESULTS [--before BEFORE]

RESULTS is a folder of --benchmark_out files (Google Benchmark's JSON
format) of quorxml_bench and quorxml_memory, or one such file; bench/run.sh
writes one file per program and document. With --before, a column shows
QuorXML from an earlier run, for instance of the library before a change.

Throughput is given against the size of each document's QuorXML text, so a
ratio between two libraries is the inverse ratio of their times for the same
tree. Ratios are QuorXML's figure divided by the other's: above 1 is better
for MB/s and lookups/s, below 1 is better for bytes and ns.
"""

import glob
import json
import os
import sys

LIBRARIES = [("quorxml", "QuorXML"), ("floor", "floor"), ("bound", "bound"), ("pugixml", "pugixml"), ("rapidxml", "RapidXML"),
             ("tinyxml2", "tinyxml2"), ("libxml2", "libxml2"), ("limit", "limit")]
PEERS = [key for key, _ in LIBRARIES[1:]]
DOCUMENTS = [("state", "state"), ("wide", "wide"), ("deep", "deep"), ("values", "values"), ("fixed", "fixed"),
             ("numeric", "numeric"), ("saved", "saved")]
FLOORLESS = {"values"}
# Two shapes restored and released in turn in one process (turns/FIRST-then-SECOND).
TURNS = [("state-then-numeric", "state, then numeric")]
DRAWING = [("quorxml", "QuorXML Describe"), ("pugixml", "hand-written pugixml code"),
           ("cereal_json", "cereal JSON, no indentation"), ("cereal_xml", "cereal XML, no indentation")]
OPERATIONS = [
    ("parse", "parse (RestoreElement)", "MB/s"),
    ("write", "write (Persist)", "MB/s"),
    ("build", "build (AddElement/AddAttribute)", "MB/s"),
    ("lookup", "lookup by name (GetElement/GetAttribute)", "Mlookups/s"),
    ("free", "destroy a restored tree", "MB/s"),
    ("restore", "restore plus release (parse, then destroy)", "MB/s"),
    ("loop", "1,000 restores and releases in a fresh process, per cycle", "ms"),
]
LOOP_MEMORY = [
    ("held_first", "held after the first cycle", "MiB"),
    ("held_loop", "held after 1,000 cycles", "MiB"),
    ("held_growth", "growth over the 1,000 cycles", "MiB"),
]
MEMORY = [
    ("tree_bytes", "memory of a restored tree", "bytes/element"),
    ("peak_bytes", "peak memory while restoring", "bytes/element"),
    ("allocations", "allocations while restoring", "blocks/element"),
]
SCALES = [("size", ["state-10k", "state", "state-1m"], ["10k", "100k", "1M"]),
          ("depth", ["deep-1k", "deep-10k", "deep"], ["1k", "10k", "100k"])]


def load(path):
    """Context and benchmark name -> result, over every JSON file at `path`:
    the median when repetitions were run, else the run."""
    paths = sorted(glob.glob(os.path.join(path, "*.json"))) if os.path.isdir(path) else [path]
    context, results = {}, {}
    for one in paths:
        c, r = load_file(one)
        context = context or c
        results.update(r)
    return context, results


def load_file(path):
    with open(path) as f:
        data = json.load(f)
    results = {}
    for b in data.get("benchmarks", []):
        name = b.get("run_name", b["name"])
        for suffix in ("/real_time", "/manual_time", "/iterations:1", "/iterations:5"):
            name = name.replace(suffix, "")
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") != "median":
                continue
        elif name in results and "aggregate_name" in results[name]:
            continue
        results[name] = b
    return data.get("context", {}), results


def figure(result, kind):
    """The figure of one result in the row's unit, or None."""
    if result is None or result.get("error_occurred"):
        return None
    if kind == "MB/s":
        return result["bytes_per_second"] / 1e6
    if kind == "Mlookups/s":
        return result["items_per_second"] / 1e6
    if kind == "ms":
        return result["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[result["time_unit"]]
    if kind == "MiB":
        return result.get("MiB")
    if kind == "ns/element":
        seconds = result["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[result["time_unit"]]
        return seconds * 1e9 / result["elements"]
    return result.get(kind)


def fmt(value):
    if value is None:
        return "n/a"
    if value >= 1000:
        return f"{value:,.0f}"
    if value >= 100:
        return f"{value:.0f}"
    if value >= 10:
        return f"{value:.1f}"
    return f"{value:.3g}"


def ratio(a, b):
    if a is None or b is None or b == 0:
        return ""
    return f"{a / b:.2f}"


class Notes:
    """Footnotes for cells without a figure, one per distinct reason."""

    def __init__(self):
        self.reasons = []

    def mark(self, result, library):
        if result is None or not result.get("error_occurred"):
            return ""
        reason = f"{library}: {result.get('error_message', 'failed')}"
        if reason not in self.reasons:
            self.reasons.append(reason)
        return f" [{self.reasons.index(reason) + 1}]"


def main(argv):
    args, before_path = [], None
    i = 0
    while i < len(argv):
        if argv[i] == "--before" and i + 1 < len(argv):
            before_path, i = argv[i + 1], i + 2
        else:
            args, i = args + [argv[i]], i + 1
    if len(args) != 1:
        sys.exit(__doc__)
    context, time = load(args[0])
    memory = {k: v for k, v in time.items() if k.startswith("memory/")}
    before, before_memory = None, {}
    if before_path:
        before = load(before_path)[1]
        before_memory = {k: v for k, v in before.items() if k.startswith("memory/")}

    columns = ["Operation", "Document", "Unit"]
    if before is not None:
        columns.append("QuorXML before")
    columns += [title for _, title in LIBRARIES]
    columns += [f"÷ {title}" for key, title in LIBRARIES[1:]]
    if before is not None:
        columns.append("÷ before")
    rows = []
    notes = Notes()

    def row(operation, document, unit, results, previous=None):
        cells = [operation, document, unit]
        values = {key: figure(results.get(key), unit) for key, _ in LIBRARIES}
        if before is not None:
            cells.append(fmt(figure(previous, unit)))
        for key, title in LIBRARIES:
            cells.append(fmt(values[key]) + notes.mark(results.get(key), title) if key in results else "—")
        for key in PEERS:
            cells.append(ratio(values["quorxml"], values[key]))
        if before is not None:
            cells.append(ratio(values["quorxml"], figure(previous, unit)))
        rows.append(cells)

    for op, title, unit in OPERATIONS:
        for doc, doc_title in DOCUMENTS:
            results = {key: time.get(f"{op}/{doc}/{key}") for key, _ in LIBRARIES}
            results = {k: v for k, v in results.items() if v is not None}
            if results:
                row(title, doc_title, unit, results, before.get(f"{op}/{doc}/quorxml") if before else None)
    for doc, doc_title in TURNS:
        results = {key: time.get(f"turns/{doc}/{key}") for key, _ in LIBRARIES}
        results = {k: v for k, v in results.items() if v is not None}
        if results:
            row("restore plus release, two shapes in turn", doc_title, "MB/s", results)
    for counter, title, unit in LOOP_MEMORY:
        for doc, doc_title in DOCUMENTS:
            results = {key: time.get(f"loop/{doc}/{key}") for key, _ in LIBRARIES}
            results = {k: (dict(v, MiB=v.get(counter) / 2**20) if not v.get("error_occurred") else v)
                       for k, v in results.items() if v is not None}
            if results:
                row(title, doc_title, unit, results)
    for counter, title, unit in MEMORY:
        for doc, doc_title in DOCUMENTS:
            results = {key: memory.get(f"memory/{doc}/{key}") for key, _ in LIBRARIES}
            results = {k: v for k, v in results.items() if v is not None}
            if results:
                # The counter is the figure; an errored run has none.
                shaped = {k: (dict(v, **{unit: v.get(counter)}) if not v.get("error_occurred") else v)
                          for k, v in results.items()}
                previous = before_memory.get(f"memory/{doc}/quorxml")
                if previous is not None:
                    previous = dict(previous, **{unit: previous.get(counter)})
                row(title, doc_title, unit, shaped, previous)
    linear = []
    for op in ("parse", "write"):
        for scale, docs, labels in SCALES:
            points = []
            for doc, label in zip(docs, labels):
                results = {key: time.get(f"{op}/{doc}/{key}") for key in ("quorxml", "pugixml")}
                results = {k: v for k, v in results.items() if v is not None}
                if results:
                    row(f"{op}, scaling in {scale}", label, "ns/element", results,
                        before.get(f"{op}/{doc}/quorxml") if before else None)
                    points.append(figure(results.get("quorxml"), "ns/element"))
            if len(points) == len(docs) and all(points):
                linear.append(f"{op} in {scale} {labels[0]} → {labels[-1]}: "
                              f"{fmt(points[0])} → {fmt(points[-1])} ns/element (×{points[-1] / points[0]:.2f})")

    cpu = context.get("cpu_model", "unknown CPU")
    print(f"Measured on {cpu}, {context.get('num_cpus', '?')} logical CPUs at "
          f"{context.get('mhz_per_cpu', '?')} MHz; {context.get('compiler', 'unknown compiler')}, "
          f"flags {context.get('flags', '?')}; pugixml {context.get('pugixml', '?')}, "
          f"RapidXML {context.get('rapidxml', '?')}, tinyxml2 {context.get('tinyxml2', '?')}, "
          f"libxml2 {context.get('libxml2', '?')}; {context.get('date', '')}.")
    print()
    print("| " + " | ".join(columns) + " |")
    print("|" + "|".join("---" if i < 3 else "---:" for i in range(len(columns))) + "|")
    for cells in rows:
        print("| " + " | ".join(cells) + " |")
    print()
    print("Ratios are QuorXML ÷ the column's library: above 1 is better for MB/s and "
          "lookups/s, below 1 for bytes, blocks and ns. MB/s count the document's QuorXML "
          "text for every library; the limits are memchr over the text (parse) and "
          "memcpy of it (write).")
    if linear:
        print()
        print("QuorXML scaling: " + "; ".join(linear) + ".")
    summary(time)
    drawing(time)
    tuned_path = os.path.join(args[0], "tuned") if os.path.isdir(args[0]) else None
    if tuned_path and glob.glob(os.path.join(tuned_path, "*.json")):
        tuned = load(tuned_path)[1]
        print()
        print("With the trim threshold raised (GLIBC_TUNABLES=glibc.malloc.trim_threshold=1000000000), "
              "a tuned process, not the default:")
        print()
        keys = [("quorxml", "QuorXML"), ("bound", "bound"), ("pugixml", "pugixml")]
        print("| Operation | Document | Unit | " + " | ".join(t for _, t in keys) + " | ÷ bound | ÷ pugixml |")
        print("|---|---|---|" + "---:|" * (len(keys) + 2))
        for op, title, unit in OPERATIONS:
            if op not in ("parse", "restore"):
                continue
            for doc, doc_title in DOCUMENTS:
                values = {k: figure(tuned.get(f"{op}/{doc}/{k}"), unit) for k, _ in keys}
                if all(v is None for v in values.values()):
                    continue
                print(f"| {title} | {doc_title} | {unit} | " + " | ".join(fmt(values[k]) for k, _ in keys) +
                      f" | {ratio(values['quorxml'], values['bound'])} | {ratio(values['quorxml'], values['pugixml'])} |")
    counts_path = os.path.join(args[0], "counts.txt") if os.path.isdir(args[0]) else None
    if counts_path and os.path.exists(counts_path):
        counts = {}
        with open(counts_path) as f:
            for line in f:
                parts = line.split()
                if len(parts) == 4 and parts[3].isdigit():
                    counts[tuple(parts[:3])] = int(parts[3])
        print()
        print("Instructions per element under callgrind (the operation alone, once warm):")
        print()
        print("| Operation | Document | QuorXML | floor | bound | pugixml | ÷ floor | ÷ bound | ÷ pugixml |")
        print("|---|---|---:|---:|---:|---:|---:|---:|---:|")
        for op in ("parse", "restore", "write"):
            for doc, doc_title in DOCUMENTS:
                elements = (time.get(f"parse/{doc}/quorxml") or {}).get("elements", 100000)
                per = {lib: (counts[(lib, doc, op)] / elements if (lib, doc, op) in counts else None)
                       for lib in ("quorxml", "floor", "bound", "pugixml")}
                if all(v is None for v in per.values()):
                    continue
                print(f"| {op} | {doc_title} | " +
                      " | ".join(fmt(per[k]) if per[k] is not None else "—" for k in ("quorxml", "floor", "bound", "pugixml")) +
                      f" | {ratio(per['quorxml'], per['floor'])} | {ratio(per['quorxml'], per['bound'])}"
                      f" | {ratio(per['quorxml'], per['pugixml'])} |")
    for n, reason in enumerate(notes.reasons, 1):
        print()
        print(f"[{n}] {reason}")


def summary(time):
    """The range of QuorXML ÷ pugixml over every document shape, the worst
    named, with QuorXML ÷ the model's floor beside it."""
    lines = []
    for op, title in (("parse", "parse (RestoreElement)"), ("restore", "restore plus release"),
                      ("write", "write (Persist)")):
        per = []
        for doc, _ in DOCUMENTS:
            q = figure(time.get(f"{op}/{doc}/quorxml"), "MB/s")
            p = figure(time.get(f"{op}/{doc}/pugixml"), "MB/s")
            floor_key = "bound" if op == "write" else "floor"
            f = figure(time.get(f"{op}/{doc}/{floor_key}"), "MB/s")
            if q and p:
                # Against the floor as a ratio of times: above 1 slower. The
                # floor of values copies ten megabytes of values made ready
                # beforehand, which says nothing of the model.
                per.append((q / p, doc, f / q if f and not (floor_key == "floor" and doc in FLOORLESS) else None))
        if not per:
            continue
        worst = min(per)
        best = max(per)
        floors = [x for _, _, x in per if x]
        floor_text = (f"; time ÷ {'bound' if op == 'write' else 'floor'}'s {min(floors):.2f}–{max(floors):.2f}"
                      if floors else "")
        lines.append(f"| {title} | {worst[0]:.2f}–{best[0]:.2f} | {worst[1]} ({worst[0]:.2f}) | {best[1]} ({best[0]:.2f}) | "
                     + ", ".join(f"{doc} {r:.2f}" + (f" ({x:.2f})" if x else "") for r, doc, x in per) + floor_text + " |")
    if lines:
        print()
        print("QuorXML ÷ pugixml in MB/s over every document shape, above 1 faster; in brackets QuorXML's "
              "time ÷ the model's floor's (for write the bound's), above 1 slower:")
        print()
        print("| Operation | range | worst | best | each shape |")
        print("|---|---|---|---|---|")
        for line in lines:
            print(line)


def drawing(time):
    """The drawing model through Describe, hand-written pugixml code and cereal."""
    rows = []
    for key, title in DRAWING:
        save = time.get(f"save/drawing/{key}")
        load = time.get(f"load/drawing/{key}")
        if not save and not load:
            continue
        rows.append((key, title, save, load))
    if not rows:
        return
    ms = {k: (figure(s, "ms"), figure(l, "ms")) for k, _, s, l in rows}
    pugi = ms.get("pugixml", (None, None))
    print()
    print("The drawing model (bench/drawing.h), one process; ratios are pugixml's time ÷ the row's, "
          "above 1 faster than hand-written pugixml code:")
    print()
    print("| | text MB | Save ms | Load ms | Save ÷ pugixml | Load ÷ pugixml |")
    print("|---|---:|---:|---:|---:|---:|")
    for key, title, save, load in rows:
        text = (save or load or {}).get("text_bytes")
        s_ms, l_ms = ms[key]
        print(f"| {title} | {fmt(text / 1e6) if text else '—'} | {fmt(s_ms)} | {fmt(l_ms)} | "
              f"{ratio(pugi[0], s_ms)} | {ratio(pugi[1], l_ms)} |")


if __name__ == "__main__":
    main(sys.argv[1:])
