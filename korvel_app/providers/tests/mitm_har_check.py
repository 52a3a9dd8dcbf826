#!/usr/bin/env python3
"""Runs the test that writes the HAR documents of the stand-in core's recorded exchanges,
reads each back with Python's json module and compares its key structure (key paths and the
JSON type at each) with the real HAR files of the shared fixtures.

usage: mitm_har_check.py <providers stand-in test executable> <fixtures folder>
Exits 77 (skipped) when the fixtures are absent."""

import glob
import json
import os
import subprocess
import sys
import tempfile

# Optional in HAR 1.2 and absent from what the exporter knows of an exchange.
OPTIONAL = {".log.entries[].serverIPAddress", ".log.entries[].timings.connect", ".log.entries[].timings.dns",
            ".log.entries[].timings.ssl"}


def kind(value):
    if isinstance(value, dict):
        return "object"
    if isinstance(value, list):
        return "array"
    if isinstance(value, str):
        return "string"
    if isinstance(value, bool):
        return "bool"
    if value is None:
        return "null"
    return "number"


def paths(value, prefix="", out=None):
    out = {} if out is None else out
    out.setdefault(prefix, set()).add(kind(value))
    if isinstance(value, dict):
        for key, item in value.items():
            paths(item, prefix + "." + key, out)
    elif isinstance(value, list):
        for item in value:
            paths(item, prefix + "[]", out)
    return out


def strict_load(path):
    def no_constant(name):
        raise ValueError("not JSON: " + name)
    with open(path, encoding="utf-8-sig") as f:
        return json.load(f, parse_constant=no_constant)


def main():
    executable, fixtures = sys.argv[1], sys.argv[2]
    real = sorted(glob.glob(os.path.join(fixtures, "har", "*.har")))
    if not real:
        print("skipped: no HAR files in " + os.path.join(fixtures, "har"))
        return 77
    references = [paths(strict_load(path)) for path in real]
    every = {}
    for reference in references:
        for key, kinds in reference.items():
            every.setdefault(key, set()).update(kinds)
    shared = {key: kinds for key, kinds in references[0].items()
              if all(key in r for r in references[1:]) and "._" not in key and key not in OPTIONAL}

    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, KORVEL_MITM_HAR_DIR=folder, QT_QPA_PLATFORM="offscreen")
        subprocess.run([executable, "--gtest_filter=MitmStandInTest.ExportsTheRecordedExchangesAsHar"], env=env,
                       check=True)
        written = sorted(glob.glob(os.path.join(folder, "*.har")))
        if len(written) != 3:
            print("expected 3 HAR files, found %d" % len(written))
            return 1
        failures = []
        for path in written:
            ours = paths(strict_load(path))
            name = os.path.basename(path)
            for key, kinds in shared.items():
                if key not in ours:
                    failures.append("%s: missing %s" % (name, key))
                elif "null" not in kinds and not ours[key] <= kinds:
                    failures.append("%s: %s is %s, real files have %s" % (name, key, ours[key], kinds))
            for key, kinds in ours.items():
                # A real file's null stands for a value it did not know (Charles writes a
                # null redirectURL); HAR 1.2 has a text there.
                if key in every and "null" not in every[key] and not kinds <= every[key]:
                    failures.append("%s: %s is %s, real files have %s" % (name, key, kinds, every[key]))
        for failure in failures:
            print(failure)
        if failures:
            return 1
        print("%d HAR files match the structure of %d real ones" % (len(written), len(real)))
        return 0


if __name__ == "__main__":
    sys.exit(main())
