# SPDX-License-Identifier: MIT
"""Reads the JSON that zelk_bench writes (--benchmark_out) into plain tables.

Benchmark names are <routine>/<implementation>/<case>; sgemm cases carry a
"MAC" rate counter (multiply-accumulates per second), sdot cases a
"per_elem" counter (seconds per element). With --benchmark_repetitions the
median of the repetitions is used, for the block rate as for every other case:
on a shared machine the load changes from minute to minute, and a ratio of
two medians of interleaved repetitions
(--benchmark_enable_random_interleaving) compares like with like.

cpuid/leaf1 and cpuid/cpu_features time one CPUID and the library's whole
CPUID check; cpuid/choice/<MxNxK> are paired rounds of a mid-sized product
run without the check against with it, on this host and on emulated hosts
where the check costs 1.3 and 8 us (medians of times and of per-round
ratios).

The sgemm/paired/<case> cases time ours and each reference back to back in
every round; their counters are already medians over rounds of the ratio
within a round (over_ceiling, over_block, over_openblas, over_sq256,
over_blis, over_faster_peer; over_lda1040 for sgemm/paired/lda_n1 and lda_n4,
ours with A's rows 4 KiB apart over ours with them 4160 bytes apart) and of
each leg's MAC/ns (ours_MAC_per_ns, <reference>_MAC_per_ns).

The sgemm/small/<case> cases are paired rounds of small products: ours as
the loader found it by soname (zelk, ours_MAC_per_ns), ours from the
install's baseline file (baseline_MAC_per_ns) when the run had it, OpenBLAS
and BLIS, with the medians over rounds of over_faster_peer,
baseline_over_faster_peer and over_baseline (the loader's build over the
baseline one). The run's context names the files of both copies of ours
(zelk, zelk_baseline) and the kernel each peer ran (openblas_kernel,
blis_kernel), and any OpenBLAS settings forced by the environment
(openblas_forced_by).

ceiling/mul_add/<lanes> and ceiling/fma/<lanes> time the independent chains
of multiply-then-add (and of fused multiply-adds) in vectors of that many
floats. sgemm/kernels/<case> time every column-lane kernel the CPU runs and
the ceiling of every width in the same rounds: <kernel>_MAC_per_ns,
<kernel>_over_ceiling (against its own width) and ceiling<lanes>_MAC_per_ns;
where the CPU has AVX also the SSE2 kernel over the 4-float loop in SSE2's
own encoding (sse2_over_sse2_ceiling, ceiling4_sse2_MAC_per_ns).
"""
import json

SGEMM_PEERS = ["openblas", "blis", "netlib"]
_TO_US = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}


class Results:
    def __init__(self, path):
        with open(path) as f:
            doc = json.load(f)
        self.context = doc.get("context", {})
        self.sgemm = {}  # case -> {impl: MAC/ns}
        self.sdot = {}  # case -> {impl: ns per element}
        self.labels = {}  # case -> label, e.g. "1024x1000x1024 ld+0"
        self.paired = {}  # case -> {"ours": MAC/ns, reference: ours over it}, e.g. "block", "faster_peer"
        self.paired_rates = {}  # case -> {reference: its MAC/ns in the rounds}
        self.small = {}  # case -> the counters of sgemm/small/<case>
        self.cpuid_cost = {}  # "leaf1" | "cpu_features" -> microseconds a call
        self.cpuid_choice = {}  # "MxNxK" -> the counters of cpuid/choice/MxNxK
        self.ceiling = {}  # ("mul_add" | "fma", lanes) -> MAC/ns of ceiling/<kind>/<lanes>
        self.kernels = {}  # case -> {kernel: (MAC/ns, over its width's ceiling, over the SSE2-encoded one)}
        self.kernel_ceilings = {}  # case -> {"16" | "8" | "4" | "4_sse2": the ceiling's MAC/ns in those rounds}
        runs = doc.get("benchmarks", [])
        self.block = None  # MAC/ns of our widest kernel's block alone
        self.block_lanes = None  # its vector width, from its label ("... vectors of 16")
        have_median = {r["run_name"] for r in runs if r.get("aggregate_name") == "median"}
        # Registration order (shape by shape, as zelk_bench lists them), also
        # when --benchmark_enable_random_interleaving shuffled the runs.
        runs = sorted(runs, key=lambda r: r.get("family_index", 0))
        for r in runs:
            name = r.get("run_name", r["name"])
            if name in have_median and r.get("aggregate_name") != "median":
                continue
            if r.get("run_type") == "aggregate" and r.get("aggregate_name") != "median":
                continue
            routine, impl, case = (name.split("/") + ["", ""])[:3]
            if routine == "ceiling" and "MAC" in r:
                self.ceiling[(impl, int(case))] = r["MAC"] * 1e-9
            elif routine == "sgemm" and impl == "kernels":
                self.labels.setdefault(case, r.get("label", ""))
                by_kernel, ceilings = {}, {}
                for key, value in r.items():
                    if key.startswith("ceiling") and key.endswith("_MAC_per_ns"):
                        ceilings[key[len("ceiling"):-len("_MAC_per_ns")]] = value
                    elif key.endswith("_over_ceiling"):
                        name = key[:-len("_over_ceiling")]
                        by_kernel[name] = (r.get(name + "_MAC_per_ns"), value,
                                           r.get(name + "_over_sse2_ceiling"))
                self.kernels[case] = by_kernel
                self.kernel_ceilings[case] = ceilings
            elif routine == "cpuid" and impl == "choice":
                self.cpuid_choice[case] = r
            elif routine == "cpuid":
                self.cpuid_cost[impl.split("/")[0]] = r["real_time"] * _TO_US[r.get("time_unit", "ns")]
            elif routine == "sgemm" and impl == "small":
                self.small[case] = r
                self.labels.setdefault(case, r.get("label", ""))
            elif routine == "sgemm" and impl == "paired":
                self.paired[case] = {"ours": r.get("ours_MAC_per_ns")}
                self.labels.setdefault(case, r.get("label", ""))
                for key, value in r.items():
                    if key.startswith("over_"):
                        self.paired[case][key[len("over_"):]] = value
                    elif key.endswith("_MAC_per_ns") and key != "ours_MAC_per_ns":
                        self.paired_rates.setdefault(case, {})[key[:-len("_MAC_per_ns")]] = value
            elif routine == "sgemm" and impl == "block" and "MAC" in r:
                self.block = r["MAC"] * 1e-9
                last = r.get("label", "").split()[-1:]
                self.block_lanes = int(last[0]) if last and last[0].isdigit() else None
            elif routine == "sgemm" and "MAC" in r:
                self.sgemm.setdefault(case, {})[impl] = r["MAC"] * 1e-9
                self.labels.setdefault(case, r.get("label", ""))
            elif routine == "sdot" and "per_elem" in r:
                self.sdot.setdefault(case, {})[impl] = r["per_elem"] * 1e9

    def sgemm_ratio(self, case, other):
        """Our throughput over another's (above 1: ours is faster)."""
        ours = self.sgemm[case].get("zelk")
        theirs = self.block if other == "block" else self.sgemm[case].get(other)
        return ours / theirs if ours and theirs else None
