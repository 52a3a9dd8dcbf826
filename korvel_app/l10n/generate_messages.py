#!/usr/bin/env python3
"""Reads the message files of every locale, checks that they agree, and writes the C++ tables
and the catalogue's members.

A message file is UTF-8, one entry per line; lines starting with "#" and blank lines are
ignored. An entry is `key = text` (a fixed text) or `key(N) = text` (a message of N
arguments, 1 to 3). The text is everything after the first " = ", exactly. Escapes: \\n, \\\\,
\\{, \\}, \\s (a space, kept at either end). Arguments are {1}..{3}; a plural selection is
{N, plural, zero {..} one {..} two {..} few {..} many {..} other {..}} with "other" required;
inside a branch "#" stands for the number N as plain digits.

The first locale given is the reference: every other table must hold the same keys, in the
same order, with the same kinds and arities. Any disagreement fails with a message naming the
file and line, and nothing is written.

Usage: generate_messages.py [--out DIR] LOCALE=FILE [LOCALE=FILE ...]
Without --out the files are only checked.
"""

import argparse
import os
import re
import sys

CATEGORIES = ("zero", "one", "two", "few", "many", "other")
ENTRY = re.compile(r"^([A-Za-z][A-Za-z0-9]*)(?:\(([0-9]+)\))? = (.*)$")
ESCAPES = {"n": "\n", "\\": "\\", "{": "{", "}": "}", "s": " "}
# Names the C++ member cannot carry as they are; the member gets a trailing underscore.
CPP_RESERVED = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch",
    "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept", "const", "consteval", "constexpr",
    "constinit", "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype", "default", "delete",
    "do", "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float", "for",
    "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq",
    "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register", "reinterpret_cast",
    "requires", "return", "short", "signed", "sizeof", "static", "static_assert", "static_cast", "struct",
    "switch", "template", "this", "thread_local", "throw", "true", "try", "typedef", "typeid", "typename",
    "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
    # Members of the catalogue itself.
    "load", "of", "current", "text",
}


class DataError(Exception):
    pass


# ---- reading ----

class Lit:
    def __init__(self, text):
        self.text = text


class Arg:
    def __init__(self, index):
        self.index = index  # 0-based


class Num:
    """The selector's number inside a plural branch."""

    def __init__(self, index):
        self.index = index


class Plural:
    def __init__(self, index, branches):
        self.index = index
        self.branches = branches  # list of (category, pieces)


class Parser:
    def __init__(self, text, where):
        self.s = text
        self.i = 0
        self.where = where

    def fail(self, message):
        raise DataError("%s: %s (at column %d of the text)" % (self.where, message, self.i + 1))

    def pieces(self, selector=None, closing=False):
        out = []
        buf = []

        def flush():
            if buf:
                out.append(Lit("".join(buf)))
                buf.clear()

        while self.i < len(self.s):
            c = self.s[self.i]
            if c == "\\":
                if self.i + 1 >= len(self.s):
                    self.fail("a lone backslash at the end")
                e = self.s[self.i + 1]
                if e not in ESCAPES:
                    self.fail("unknown escape \\%s" % e)
                buf.append(ESCAPES[e])
                self.i += 2
            elif c == "{":
                flush()
                out.append(self.placeholder())
            elif c == "}":
                if closing:
                    flush()
                    return out
                self.fail("an unescaped }")
            elif c == "#" and selector is not None:
                flush()
                out.append(Num(selector))
                self.i += 1
            else:
                buf.append(c)
                self.i += 1
        if closing:
            self.fail("a { without its }")
        flush()
        return out

    def placeholder(self):
        m = re.compile(r"\{([0-9]+)(\}|, plural, )").match(self.s, self.i)
        if not m:
            self.fail("a { that starts neither {N} nor {N, plural, ...}")
        index = int(m.group(1))
        if not 1 <= index <= 3:
            self.fail("argument {%d} out of 1..3" % index)
        self.i = m.end()
        if m.group(2) == "}":
            return Arg(index - 1)
        branches = []
        while True:
            while self.i < len(self.s) and self.s[self.i] == " ":
                self.i += 1
            if self.i < len(self.s) and self.s[self.i] == "}":
                self.i += 1
                break
            cm = re.compile(r"([a-z]+) \{").match(self.s, self.i)
            if not cm:
                self.fail("a plural branch must read `category {text}`")
            category = cm.group(1)
            if category not in CATEGORIES:
                self.fail("unknown plural category %s" % category)
            if any(c == category for c, _ in branches):
                self.fail("plural category %s given twice" % category)
            self.i = cm.end()
            branches.append((category, self.pieces(selector=index - 1, closing=True)))
            self.i += 1  # the branch's }
        if not any(c == "other" for c, _ in branches):
            self.fail("a plural selection without its other branch")
        return Plural(index - 1, branches)


def used_arguments(pieces, out):
    for p in pieces:
        if isinstance(p, (Arg, Num)):
            out.add(p.index)
        elif isinstance(p, Plural):
            out.add(p.index)
            for _, branch in p.branches:
                used_arguments(branch, out)
    return out


def plural_selectors(pieces, out):
    for p in pieces:
        if isinstance(p, Plural):
            out.add(p.index)
            for _, branch in p.branches:
                plural_selectors(branch, out)
    return out


class Entry:
    def __init__(self, key, arity, pieces, line):
        self.key = key
        self.arity = arity  # None for a fixed text
        self.pieces = pieces
        self.line = line


def read_table(path):
    try:
        with open(path, "rb") as f:
            raw = f.read()
    except OSError as e:
        raise DataError("%s: cannot read: %s" % (path, e.strerror))
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as e:
        raise DataError("%s: not UTF-8 (byte %d)" % (path, e.start))
    if text.startswith("\ufeff"):
        text = text[1:]
    entries = []
    seen = {}
    for number, line in enumerate(text.split("\n"), start=1):
        where = "%s:%d" % (path, number)
        if "\r" in line:
            raise DataError("%s: carriage return in the line" % where)
        if any(ord(c) < 0x20 and c != "\t" for c in line):
            raise DataError("%s: control character in the line" % where)
        if line.strip() == "" or line.startswith("#"):
            continue
        m = ENTRY.match(line)
        if not m:
            raise DataError("%s: not `key = text` or `key(N) = text`" % where)
        key, arity, body = m.group(1), m.group(2), m.group(3)
        if key in seen:
            raise DataError("%s: key %s already given on line %d" % (where, key, seen[key]))
        seen[key] = number
        pieces = Parser(body, where).pieces()
        used = used_arguments(pieces, set())
        if arity is None:
            if used:
                raise DataError("%s: fixed text %s holds an argument; escape { and } or give its arity" % (where, key))
        else:
            arity = int(arity)
            if not 1 <= arity <= 3:
                raise DataError("%s: arity of %s must be 1 to 3" % (where, key))
            beyond = [i + 1 for i in used if i >= arity]
            if beyond:
                raise DataError("%s: %s(%d) uses argument {%d}" % (where, key, arity, beyond[0]))
        entries.append(Entry(key, arity, pieces, number))
    return entries


def kind_text(entry):
    return "a fixed text" if entry.arity is None else "a message of %d arguments" % entry.arity


def check_tables(tables):
    """tables: list of (locale, path, entries); the first is the reference."""
    ref_locale, ref_path, ref = tables[0]
    for locale, path, entries in tables[1:]:
        ref_keys = [e.key for e in ref]
        keys = [e.key for e in entries]
        missing = [k for k in ref_keys if k not in set(keys)]
        if missing:
            raise DataError("%s: key %s of %s is missing" % (path, missing[0], ref_path))
        extra = [e for e in entries if e.key not in set(ref_keys)]
        if extra:
            raise DataError("%s:%d: key %s is not in %s" % (path, extra[0].line, extra[0].key, ref_path))
        for position, (a, b) in enumerate(zip(ref, entries)):
            if a.key != b.key:
                raise DataError("%s:%d: key %s stands where %s has %s (entry %d)"
                                % (path, b.line, b.key, ref_path, a.key, position + 1))
            if a.arity != b.arity:
                raise DataError("%s:%d: %s is %s, but %s in %s"
                                % (path, b.line, b.key, kind_text(b), kind_text(a), ref_path))


# ---- writing ----

def cpp_string(text):
    out = []
    for ch in text:
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif ch == "?":
            out.append("?")
        elif ord(ch) < 0x20 or ord(ch) == 0x7F:
            out.append("\\%03o" % ord(ch))
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


# Patterns are stored as one UTF-16 string each and decoded when the table is built: \001 N
# an argument, \002 N the selector's number, \003 N a plural over argument N whose branches
# are \004 C (category index) ... \005, closed by \006. N and C are single digits.
MARK_ARG, MARK_NUM, MARK_PLURAL, MARK_BRANCH, MARK_BRANCH_END, MARK_PLURAL_END = "\001\002\003\004\005\006"


def encode(pieces):
    out = []
    for p in pieces:
        if isinstance(p, Lit):
            out.append(p.text)
        elif isinstance(p, Arg):
            out.append(MARK_ARG + str(p.index))
        elif isinstance(p, Num):
            out.append(MARK_NUM + str(p.index))
        else:
            out.append(MARK_PLURAL + str(p.index))
            for category, branch in p.branches:
                out.append(MARK_BRANCH + str(CATEGORIES.index(category)) + encode(branch) + MARK_BRANCH_END)
            out.append(MARK_PLURAL_END)
    return "".join(out)


def member_name(key):
    return key + "_" if key in CPP_RESERVED else key


HEADER = "// Generated by korvel_app/l10n/generate_messages.py from the message files; do not edit.\n"


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def generate(tables, out):
    ref = tables[0][2]
    selectors = [set() for _ in ref]
    for _, _, entries in tables:
        for i, e in enumerate(entries):
            plural_selectors(e.pieces, selectors[i])
    os.makedirs(out, exist_ok=True)

    keys = HEADER + "#pragma once\n\n#include <cstdint>\n\nnamespace korvel::l10n {\n\n"
    keys += "// Every message key, in table order.\nenum class MessageKey : std::uint16_t {\n"
    keys += "".join("  %s,\n" % member_name(e.key) for e in ref)
    keys += "};\n\ninline constexpr int kMessageCount = %d;\n\n}  // namespace korvel::l10n\n" % len(ref)
    write_if_changed(os.path.join(out, "message_keys.h"), keys)

    reg = HEADER + '#include "korvel_app/l10n/intl/messages_all.h"\n\n#include <array>\n\n'
    reg += "namespace korvel::l10n {\n\n"
    for locale, _, _ in tables:
        reg += "const MessageTable& messages_%s();\n" % locale
    reg += "\nnamespace {\n\nconstexpr std::array<KeyInfo, kMessageCount> kKeys{{\n"
    for i, e in enumerate(ref):
        sel = min(selectors[i]) if selectors[i] else -1
        reg += '    {"%s", %d, %d},\n' % (e.key, e.arity or 0, sel)
    reg += "}};\n\n}  // namespace\n\n"
    reg += "const KeyInfo& keyInfo(MessageKey key) { return kKeys[static_cast<int>(key)]; }\n\n"
    reg += "std::span<const LocaleEntry> registeredLocales() {\n  static const LocaleEntry kLocales[] = {\n"
    reg += "".join('      {"%s", &messages_%s},\n' % (loc, loc) for loc, _, _ in tables)
    reg += "  };\n  return kLocales;\n}\n\n}  // namespace korvel::l10n\n"
    write_if_changed(os.path.join(out, "messages_all.cpp"), reg)

    for locale, _, entries in tables:
        src = HEADER + '#include "korvel_app/l10n/intl/messages_all.h"\n\n'
        src += "namespace korvel::l10n {\n\nnamespace {\n\n"
        # Named after the locale: the tables may share a translation unit.
        table = "kMessages" + "".join(part[:1].upper() + part[1:] for part in locale.split("_"))
        src += "constexpr EncodedMessage %s[kMessageCount] = {\n" % table
        for e in entries:
            src += "    {%d, u%s},\n" % (e.arity or 0, cpp_string(encode(e.pieces)))
        src += "};\n\n}  // namespace\n\n"
        src += "const MessageTable& messages_%s() {\n" % locale
        src += '  static const MessageTable table = decodedTable("%s", %s);\n  return table;\n}\n\n' % (locale, table)
        src += "}  // namespace korvel::l10n\n"
        write_if_changed(os.path.join(out, "messages_%s.cpp" % locale), src)

    decl = HEADER
    defs = HEADER + '#include "korvel_app/l10n/l10n.h"\n\n#include "korvel_app/l10n/intl/message_keys.h"\n\n'
    defs += "namespace korvel::l10n {\n\n"
    for i, e in enumerate(ref):
        name = member_name(e.key)
        if e.arity is None:
            decl += "QString %s() const;\n" % name
            defs += "QString AppLocalizations::%s() const { return text(MessageKey::%s); }\n" % (name, name)
        else:
            params = []
            for a in range(e.arity):
                params.append(("double" if a in selectors[i] else "const MessageArg&") + " a%d" % (a + 1))
            decl += "QString %s(%s) const;\n" % (name, ", ".join(params))
            args = ", ".join("MessageArg(a%d)" % (a + 1) if a in selectors[i] else "a%d" % (a + 1)
                             for a in range(e.arity))
            defs += ("QString AppLocalizations::%s(%s) const {\n  const MessageArg args[] = {%s};\n"
                     "  return text(MessageKey::%s, args);\n}\n") % (name, ", ".join(params), args, name)
    defs += "\n}  // namespace korvel::l10n\n"
    write_if_changed(os.path.join(out, "app_localizations_members.inc"), decl)
    write_if_changed(os.path.join(out, "app_localizations_members.cpp"), defs)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", help="folder of the generated sources; without it, only check")
    parser.add_argument("tables", nargs="+", metavar="LOCALE=FILE")
    args = parser.parse_args(argv)
    tables = []
    try:
        for table_arg in args.tables:
            locale, sep, path = table_arg.partition("=")
            if not sep or not re.fullmatch(r"[a-z]{2,3}(_[A-Z]{2})?", locale):
                raise DataError("%s: give LOCALE=FILE with a locale name such as en or zh_CN" % table_arg)
            tables.append((locale, path, read_table(path)))
        check_tables(tables)
        if args.out:
            generate(tables, args.out)
    except DataError as e:
        print("error: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
