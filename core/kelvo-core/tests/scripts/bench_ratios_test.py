#!/usr/bin/env python3
"""scripts/bench-ratios' tables on run names as Google Benchmark writes them: which runs of a pair
stand beside which, which runs are one benchmark at several sizes, and the exponent fitted over
them; and the tables of a report a benchmark program of this build writes."""
import importlib.machinery
import importlib.util
import os
import re
import unittest
from pathlib import Path

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..", "scripts", "bench-ratios")


def load_script():
    loader = importlib.machinery.SourceFileLoader("bench_ratios", SCRIPT)
    found = importlib.util.spec_from_loader("bench_ratios", loader)
    module = importlib.util.module_from_spec(found)
    loader.exec_module(module)
    return module


bench_ratios = load_script()


class SizedRuns(unittest.TestCase):
    def test_which_arguments_are_sizes(self):
        cases = [
            ("Arg or Complexity", ["BM_R/25", "BM_R/100", "BM_R/400"], {"BM_R/*": [25, 100, 400]}),
            ("named Args, the others held", ["BM_C/op:0/count:1/blocks:0", "BM_C/op:0/count:100/blocks:0",
                                             "BM_C/op:1/count:1/blocks:0", "BM_C/op:0/count:1/blocks:1"],
             {"BM_C/op:0/count:*/blocks:0": [1, 100]}),
            ("a label before the size", ["BM_G/holes/500", "BM_G/holes/2000", "BM_G/outline/500"],
             {"BM_G/holes/*": [500, 2000]}),
            ("how long it ran is no part of it", ["BM_I/2/iterations:3", "BM_I/8/iterations:1"], {"BM_I/*": [2, 8]}),
            ("a flag", ["BM_F/0", "BM_F/1"], {}),
            ("case numbers", ["BM_K/0", "BM_K/1", "BM_K/2"], {}),
            ("threads", ["BM_T/threads:1", "BM_T/threads:8", "BM_T/real_time/threads:8"], {}),
            ("one size", ["BM_O/64", "BM_P"], {}),
        ]
        for what, names, expected in cases:
            with self.subTest(what):
                found = {key: sorted(runs) for key, runs in bench_ratios.sized_runs(names).items()}
                self.assertEqual(found, expected)


def timed(seconds_by_run, unit="ms"):
    """A report's times as collect() keeps them, each run's repetitions alike on both clocks."""
    return {run: {"unit": unit, "cpu": {0: value, 1: value}, "wall": {0: value * 3, 1: value * 3}}
            for run, value in seconds_by_run.items()}


class GrowthRows(unittest.TestCase):
    def test_the_exponent_is_fitted_over_each_size_on_the_clock_it_ran_on(self):
        times = timed({"BM_Square/10": 1.0, "BM_Square/100": 100.0, "BM_Square/1000": 10000.0,
                       "BM_Line/8/real_time": 2.0, "BM_Line/64/real_time": 16.0, "BM_Flag/0": 5.0, "BM_Flag/1": 7.0})
        self.assertEqual(bench_ratios.growth_rows("p", times), [
            "| p | `BM_Line/*/real_time` | wall | 8, 64 | 1.00 |",
            "| p | `BM_Square/*` | cpu | 10, 100, 1000 | 2.00 |",
        ])


    def test_a_size_the_runs_declare_is_fitted_over_in_place_of_their_argument(self):
        # The argument is an edge length: the finer the mesh, the more triangles and the longer.
        times = timed({"BM_Mesh/0/20": 1.0, "BM_Mesh/0/10": 4.0, "BM_Mesh/0/5": 16.0})
        for run, triangles in (("BM_Mesh/0/20", 100), ("BM_Mesh/0/10", 400), ("BM_Mesh/0/5", 1600)):
            times[run]["n"] = triangles
        self.assertEqual(bench_ratios.growth_rows("p", times), ["| p | `BM_Mesh/0/*` | cpu | 100, 400, 1600 | 1.00 |"])


def pair(measured, partner, kind="part"):
    words = kind.split()
    return {"measured": measured, "partner": partner, "same": "same" in words, "wall": "wall" in words,
            "road": "road" in words}


class PairRows(unittest.TestCase):
    def test_runs_pair_by_their_arguments_whatever_family_word_stands_before_them(self):
        times = timed({"BM_Scan/converted/0/20/30/100": 3.0, "BM_Scan/refused/0/20/50/50": 5.0,
                       "BM_Weld/0/20/30": 1.0, "BM_Weld/0/20/50": 1.0, "BM_Weld/1/20/30": 1.0})
        self.assertEqual(bench_ratios.matched_runs(times, pair("BM_Scan", "BM_Weld")), [
            ("BM_Scan/converted/0/20/30/100", "BM_Weld/0/20/30"),
            ("BM_Scan/refused/0/20/50/50", "BM_Weld/0/20/50"),
        ])

    def test_runs_named_for_the_same_case_pair_with_each_other(self):
        times = timed({"BM_Length/ellipse": 1.0, "BM_Length/spline": 5.0,
                       "BM_LengthBare/ellipse": 1.0, "BM_LengthBare/spline": 4.0})
        self.assertEqual(bench_ratios.matched_runs(times, pair("BM_Length", "BM_LengthBare")), [
            ("BM_Length/ellipse", "BM_LengthBare/ellipse"),
            ("BM_Length/spline", "BM_LengthBare/spline"),
        ])

    def test_a_road_not_taken_is_listed_apart_and_never_flagged(self):
        times = timed({"BM_BlockByBlock/8": 50.0, "BM_InOneStep/8": 1.0, "BM_Command/8": 2.0})
        rows, roads = bench_ratios.pair_rows_of("p", times, [pair("BM_BlockByBlock", "BM_InOneStep", "same road"),
                                                             pair("BM_Command", "BM_InOneStep", "same")])
        self.assertEqual(len(rows), 1)
        self.assertIn("`BM_Command/8`", rows[0])
        self.assertIn("2.00× **", rows[0])
        self.assertEqual(len(roads), 1)
        self.assertIn("| same road |", roads[0])
        self.assertIn("50.00× |", roads[0])

    def test_a_counter_of_the_run_stands_on_either_side_at_the_runs_size(self):
        report = {"benchmarks": [
            {"run_name": f"BM_Trip/{size}/manual_time", "run_type": "iteration", "repetition_index": index,
             "time_unit": "ns", "cpu_time": 900.0, "real_time": 1300.0 * size, "echo_us": 1.0 * size,
             "core_us": 2.0 * size * size, "ratio": 1.3, "size": 10 * size}
            for index in (0, 1) for size in (1, 4)] + [
            {"run_name": f"BM_Bare/{size}", "run_type": "iteration", "repetition_index": index, "time_unit": "ns",
             "cpu_time": 1000.0 * size, "real_time": 1000.0 * size}
            for index in (0, 1) for size in (1, 4)]}
        times = bench_ratios.collect(report)
        self.assertNotIn("BM_Trip.ratio/1/manual_time", times)
        rows, _ = bench_ratios.pair_rows_of("p", times, [pair("BM_Trip", "BM_Trip.echo_us", "part wall"),
                                                         pair("BM_Trip.core_us", "BM_Bare")])
        self.assertEqual(rows, [
            "| p | `BM_Trip/1/manual_time` | `BM_Trip.echo_us/1/manual_time` | part | wall | 1.30× | 1.30–1.30 | "
            "1.3 µs | 1 µs |",
            "| p | `BM_Trip/4/manual_time` | `BM_Trip.echo_us/4/manual_time` | part | wall | 1.30× | 1.30–1.30 | "
            "5.2 µs | 4 µs |",
            "| p | `BM_Trip.core_us/1/manual_time` | `BM_Bare/1` | part | cpu | 2.00× | 2.00–2.00 | 2 µs | 1 µs |",
            "| p | `BM_Trip.core_us/4/manual_time` | `BM_Bare/4` | part | cpu | 8.00× | 8.00–8.00 | 32 µs | 4 µs |"])
        growth = bench_ratios.growth_rows("p", times)
        self.assertIn("| p | `BM_Trip.core_us/*/manual_time` | wall | 10, 40 | 2.00 |", growth)
        self.assertIn("| p | `BM_Trip/*/manual_time` | wall | 10, 40 | 1.00 |", growth)


class RunFilter(unittest.TestCase):
    def test_runs_a_program_registers_only_when_named_are_named_as_its_context_asks(self):
        context = {"also /400": "run", "pair BM_Build | BM_Bare": "part"}
        pattern = re.compile(bench_ratios.run_filter({"BM_Build", "BM_Bare"}, context, "BM_Extra"))
        for run in ("BM_Build/25", "BM_Bare/400/iterations:1/repeats:1", "BM_Build/400", "BM_Extra/3"):
            self.assertTrue(pattern.search(run), run)
        self.assertFalse(pattern.search("BM_Other/25"))
        self.assertEqual(bench_ratios.run_filter({"BM_Build"}, {}), "^(BM_Build)(/|$)")


class ARealReport(unittest.TestCase):
    """A report the JSON benchmark program of this build writes, run as the table runs a program:
    its declared pair's rows, and each parse's growth fitted over the text lengths the runs declare
    rather than over the member counts their arguments give."""

    def test_its_pairs_and_its_growth_over_the_declared_sizes(self):
        # The build names its program: a guess under the source folder misses every other build folder.
        reporter = os.environ.get("KELVO_BENCH_REPORTER")
        if not reporter:
            self.skipTest("this build makes no benchmark programs")
        program = Path(reporter)
        self.assertTrue(program.is_file(), f"{program} is not built")
        report = bench_ratios.run_program(program, ["--benchmark_filter=^BM_ParseOrdered", "--benchmark_repetitions=2",
                                                    "--benchmark_min_time=0.001"], 120)
        self.assertIsNotNone(report)
        declared = {entry["run_name"]: entry["size"] for entry in report["benchmarks"]
                    if entry.get("run_type") == "iteration"}
        # The context declares every pair of the program, the filter's or not.
        declared_pairs = bench_ratios.declared_pairs(report["context"])
        self.assertIn(pair("BM_ParseOrderedCapped", "BM_ParseOrderedLibrary", "same"), declared_pairs)
        pairs = [p for p in declared_pairs if p["measured"].startswith("BM_ParseOrdered")]
        times = bench_ratios.collect(report)
        rows, roads = bench_ratios.pair_rows_of("json", times, pairs)
        members = (8, 64, 512, 4096)
        self.assertEqual([row.split(" | ")[1:4] for row in rows],
                         [[f"`BM_ParseOrderedCapped/{n}`", f"`BM_ParseOrderedLibrary/{n}`", "same"] for n in members])
        self.assertEqual(roads, [])
        growth = {row.split(" | ")[1]: row.split(" | ")[3] for row in bench_ratios.growth_rows("json", times)}
        for family in ("BM_ParseOrderedCapped", "BM_ParseOrderedLibrary"):
            lengths = [int(declared[f"{family}/{n}"]) for n in members]
            self.assertTrue(all(length > n for length, n in zip(lengths, members)), lengths)
            self.assertEqual(growth[f"`{family}/*`"], ", ".join(map(str, lengths)))


if __name__ == "__main__":
    unittest.main()
