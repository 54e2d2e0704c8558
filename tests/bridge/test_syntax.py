# The scripts run in Live's own Python: 3.7 in Live 11.
import ast
import io
import os
import re
import tokenize
import unittest

import standin

FILES = ("__init__.py", "TressomBridge.py", "zelk_ops.py", "zelk_wire.py", "zelk_names.py", "zelk_view.py", "zelk_context.py",
         "zelk_reads.py", "zelk_edits.py", "zelk_dialog.py")
FOLDER = os.path.join(standin.PACKAGE_ROOT, "TressomBridge")
# Names that only newer Pythons have.
NEWER = {"removeprefix", "removesuffix", "prod", "match"}


def source(name):
    with open(os.path.join(FOLDER, name), encoding="utf-8") as handle:
        return handle.read()


class SyntaxTests(unittest.TestCase):
    def test_parses_as_python_3_7(self):
        for name in FILES:
            with self.subTest(name):
                ast.parse(source(name), filename=name, feature_version=(3, 7))

    def test_nothing_newer_than_3_7(self):
        for name in FILES:
            with self.subTest(name):
                text = source(name)
                tokens = list(tokenize.generate_tokens(io.StringIO(text).readline))
                names = {t.string for t in tokens if t.type == tokenize.NAME}
                self.assertEqual(names & NEWER, set())
                self.assertFalse(any(t.type == tokenize.OP and t.string == ":=" for t in tokens))
                self.assertNotIn("functools.cache", text)
                self.assertNotIn("math.prod", text)

    def test_scan_finds_what_it_looks_for(self):
        text = "x = s.removeprefix('a')\nif (n := 1):\n    pass\n"
        tokens = list(tokenize.generate_tokens(io.StringIO(text).readline))
        self.assertIn("removeprefix", {t.string for t in tokens if t.type == tokenize.NAME})
        self.assertTrue(any(t.type == tokenize.OP and t.string == ":=" for t in tokens))

    def test_only_the_standard_library(self):
        allowed = {"bisect", "json", "math", "re", "sys", "traceback", "collections", "errno", "socket",
                   "time", "_Framework.ControlSurface"}
        for name in FILES:
            with self.subTest(name):
                for node in ast.walk(ast.parse(source(name))):
                    if isinstance(node, ast.Import):
                        self.assertLessEqual({a.name for a in node.names}, allowed)
                    elif isinstance(node, ast.ImportFrom) and node.level == 0:
                        self.assertIn(node.module, allowed)

    def test_version_line_as_the_installer_reads_it(self):
        found = re.search(r'(?m)^VERSION\s*=\s*"[^"]+"', source("zelk_ops.py"))
        self.assertIsNotNone(found)
        pieces = [p for p in found.group(0).split('"') if p]
        self.assertEqual(pieces[1], "11")


if __name__ == "__main__":
    unittest.main()
