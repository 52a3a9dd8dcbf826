#!/usr/bin/env python3
"""Checks that no co_await expression builds a temporary that GCC 12 destroys twice.

GCC 12 destroys an aggregate temporary of a co_await expression twice: a lambda that captures
by value (`co_await run([owner] { ... })`), or a braced aggregate with members
(`co_await ask(text, {.title = t})`). A captured shared_ptr or QPointer then loses a count it
never had, and what it points to is freed while still in use. Such an operand is built in a
statement of its own and awaited by name:

    auto asking = ask(text, {.title = t});
    co_await std::move(asking);

Lambdas inside the body of an awaited lambda are made when it runs, not in the expression, and
are not looked at; nor are lambdas that capture only references or `this`, or `{}` and
designated initialisers of members without a destructor, which this check cannot tell apart:
those it names too.

Usage: check_awaits.py [ROOT]   (ROOT defaults to the checkout this script lives in)
Exit status 1 on any offending statement, one line each with its file and line.
"""

import os
import re
import sys

# The compiler's fault itself, shown where it is built right.
EXEMPT = {"platform/async/tests/await_temporaries_test.cpp"}
FOLDERS = ["platform", "panelkit", "brisel_ui", "codeloom", "korvel_app", "host", "outside", "bench", "tarn_api",
           "window", "proxy", "wifi_ssid", "tray"]

_STRING = re.compile(r'"(?:\\.|[^"\\\n])*"')
_COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
_AWAIT = re.compile(r"\bco_await\b")
# A braced temporary at the operand's own level: an argument `{...}` or `Type{...}`.
_BRACED_ARGUMENT = re.compile(r"[(,]\s*\{\s*[^\s}]")
_BRACED_TYPE = re.compile(r"\b[A-Z]\w*(?:<[^;()]*>)?\{\s*[^\s}]")


def _blank(match):
    return re.sub(r"[^\n]", " ", match.group(0))


def _operand(text, start):
    """The co_await's operand up to the end of its statement, with nested brackets blanked out
    below the first level of lambda bodies (which run later)."""
    depth = 0
    i = start
    while i < len(text):
        c = text[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth < 0:
                break
        elif c == ";" and depth == 0:
            break
        i += 1
    return text[start:i]


def _lambda_problems(operand):
    """Captures by value of lambdas made in the operand itself, not inside another lambda's body."""
    problems = []
    i = 0
    body_depth = 0  # braces of lambda bodies we are inside
    stack = []  # for each open brace: whether it opened a lambda body
    while i < len(operand):
        c = operand[i]
        if c == "[" and body_depth == 0:
            end = operand.find("]", i)
            after = operand[end + 1:end + 40].lstrip() if end > 0 else ""
            if end > 0 and (after.startswith("(") or after.startswith("{") or after.startswith("mutable")
                            or after.startswith("->")):
                captures = [c.strip() for c in operand[i + 1:end].split(",") if c.strip()]
                by_value = [c for c in captures if c != "this" and not c.startswith("&")]
                if by_value:
                    problems.append("a lambda capturing " + ", ".join(by_value))
                # Skip to its body and mark it.
                j = operand.find("{", end)
                if j > 0:
                    stack.append(True)
                    body_depth += 1
                    i = j + 1
                    continue
        if c == "{":
            stack.append(False)
        elif c == "}" and stack:
            if stack.pop():
                body_depth -= 1
        i += 1
    return problems


def _outside_lambda_bodies(operand):
    """The operand with the bodies of its lambdas blanked out."""
    out = list(operand)
    i = 0
    while i < len(operand):
        if operand[i] == "[":
            end = operand.find("]", i)
            j = operand.find("{", end) if end > 0 else -1
            head = operand[end + 1:j] if j > 0 else ""
            if end > 0 and j > 0 and re.fullmatch(r"\s*(\([^{}]*\))?\s*(mutable)?\s*(->\s*[^{}]*)?\s*", head):
                depth = 0
                k = j
                while k < len(operand):
                    if operand[k] == "{":
                        depth += 1
                    elif operand[k] == "}":
                        depth -= 1
                        if depth == 0:
                            break
                    k += 1
                for m in range(j + 1, k):
                    if out[m] != "\n":
                        out[m] = " "
                i = k
        i += 1
    return "".join(out)


def check_text(text):
    """(line, problem) for each offending co_await in one file's text."""
    text = _COMMENT.sub(_blank, text)
    text = _STRING.sub(_blank, text)
    found = []
    for match in _AWAIT.finditer(text):
        operand = _operand(text, match.end())
        if re.fullmatch(r"\s*(std::move\()?\s*[\w.>*\-]+\s*\)?\s*", operand):
            continue
        problems = _lambda_problems(operand)
        flat = _outside_lambda_bodies(operand)
        if _BRACED_ARGUMENT.search(flat) or _BRACED_TYPE.search(flat):
            problems.append("a braced temporary")
        if problems:
            found.append((text.count("\n", 0, match.start()) + 1, "; ".join(problems)))
    return found


def check(root):
    problems = []
    for folder in FOLDERS:
        for base, dirs, files in os.walk(os.path.join(root, folder)):
            dirs[:] = sorted(d for d in dirs if not d.startswith("build"))
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(base, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                if "co_await" not in text:
                    continue
                relative = os.path.relpath(path, root)
                if relative in EXEMPT:
                    continue
                for line, problem in check_text(text):
                    problems.append(f"{relative}:{line}: co_await of {problem}; name the operand first")
    return problems


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    problems = check(root)
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"check_awaits: {len(problems)} co_await operand(s) that GCC 12 destroys twice", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
