#!/usr/bin/python3
"""Prints compare.sh's results as a Markdown table.

    table.py RESULTS.tsv VERSIONS.txt TOOL,TOOL,...

RESULTS.tsv: workload, tool, run, status, milliseconds, peak KB, note.
Each cell: the median time of the runs, its ratio to excel2xml and the
largest peak memory; "missing", "failed" or "timeout" when the tool did
not finish.
"""

import statistics
import sys

TITLES = {
    "excel2xml": "excel2xml",
    "floor": "floor (cat + cp)",
    "python": "Python xlrd/openpyxl script",
    "pandas": "pandas read_excel",
    "libreoffice": "LibreOffice → CSV",
    "sheetjs": "SheetJS → CSV",
}


def seconds(ms):
    return "%.0f ms" % ms if ms < 1000 else "%.2f s" % (ms / 1000)


def megabytes(kb):
    return "%.0f MB" % (kb / 1024) if kb >= 1024 else "%d KB" % kb


def main(results_path, versions_path, tool_list):
    tools = tool_list.split(",")
    runs = {}  # (workload, tool) -> list of (status, ms, kb, note)
    workloads = []
    with open(results_path, encoding="utf-8") as f:
        for line in f:
            name, tool, _run, status, ms, kb, note = line.rstrip("\n").split("\t")
            if name not in workloads:
                workloads.append(name)
            runs.setdefault((name, tool), []).append((status, int(ms), int(kb), note))

    def cell(name, tool, base):
        got = runs.get((name, tool), [])
        bad = [r for r in got if r[0] not in ("ok", "report")]
        if bad:
            status, ms, _kb, note = bad[0]
            if status == "timeout":
                return "timeout (> %s)" % seconds(ms)
            return status + (" (%s)" % note if note else "")
        if not got:
            return "—"
        ms = statistics.median(r[1] for r in got)
        kb = max(r[2] for r in got)
        text = seconds(ms)
        if tool != "excel2xml" and base:
            ratio = ms / base
            text += " · %s×" % ("%.2f" % ratio if ratio < 1 else "%.1f" % ratio)
        return text + " · " + megabytes(kb)

    print("".join(open(versions_path, encoding="utf-8").readlines()), end="")
    print()
    print("| workload | runs | " + " | ".join(TITLES.get(t, t) for t in tools) + " |")
    print("|---" * (len(tools) + 2) + "|")
    for name in workloads:
        base_runs = [r for r in runs.get((name, "excel2xml"), []) if r[0] in ("ok", "report")]
        base = statistics.median(r[1] for r in base_runs) if base_runs else 0
        count = len(runs.get((name, "excel2xml"), []))
        label = name
        if base_runs and base_runs[0][0] == "report":
            label += " (report)"
        print("| %s | %d | " % (label, count)
              + " | ".join(cell(name, t, base) for t in tools) + " |")
    print()
    print("Each cell: median wall time of whole processes · ratio to excel2xml · "
          "largest peak resident memory. (report): the records fail the checks, so "
          "excel2xml and the Python script write the problem report, not XML.")
    if "python" in tools:
        verdicts = []
        for name in workloads:
            notes = [r[3] for r in runs.get((name, "python"), []) if r[3]]
            if notes:
                verdicts.append("%s %s" % (name, "same bytes" if set(notes) == {"same"}
                                           else "DIFFERENT BYTES"))
        if verdicts:
            print("Python script's output against excel2xml's: " + "; ".join(verdicts) + ".")


if __name__ == "__main__":
    main(*sys.argv[1:4])
