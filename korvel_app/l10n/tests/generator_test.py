#!/usr/bin/env python3
"""The generator refuses tables that disagree with the reference and text it cannot read,
naming the place; it accepts the test tables and reads escapes, arguments and plurals.

Usage: generator_test.py GENERATOR DATA_DIR
"""

import importlib.util
import os
import subprocess
import sys
import tempfile
import unittest

GENERATOR, DATA = sys.argv[1], sys.argv[2]
EN = os.path.join(DATA, "en.txt")
ZH = os.path.join(DATA, "zh_CN.txt")


def load_module():
    found = importlib.util.spec_from_file_location("generate_messages", GENERATOR)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


gen = load_module()


def lines_of(path):
    with open(path, encoding="utf-8") as f:
        return f.read().split("\n")


def entry_index(lines, key):
    return next(i for i, l in enumerate(lines) if l.startswith(key + " =") or l.startswith(key + "("))


def run(tables, out=None):
    args = [sys.executable, GENERATOR] + (["--out", out] if out else []) + ["%s=%s" % t for t in tables]
    return subprocess.run(args, capture_output=True, text=True)


# Each case edits the Chinese lines and names what the error must say.
def drop_key(lines):
    del lines[entry_index(lines, "rulesCount")]


def swap_keys(lines):
    a, b = entry_index(lines, "back"), entry_index(lines, "bodyRewrite")
    lines[a], lines[b] = lines[b], lines[a]


def replacing(key, line):
    def edit(lines):
        lines[entry_index(lines, key)] = line
    return edit


def extra_key(lines):
    lines.append("zzzExtra = 多余")


def duplicate_key(lines):
    lines.append(lines[entry_index(lines, "close")])


BAD = [
    ("missing key", drop_key, "key rulesCount"),
    ("reordered key", swap_keys, "stands where"),
    ("wrong arity", replacing("lineIssueTip", "lineIssueTip(1) = 第 {1} 行"), "lineIssueTip is a message of 1 arguments, but a message of 2 arguments"),
    ("fixed text made a message", replacing("close", "close(1) = 关闭 {1}"), "close is a message of 1 arguments, but a fixed text"),
    ("key only in the translation", extra_key, "zzzExtra is not in"),
    ("argument beyond the arity", replacing("urlTip", "urlTip(1) = {2}必须为URL"), "uses argument {2}"),
    ("plural without other", replacing("rulesCount", "rulesCount(2) = {1, plural, one {{2} 条规则}}"), "without its other branch"),
    ("unknown escape", replacing("close", "close = 关\\t闭"), "unknown escape"),
    ("duplicate key", duplicate_key, "already given"),
    ("unescaped brace in a fixed text", replacing("close", "close = {关闭}"), "neither {N}"),
]


class Generator(unittest.TestCase):
    def test_rejects_broken_tables(self):
        for name, edit, message in BAD:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                lines = lines_of(ZH)
                edit(lines)
                broken = os.path.join(tmp, "zh_CN.txt")
                with open(broken, "w", encoding="utf-8") as f:
                    f.write("\n".join(lines))
                out = os.path.join(tmp, "out")
                result = run([("en", EN), ("zh_CN", broken)], out)
                self.assertNotEqual(result.returncode, 0, name)
                self.assertIn(message, result.stderr)
                self.assertIn("zh_CN.txt", result.stderr)
                self.assertFalse(os.path.exists(out), "nothing is written for a broken table")

    def test_accepts_the_test_tables(self):
        with tempfile.TemporaryDirectory() as tmp:
            result = run([("en", EN), ("zh_CN", ZH)], tmp)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(sorted(os.listdir(tmp)),
                             ["app_localizations_members.cpp", "app_localizations_members.inc", "message_keys.h",
                              "messages_all.cpp", "messages_en.cpp", "messages_zh_CN.cpp"])

    def test_reads_escapes_arguments_and_plurals(self):
        parse = lambda text: gen.Parser(text, "t").pieces()
        pieces = parse(r"\sa\\b\{c\}\n ")
        self.assertEqual([p.text for p in pieces], [" a\\b{c}\n "])
        pieces = parse("{2} of {1}")
        self.assertEqual([type(p).__name__ for p in pieces], ["Arg", "Lit", "Arg"])
        self.assertEqual([pieces[0].index, pieces[2].index], [1, 0])
        (plural,) = parse("{1, plural, one {1 day} other {# days}}")
        self.assertEqual([c for c, _ in plural.branches], ["one", "other"])
        self.assertEqual(type(plural.branches[1][1][0]).__name__, "Num")
        # "#" outside a plural branch is plain text.
        self.assertEqual(parse("# sign")[0].text, "# sign")

    def test_reserved_words_get_an_underscore(self):
        self.assertEqual(gen.member_name("delete"), "delete_")
        self.assertEqual(gen.member_name("deleteTip"), "deleteTip")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
