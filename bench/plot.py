#!/usr/bin/env python3
"""Renders a zelk_bench run as a PNG: sgemm throughput (MAC/ns) against the
size of square matrices, one line per library, the peak probe as a ceiling,
and the edge shapes beside it; the machine, the command and the date below.

usage: plot.py RESULTS.json OUTPUT.png
"""
import sys

import matplotlib

matplotlib.use("Agg")  # no display: write the file only
import matplotlib.pyplot as plt

from bench_results import SGEMM_PEERS, Results

STYLE = {
    "zelk": dict(color="tab:red", marker="o", linewidth=2.5),
    "plain": dict(color="tab:gray", marker="s", linestyle="--"),
    "openblas": dict(color="tab:blue", marker="^"),
    "blis": dict(color="tab:green", marker="v"),
    "netlib": dict(color="tab:purple", marker="x"),
}
NAMES = {"zelk": "zelk (ours)", "plain": "plain loop", "openblas": "OpenBLAS (serial)",
         "blis": "BLIS (serial)", "netlib": "netlib reference"}


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    res = Results(argv[1])
    impls = [i for i in ["zelk", "plain"] + SGEMM_PEERS if any(i in v for v in res.sgemm.values())]
    squares = sorted((int(c[2:]), c) for c in res.sgemm if c.startswith("sq"))
    edges = [c for c in res.sgemm if not c.startswith("sq")]

    fig, (left, right) = plt.subplots(1, 2, figsize=(13, 5.8),
                                      gridspec_kw={"width_ratios": [3, 2]})
    for impl in impls:
        pts = [(n, res.sgemm[c][impl]) for n, c in squares if impl in res.sgemm[c]]
        if pts:
            left.plot(*zip(*pts), label=NAMES[impl], **STYLE[impl])
    if res.probe:
        left.axhline(res.probe, color="black", linestyle=":",
                     label=f"mul+add peak probe ({res.probe:.1f})")
    left.set_xscale("log", base=2)
    left.set_xticks([n for n, _ in squares])
    left.set_xticklabels([str(n) for n, _ in squares])
    left.set_yscale("log")
    left.set_xlabel("n (square matrices, M = N = K = n)")
    left.set_ylabel("MAC/ns (higher is faster)")
    left.set_title("sgemm, square matrices")
    left.grid(True, which="both", alpha=0.3)
    left.legend(fontsize=8)

    width = 0.8 / max(len(impls), 1)
    for k, impl in enumerate(impls):
        xs = [i + (k - (len(impls) - 1) / 2) * width for i in range(len(edges))]
        ys = [res.sgemm[c].get(impl, 0) for c in edges]
        right.bar(xs, ys, width, color=STYLE[impl]["color"], label=NAMES[impl])
    if res.probe:
        right.axhline(res.probe, color="black", linestyle=":")
    right.set_xticks(range(len(edges)))
    right.set_xticklabels([f"{c} {res.labels[c].split()[0]}" for c in edges], fontsize=7,
                          rotation=30, ha="right")
    right.set_yscale("log")
    right.set_title("sgemm, edge shapes (M x N x K)")
    right.set_ylabel("MAC/ns")
    right.grid(True, axis="y", which="both", alpha=0.3)

    ctx = res.context
    machine = f"{ctx.get('cpu_model', '?')}, {ctx.get('num_cpus', '?')} CPUs (one used)"
    fig.text(0.01, 0.01, f"machine: {machine}    command: {ctx.get('command', '?')}"
             f"    date: {ctx.get('date', '?')}", fontsize=8)
    fig.tight_layout(rect=(0, 0.04, 1, 1))
    fig.savefig(argv[2], dpi=110)
    print(f"plot written to {argv[2]}")


if __name__ == "__main__":
    main(sys.argv)
