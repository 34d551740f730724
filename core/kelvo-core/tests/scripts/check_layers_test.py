#!/usr/bin/env python3
"""scripts/check-layers on a small tree of its own: a compile database and a target graph written
here, as the configure step writes them, over headers written here."""
import importlib.machinery
import importlib.util
import json
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..", "scripts", "check-layers")
CORE = "core/kelvo-core/"


def load_script():
    loader = importlib.machinery.SourceFileLoader("check_layers", SCRIPT)
    found = importlib.util.spec_from_loader("check_layers", loader)
    module = importlib.util.module_from_spec(found)
    loader.exec_module(module)
    return module


def library(name, links=(), public_links=None, headers=()):
    """A target as the configure step describes a library of the core: its folder is
    src/<name>, its public root src/<name>/include."""
    folder = CORE + "src/" + name
    return {"type": "STATIC_LIBRARY", "source_dir": [folder], "sources": [],
            "include_dirs": [folder, folder + "/include"], "public_dirs": [folder + "/include"],
            "private_root": [folder], "headers": list(headers), "links": list(links),
            "public_links": list(links if public_links is None else public_links)}


class Tree:
    def __init__(self, root):
        self.root, self.targets, self.compiles = root, {}, []

    def write(self, path, text):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as out:
            out.write(text)

    def compile(self, source, target):
        self.targets[target]["sources"].append(os.path.join(self.root, source))
        self.compiles.append((source, target))

    def run(self):
        def absolute(t):
            t = dict(t)
            for key in ("source_dir", "include_dirs", "public_dirs", "private_root", "headers"):
                t[key] = [p if os.path.isabs(p) else os.path.join(self.root, p) for p in t[key]]
            return t
        targets = {n: absolute(t) for n, t in self.targets.items()}
        build = os.path.join(self.root, "build")
        os.makedirs(build, exist_ok=True)
        entries = []
        for source, target in self.compiles:
            # Every library's public root is on the path, as the build passes them on.
            passed = [d for t in targets.values() for d in t["public_dirs"]]
            dirs = " ".join(f"-I{d}" for d in targets[target]["include_dirs"] + passed + [os.path.join(self.root, CORE + "include")])
            entries.append({"directory": build, "file": os.path.join(self.root, source),
                            "command": f"c++ {dirs} -o x/CMakeFiles/{target}.dir/{os.path.basename(source)}.o -c {source}"})
        with open(os.path.join(build, "compile_commands.json"), "w") as out:
            json.dump(entries, out)
        with open(os.path.join(build, "kelvo_targets.json"), "w") as out:
            json.dump({"source_dir": self.root, "targets": targets}, out)
        done = subprocess.run([sys.executable, SCRIPT, build], capture_output=True, text=True)
        return done.returncode, [line for line in done.stdout.splitlines() if not line.startswith("check-layers:")]


class CheckLayers(unittest.TestCase):
    def tree(self, feature_links=("kelvo_kernel",), feature_public=None):
        """The kernel under the feature library, base under both; the feature's source and its
        public header include the kernel's public header; a test of the feature beside them."""
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        tree = Tree(folder.name)
        tree.targets = {
            "kelvo_base": {**library("base"), "public_dirs": [CORE + "src/base/include", CORE + "include"]},
            "kelvo_values": library("values", ["kelvo_base"], headers=[CORE + "include/kelvo/cage.hpp"]),
            "kelvo_kernel": library("kernel", ["kelvo_base"]),
            "kelvo_document": library("document", ["kelvo_kernel"]),
            "kelvo_feature": library("feature", ["kelvo_base", *feature_links], feature_public),
        }
        tree.targets["kelvo_feature_tests"] = {**library("feature"), "type": "EXECUTABLE", "public_dirs": [],
                                               "private_root": [], "source_dir": [CORE + "tests/feature"],
                                               "include_dirs": [], "links": ["kelvo_feature"], "public_links": []}
        files = {
            "include/kelvo/json.hpp": "#pragma once\n",
            "include/kelvo/cage.hpp": "#pragma once\n",
            "src/base/include/base/files.hpp": "#pragma once\n",
            "src/kernel/include/kernel/solid.hpp": "#pragma once\n",
            "src/kernel/shape_private.hpp": "#pragma once\n",
            "src/kernel/solid.cpp": '#include "kernel/solid.hpp"\n#include "shape_private.hpp"\n',
            "src/feature/include/feature/extrude.hpp": '#include "kernel/solid.hpp"\n',
            "src/feature/extrude.cpp": '#include "feature/extrude.hpp"\n#include <kernel/solid.hpp>\n',
            "tests/feature/extrude_test.cpp": '#include "feature/extrude.hpp"\n',
        }
        for path, text in files.items():
            tree.write(CORE + path, text)
        for source, target in (("src/kernel/solid.cpp", "kelvo_kernel"), ("src/feature/extrude.cpp", "kelvo_feature"),
                               ("tests/feature/extrude_test.cpp", "kelvo_feature_tests")):
            tree.compile(CORE + source, target)
        return tree

    def test_an_include_must_match_a_declared_dependency(self):
        cases = [
            # (what the feature links, what of it is public, what the feature's source adds, expected)
            ("declared", ("kelvo_kernel",), None, "", []),
            ("angled and undeclared", (), None, "", [
                "undeclared: kelvo_feature -> kelvo_kernel: core/kelvo-core/src/feature/extrude.cpp includes kernel/solid.hpp",
                "undeclared: kelvo_feature -> kelvo_kernel: core/kelvo-core/src/feature/include/feature/extrude.hpp includes kernel/solid.hpp"]),
            # The document passes the kernel on: the build lets that compile, the rule does not.
            ("reached through a dependency", ("kelvo_document",), None, "", [
                "undeclared: kelvo_feature -> kelvo_kernel: core/kelvo-core/src/feature/extrude.cpp includes kernel/solid.hpp",
                "undeclared: kelvo_feature -> kelvo_kernel: core/kelvo-core/src/feature/include/feature/extrude.hpp includes kernel/solid.hpp"]),
            ("private dependency in a public header", ("kelvo_kernel",), ["kelvo_base"], "", [
                "public: kelvo_feature -> kelvo_kernel: core/kelvo-core/src/feature/include/feature/extrude.hpp includes kernel/solid.hpp"]),
            ("a values header is the values library's", ("kelvo_kernel",), None, '#include "kelvo/cage.hpp"\n', [
                "undeclared: kelvo_feature -> kelvo_values: core/kelvo-core/src/feature/extrude.cpp includes kelvo/cage.hpp"]),
            ("base needs no naming", ("kelvo_kernel",), None, '#include "base/files.hpp"\n', []),
            ("another library's private header", ("kelvo_kernel",), None, '#include "../kernel/shape_private.hpp"\n', [
                "private: kelvo_feature -> kelvo_kernel: core/kelvo-core/src/feature/extrude.cpp includes ../kernel/shape_private.hpp"]),
        ]
        for name, links, public, extra, expected in cases:
            with self.subTest(name):
                tree = self.tree(links, public)
                tree.write(CORE + "src/feature/extrude.cpp", '#include "feature/extrude.hpp"\n#include <kernel/solid.hpp>\n' + extra)
                code, lines = tree.run()
                found = [line for line in lines if not line.startswith("json:")]
                self.assertEqual([line.split(", ")[0] for line in found], expected)
                self.assertEqual(code, 1 if expected else 0)

    def test_tests_declare_what_they_include_or_read_white_box(self):
        kernel_private = CORE + "src/kernel"
        cases = [
            # (what the test includes, what it links, the folders it names itself, expected)
            ('"kernel/solid.hpp"', [], [], ["undeclared: kelvo_feature_tests -> kelvo_kernel"]),
            ('"kernel/solid.hpp"', ["kelvo_kernel"], [], []),
            ('"../../src/kernel/shape_private.hpp"', ["kelvo_kernel"], [], ["private: kelvo_feature_tests -> kelvo_kernel"]),
            ('"shape_private.hpp"', [], [kernel_private], []),
            # A header-only helper beside the test reads what its reader declares.
            ('"solid_probes.hpp"', [], [], ["undeclared: kelvo_feature_tests -> kelvo_kernel"]),
        ]
        for include, links, folders, expected in cases:
            with self.subTest(include=include, links=links):
                tree = self.tree()
                test = tree.targets["kelvo_feature_tests"]
                test["links"] += links
                test["include_dirs"] += folders
                tree.write(CORE + "tests/feature/solid_probes.hpp", '#include "kernel/solid.hpp"\n')
                tree.write(CORE + "tests/feature/extrude_test.cpp", f"#include {include}\n")
                code, lines = tree.run()
                self.assertEqual([":".join(line.split(":")[:2]) for line in lines if not line.startswith("json:")], expected)
                self.assertEqual(code, 1 if expected else 0)

    def test_json_stays_out_of_public_headers_below_the_bus(self):
        exception = next(path for path in load_script().JSON_FORMATS if "/src/base/include/" in path)
        listed = exception.split("/include/", 1)[1]
        solid = CORE + "src/kernel/include/kernel/solid.hpp"
        def flagged(how):
            # The feature's public header includes the kernel's, so it reaches whatever that does.
            return ["json: feature: core/kelvo-core/src/feature/include/feature/extrude.hpp reaches JSON (through "
                    f"core/kelvo-core/src/kernel/include/kernel/solid.hpp{' -> ' + how if how else ''})",
                    "json: kernel: core/kelvo-core/src/kernel/include/kernel/solid.hpp reaches JSON "
                    + (f"(through {how})" if how else "(includes it itself)")]
        cases = [
            # (the file written, its text, what the listed header holds, expected)
            ("the core's JSON header", solid, '#include "kelvo/json.hpp"\n', "json", flagged("")),
            ("the JSON library itself", solid, "#include <nlohmann/json.hpp>\n", "json", flagged("")),
            ("its forward declarations", solid, '#include "nlohmann/json_fwd.hpp"\n', "json", flagged("")),
            ("through a listed header", solid, f'#include "{listed}"\nkelvo::json f();\n', "json", flagged(exception)),
            # A private header may hold JSON: no other library reads it.
            ("a private header", CORE + "src/kernel/shape_private.hpp", '#include "kelvo/json.hpp"\n', "json", []),
            ("a file format", exception, '#include "kelvo/json.hpp"\n', "json", []),
            ("a listed header that reaches none", solid, "", "none",
             [f"stale: {exception} reaches no JSON any more"]),
        ]
        for name, path, text, held, expected in cases:
            with self.subTest(name):
                tree = self.tree()
                tree.write(exception, '#include "kelvo/json.hpp"\n' if held == "json" else "#pragma once\n")
                tree.write(path, text)
                tree.write(CORE + "src/kernel/solid.cpp", '#include "kernel/solid.hpp"\n#include "shape_private.hpp"\n'
                           f'#include "{listed}"\n')
                code, lines = tree.run()
                self.assertEqual([line.split(": a public")[0].split(": take")[0] for line in lines], expected)
                self.assertEqual(code, 1 if expected else 0)

    def test_an_include_that_resolves_to_nothing_is_reported(self):
        cases = [
            ('"kernel/missing.hpp"', ["unresolved: core/kelvo-core/src/feature/extrude.cpp includes kernel/missing.hpp"]),
            ("<kernel/missing.hpp>", ["unresolved: core/kelvo-core/src/feature/extrude.cpp includes kernel/missing.hpp"]),
            # The compiler's own folders hold the system's headers.
            ("<vector>", []),
        ]
        for include, expected in cases:
            with self.subTest(include):
                tree = self.tree()
                tree.write(CORE + "src/feature/extrude.cpp", f'#include "feature/extrude.hpp"\n#include {include}\n')
                code, lines = tree.run()
                self.assertEqual([line.split(", which")[0] for line in lines], expected)
                self.assertEqual(code, 1 if expected else 0)

    def test_the_order_still_holds(self):
        tree = self.tree()
        tree.write(CORE + "src/kernel/solid.cpp", '#include "../feature/include/feature/extrude.hpp"\n')
        code, lines = tree.run()
        self.assertIn("upward: kernel -> feature: core/kelvo-core/src/kernel/solid.cpp includes "
                      "../feature/include/feature/extrude.hpp", lines)
        self.assertEqual(code, 1)

    def test_argument_members_are_read_through_their_fields(self):
        command = CORE + "src/commands/solid/feature_spin.cpp"
        field = ('class AxisField : public ArgumentField {\npublic:\n  double read(const json& args) const {\n'
                 '    return args.at("axis").value("turn", 0.0);\n  }\n};\n')
        helper = ('double number_member(const json& item, const char* name) { return item.value(name, 0.0); }\n')
        cases = [
            # (the command's file, what the check says of it)
            ("by name in a handler", 'Outcome spin(Context& context) {\n  return turn(context.args.at("axis").value("turn", 0.0));\n}\n',
             [f'member: {command}:2 reads "axis" by name in spin', f'member: {command}:2 reads "turn" by name in spin']),
            ("a subscript read", 'double radius(const json& entry) {\n  return entry["radius"].get<double>();\n}\n',
             [f'member: {command}:2 reads "radius" by name in radius']),
            ("through a reader that takes the name", helper + 'double size(const json& item) {\n  return number_member(item, "size");\n}\n',
             [f'member: {command}:3 reads "size" by name in size']),
            ("in a field's own read", field, []),
            ("written, not read", 'json reply() {\n  json out;\n  out["axis"] = 1;\n  out["list"].push_back(2);\n  return out;\n}\n', []),
            ("in a comment or a text", '// item.value("turn", 0.0)\nconst char* hint = "send item.at(\\"turn\\")";\n', []),
        ]
        for name, text, expected in cases:
            with self.subTest(name):
                tree = self.tree()
                tree.write(command, text)
                code, lines = tree.run()
                self.assertEqual([line.split(", outside")[0] for line in lines], expected)
                self.assertEqual(code, 1 if expected else 0)

    def test_a_listed_reader_that_reads_no_member_by_name_is_stale(self):
        listed = next(iter(load_script().MEMBER_DECODERS))
        path, function = listed.split(": ")
        tree = self.tree()
        tree.write(CORE + "src/" + path, f"double {function}(const json& value) {{ return 0.0; }}\n")
        code, lines = tree.run()
        self.assertEqual([line.split(" reads")[0] for line in lines], [f"stale: {listed}"])
        self.assertEqual(code, 1)


if __name__ == "__main__":
    unittest.main()
