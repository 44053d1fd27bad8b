#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Renders a zelk_bench run as a PNG: sgemm throughput (MAC/ns) against the
size of square matrices, one line per library, the core's ceiling for the
vector width our dispatch chose (independent multiply-then-add chains) as a
solid line and the block rate (our widest kernel's block alone) as a dotted
one; against the width N of a narrow C (M = K = 1024); and the edge shapes;
the machine, the command and the date below.

usage: plot.py RESULTS.json OUTPUT.png
"""
import sys

import matplotlib

matplotlib.use("Agg")  # no display: write the file only
import matplotlib.pyplot as plt

import re

from bench_results import SGEMM_PEERS, Results

STYLE = {
    "zelk": dict(color="tab:red", marker="o", linewidth=2.5),
    "plain": dict(color="tab:gray", marker="s", linestyle="--"),
    "openblas": dict(color="tab:blue", marker="^"),
    "blis": dict(color="tab:green", marker="v"),
    "netlib": dict(color="tab:purple", marker="x"),
}
NARROW = re.compile(r"n([0-9]|1[0-9])")  # n1 .. n19: 1024 x N x 1024
NAMES = {"zelk": "zelk (ours)", "plain": "plain loop", "openblas": "OpenBLAS (serial)",
         "blis": "BLIS (serial)", "netlib": "netlib reference"}


def dispatch_ceiling(res):
    """(lanes, MAC/ns) of the ceiling for our widest kernel's width: the block
    rate's label names it ("... vectors of 16"), else the widest timed."""
    widths = sorted((l for kind, l in res.ceiling if kind == "mul_add"), reverse=True)
    if not widths:
        return None
    lanes = res.block_lanes if res.block_lanes in widths else widths[0]
    return lanes, res.ceiling[("mul_add", lanes)]


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    res = Results(argv[1])
    impls = [i for i in ["zelk", "plain"] + SGEMM_PEERS if any(i in v for v in res.sgemm.values())]
    squares = sorted((int(c[2:]), c) for c in res.sgemm if c.startswith("sq"))
    narrow = sorted({(int(c[1:]), c) for c in [*res.sgemm, *res.paired] if NARROW.fullmatch(c)})
    edges = [c for c in res.sgemm if not c.startswith("sq") and not NARROW.fullmatch(c)]

    fig, (left, middle, right) = plt.subplots(1, 3, figsize=(17, 5.8),
                                              gridspec_kw={"width_ratios": [3, 2, 2]})
    for impl in impls:
        pts = [(n, res.sgemm[c][impl]) for n, c in squares if impl in res.sgemm[c]]
        if pts:
            left.plot(*zip(*pts), label=NAMES[impl], **STYLE[impl])
    ceiling = dispatch_ceiling(res)
    if ceiling:
        left.axhline(ceiling[1], color="black", linestyle="-", linewidth=1,
                     label=f"ceiling, {ceiling[0]}-float mul+add chains ({ceiling[1]:.1f})")
    if res.block:
        left.axhline(res.block, color="black", linestyle=":",
                     label=f"mul+add block rate ({res.block:.1f})")
    left.set_xscale("log", base=2)
    left.set_xticks([n for n, _ in squares])
    left.set_xticklabels([str(n) for n, _ in squares])
    left.set_yscale("log")
    left.set_xlabel("n (square matrices, M = N = K = n)")
    left.set_ylabel("MAC/ns (higher is faster)")
    left.set_title("sgemm, square matrices")
    left.grid(True, which="both", alpha=0.3)
    left.legend(fontsize=8)

    # Narrow C from the paired rounds where they ran (ours and both peers in
    # every round), else from the full table.
    paired = bool(narrow) and all(c in res.paired_rates for _, c in narrow)

    def narrow_rate(case, impl):
        if not paired:
            return res.sgemm[case].get(impl)
        return res.paired[case].get("ours") if impl == "zelk" else res.paired_rates[case].get(impl)

    for impl in ["zelk"] + SGEMM_PEERS[:2] if paired else impls:
        pts = [(n, narrow_rate(c, impl)) for n, c in narrow if narrow_rate(c, impl)]
        if pts:
            middle.plot(*zip(*pts), label=NAMES[impl], **STYLE[impl])
    middle.set_xticks([n for n, _ in narrow])
    middle.set_xlabel("N (M = K = 1024)")
    middle.set_ylabel("MAC/ns")
    middle.set_yscale("log")
    middle.set_title("sgemm, narrow C" + (" (paired rounds)" if paired else ""))
    middle.grid(True, which="both", alpha=0.3)
    middle.legend(fontsize=8)

    width = 0.8 / max(len(impls), 1)
    for k, impl in enumerate(impls):
        xs = [i + (k - (len(impls) - 1) / 2) * width for i in range(len(edges))]
        ys = [res.sgemm[c].get(impl, 0) for c in edges]
        right.bar(xs, ys, width, color=STYLE[impl]["color"], label=NAMES[impl])
    if ceiling:
        right.axhline(ceiling[1], color="black", linestyle="-", linewidth=1)
    if res.block:
        right.axhline(res.block, color="black", linestyle=":")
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
