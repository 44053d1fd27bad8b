#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints the ratios of a zelk_bench run: first the files of ours that ran
and the kernel each peer ran; our sgemm over the ceiling of its vector width
(independent multiply-then-add chains) in the paired rounds, beside our rate
over the block rate (our widest kernel's block alone), OpenBLAS and our
n = 256; every column-lane kernel over its width's ceiling; then the
single-case tables (ours over the block rate, OpenBLAS and the plain loop),
narrow C and the small products against both peers (the small ones with ours
from the baseline file beside the loader's choice), and our sdot over the
dependent chain of adds, length by length.

usage: ratios.py RESULTS.json [--markdown]

With --markdown every table is Markdown, set apart from its caption by a
blank line, after a line naming the host's CPU, the date and the command of
the run: ready to paste into docs/tuning-log.md as a dated entry.
"""
import sys

from bench_results import SGEMM_PEERS, Results

# The vector width of each column-lane kernel, whose ceiling it is held to.
KERNEL_LANES = {"avx512": 16, "avx": 8, "avx_xmm": 4, "sse2": 4}


def fmt(value, digits=2):
    return "-" if value is None else f"{value:.{digits}f}"


def table(header, rows, markdown):
    if markdown:
        lines = ["", "| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
        lines += ["| " + " | ".join(r) + " |" for r in rows]
        return "\n".join(lines)
    widths = [max(len(x) for x in col) for col in zip(header, *rows)]
    line = lambda cells: "  ".join(c.rjust(w) for c, w in zip(cells, widths))
    return "\n".join([line(header)] + [line(r) for r in rows])


def sgemm_table(res, markdown):
    impls = ["zelk", "plain"] + [p for p in SGEMM_PEERS if any(p in v for v in res.sgemm.values())]
    header = ["shape", "MxNxK"] + impls + ["ours/block", "ours/openblas", "ours/plain"]
    rows = []
    for case, by_impl in res.sgemm.items():
        label = res.labels.get(case, "").replace(" ld+0", "")
        rows.append([case, label] + [fmt(by_impl.get(i)) for i in impls] +
                    [fmt(res.sgemm_ratio(case, o), 3) for o in ("block", "openblas", "plain")])
    return table(header, rows, markdown)


def paired_table(res, markdown):
    header = ["shape", "zelk", "ceiling", "ours/ceiling", "ours/block", "ours/openblas",
              "ours/ours at sq256"]
    rows = [[case, fmt(r.get("ours")), fmt(res.paired_rates.get(case, {}).get("ceiling"))] +
            [fmt(r.get(k), 3) for k in ("ceiling", "block", "openblas", "sq256")]
            for case, r in res.paired.items() if "faster_peer" not in r and "lda1040" not in r]
    return table(header, rows, markdown)


def lda_pair_table(res, markdown):
    """Ours with A's rows 4 KiB apart (lda 1024) and 4160 bytes (lda 1040),
    in the same rounds: MAC/ns medians and of the per-round ratio."""
    header = ["shape", "MxNxK", "zelk lda 1024", "zelk lda 1040", "1024/1040"]
    rows = [[case, res.labels.get(case, "").split(" ")[0], fmt(r.get("ours")),
             fmt(res.paired_rates.get(case, {}).get("lda1040")), fmt(r.get("lda1040"), 3)]
            for case, r in res.paired.items() if "lda1040" in r]
    return table(header, rows, markdown)


def kernels_table(res, markdown):
    header = ["shape", "MxNxK", "kernel", "MAC/ns", "its ceiling", "kernel/ceiling",
              "over SSE2-encoded ceiling"]
    rows = []
    for case, by_kernel in res.kernels.items():
        label = res.labels.get(case, "").replace(" ld+0", "")
        ceilings = res.kernel_ceilings.get(case, {})
        for kernel, (rate, ratio, over_sse2) in by_kernel.items():
            ceiling = ceilings.get(str(KERNEL_LANES.get(kernel)))
            rows.append([case, label, kernel, fmt(rate), fmt(ceiling), fmt(ratio, 3),
                         fmt(over_sse2, 3) if over_sse2 else ""])
    return table(header, rows, markdown)


def ceiling_line(res):
    parts = []
    for lanes in sorted({l for _, l in res.ceiling}, reverse=True):
        fused = res.ceiling.get(("fma", lanes))
        parts.append(f"{lanes} floats {fmt(res.ceiling.get(('mul_add', lanes)))}" +
                     (f" (fused {fmt(fused)})" if fused else ""))
    return ", ".join(parts)


def paired_peer_table(res, markdown):
    header = ["shape", "MxNxK", "zelk", "openblas", "blis", "ours/faster peer"]
    rows = []
    for case, r in res.paired.items():
        if "faster_peer" not in r:
            continue
        rates = res.paired_rates.get(case, {})
        rows.append([case, res.labels.get(case, "").replace(" ld+0", ""), fmt(r.get("ours")),
                     fmt(rates.get("openblas")), fmt(rates.get("blis")),
                     fmt(r.get("faster_peer"), 3)])
    return table(header, rows, markdown)


def small_table(res, markdown):
    """Small products in paired rounds: MAC/ns medians of ours through the
    loader, ours from the baseline file and both peers, and of the per-round
    ratios of both builds of ours to the faster peer and to each other."""
    header = ["shape", "MxNxK", "zelk (loader)", "zelk (baseline)", "openblas", "blis",
              "loader/faster peer", "baseline/faster peer", "loader/baseline"]
    rows = [[case, res.labels.get(case, "").replace(" ld+0", ""), fmt(r.get("ours_MAC_per_ns")),
             fmt(r.get("baseline_MAC_per_ns")), fmt(r.get("openblas_MAC_per_ns")),
             fmt(r.get("blis_MAC_per_ns")), fmt(r.get("over_faster_peer"), 3),
             fmt(r.get("baseline_over_faster_peer"), 3), fmt(r.get("over_baseline"), 3)]
            for case, r in res.small.items()]
    return table(header, rows, markdown)


def libraries_line(res):
    """Which files of ours ran and which kernel each peer ran."""
    ctx = res.context
    parts = [f"ours through the loader {ctx.get('zelk', '?')}"]
    if "zelk_baseline" in ctx:
        parts.append(f"ours from the baseline file {ctx['zelk_baseline']}")
    for peer in SGEMM_PEERS:
        if f"{peer}_kernel" in ctx:
            parts.append(f"{peer} kernel {ctx[peer + '_kernel']}")
    line = "; ".join(parts)
    if "openblas_forced_by" in ctx:
        line += (f"\nwarning: OpenBLAS was forced to an older kernel or cache size by"
                 f" {ctx['openblas_forced_by']}; its ratios flatter ours")
    return line


def cpuid_choice_table(res, markdown):
    """Per mid-sized shape: the time without the CPUID check (the SSE2 kernel)
    and with it (check + the kernel it finds) on this host and on the hosts
    emulated where the check costs 1.3 and 8 us, and how much the library's
    choice loses against the better one on each host; then the worst loss on
    each."""
    hosts = [("here", "here"), ("1.3us", "1.3 us"), ("8us", "8 us")]
    header = (["MxNxK", "MACs", "skipped us"] + [f"checked us {h}" for _, h in hosts] +
              ["library"] + [f"loss {h}" for _, h in hosts])
    rows, worst = [], [None] * len(hosts)
    for case, r in sorted(res.cpuid_choice.items(), key=lambda kv: kv[1]["macs"]):
        checks = r["library_checks"] > 0.5
        ratios = [r.get(f"{k}_over_skipped") for k, _ in hosts]
        losses = [None if x is None else max(1.0, x if checks else 1 / x) for x in ratios]
        worst = [w if x is None else x if w is None else max(w, x) for w, x in zip(worst, losses)]
        rows.append([case, f"{r['macs']:.0f}", fmt(r["skipped_us"])] +
                    [fmt(r.get(f"checked_{k}_us")) for k, _ in hosts] +
                    ["checks" if checks else "skips"] + [fmt(x) for x in losses])
    rows.append(["worst", "", "", "", "", "", ""] + [fmt(w) for w in worst])
    return table(header, rows, markdown)

def sdot_table(res, markdown):
    peers = [p for p in SGEMM_PEERS if any(p in v for v in res.sdot.values())]
    header = ["N", "zelk", "chain", "zelk/chain"] + peers
    rows = []
    for case, by_impl in res.sdot.items():
        ours, chain = by_impl.get("zelk"), by_impl.get("chain")
        ratio = ours / chain if ours and chain else None
        rows.append([case, fmt(ours), fmt(chain), fmt(ratio)] + [fmt(by_impl.get(p)) for p in peers])
    return table(header, rows, markdown)


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    markdown = "--markdown" in argv[2:]
    res = Results(argv[1])
    if markdown:
        ctx = res.context
        print(f"{ctx.get('cpu_model', 'unknown CPU')} ({ctx.get('num_cpus', '?')} CPUs),"
              f" {ctx.get('date', 'unknown date')}, `{ctx.get('command', '?')}`")
        print()
    print(libraries_line(res))
    print()
    if res.ceiling:
        print("ceiling, MAC/ns: independent multiply-then-add chains, operands from L1: " +
              ceiling_line(res))
        print()
    if any("faster_peer" not in r and "lda1040" not in r for r in res.paired.values()):
        print("sgemm in paired rounds, each reference timed right after ours: medians over"
              " rounds of the ratio within a round; the ceiling is that of the vector width"
              " the dispatch chose")
        print(paired_table(res, markdown))
        print()
    if res.kernels:
        print("every column-lane kernel this CPU runs, through the internal view, in paired"
              " rounds with the ceiling of every width: medians")
        print(kernels_table(res, markdown))
        print()
    print(f"sgemm, MAC/ns (higher is faster); block rate {fmt(res.block)} MAC/ns;"
          " ratios are our MAC/ns over theirs")
    print(sgemm_table(res, markdown))
    print()
    if res.paired:
        if any("lda1040" in r for r in res.paired.values()):
            print("rows of A 4 KiB apart against 4160 bytes, ours in the same rounds: MAC/ns"
                  " medians, and of the per-round ratio")
            print(lda_pair_table(res, markdown))
            print()
        if any("faster_peer" in r for r in res.paired.values()):
            print("narrow C in paired rounds with both peers: MAC/ns"
                  " medians, and of the per-round ratio to the faster peer of that round")
            print(paired_peer_table(res, markdown))
            print()
    if res.small:
        print("small products in paired rounds, ours through the loader and from the baseline"
              " file with both peers: MAC/ns medians, and of the per-round ratios")
        print(small_table(res, markdown))
        print()
    if res.cpuid_cost:
        print("CPUID check, us a call: " + ", ".join(f"{k} {v:.2f}" for k, v in res.cpuid_cost.items()))
        print()
    if res.cpuid_choice:
        here = next(iter(res.cpuid_choice.values()))["check_here_us"]
        print(f"dispatch of mid-sized products, skipping the CPUID check or not (check here about"
              f" {here:.1f} us, emulated hosts 1.3 and 8 us); loss: the library's choice over the"
              " better")
        print(cpuid_choice_table(res, markdown))
        print()
    print("sdot, ns per element (lower is faster); zelk/chain near 1 means at the latency bound")
    print(sdot_table(res, markdown))


if __name__ == "__main__":
    main(sys.argv)
