#!/usr/bin/env python3
"""Checks that every #include goes downward through the layers of the tree.

Each layer names the layers it sits on; it may include those and, through them, everything
below. A file of a folder that belongs to no layer is an error too, so that a new package
is placed before it grows. ARCHITECTURE.md draws the same picture for people.

Usage: check_layers.py [ROOT]   (ROOT defaults to the checkout this script lives in)
Exit status 1 on any violation, with one line per offending include naming both files.
"""

import os
import re
import sys

# (layer, folders or files it holds, layers it sits on). The longest matching prefix decides
# a file's layer, so a folder inside another's can sit higher.
LAYERS = [
    ("platform", ["platform/"], []),
    ("tarn_api", ["tarn_api/"], ["platform"]),
    ("panelkit", ["panelkit/"], ["platform"]),
    ("brisel_ui", ["brisel_ui/"], ["platform"]),
    ("codeloom", ["codeloom/"], ["platform", "tarn_api", "brisel_ui"]),
    # The application's side of the window channel.
    ("window", ["window/"], ["platform", "brisel_ui"]),
    ("proxy", ["proxy/"], ["platform"]),
    # The application's side of the Wi-Fi name channel.
    ("wifi_ssid", ["wifi_ssid/"], ["platform"]),
    # The application's side of the tray channel.
    ("tray", ["tray/"], ["platform"]),
    ("models", ["korvel_app/models/"], ["platform"]),
    ("common", ["korvel_app/common/"], ["models", "tarn_api", "proxy"]),
    ("database", ["korvel_app/database/"], ["common"]),
    ("core", ["korvel_app/core/"], ["common"]),
    # What common does through the core: its files sit in common/ but build above the core.
    ("common_core", ["korvel_app/common/system.", "korvel_app/common/network_error.",
                     "korvel_app/common/tests/system_test.", "korvel_app/common/tests/network_error_test."],
     ["common", "core"]),
    # The WebDAV client raises DAVException, one of the request failures above.
    ("common_core", ["korvel_app/common/dav_client.", "korvel_app/common/webdav.", "korvel_app/common/tests/dav_"],
     ["common", "core"]),
    ("providers", ["korvel_app/providers/"], ["database", "core", "common_core", "brisel_ui", "wifi_ssid", "tray"]),
    ("l10n", ["korvel_app/l10n/"], ["providers"]),
    ("manager", ["korvel_app/manager/"], ["providers", "l10n", "window"]),
    ("startup", ["korvel_app/startup/"], ["providers", "l10n"]),
    ("shell", ["korvel_app/shell/"], ["manager", "startup"]),
    ("screens", ["korvel_app/screens/"], ["shell", "panelkit", "codeloom"]),
    ("xboard", ["korvel_app/xboard/"], ["screens"]),
    # The screens entry's pages of the panel: the only entry files that include the panel.
    ("screens_entry_panel", ["korvel_app/screens/entry/fixture_panel"], ["xboard"]),
    ("host", ["host/"], ["xboard", "window"]),
    # The stand-ins speak the application's wire records and load the native library's API.
    ("outside", ["outside/"], ["models", "tarn_api"]),
    # The stand-in panel is written apart from the panel client: the platform layer only.
    ("outside_panel", ["outside/panel/"], ["platform"]),
    # The panel client's tests against the stand-in panel, in one process.
    ("panelkit_standin_tests", ["panelkit/tests/"], ["panelkit", "outside_panel"]),
    # The panel services' tests against the stand-in panel, mirrors and instances, in one process.
    ("xboard_standin_tests", ["korvel_app/xboard/tests/standin_", "korvel_app/xboard/tests/standin/"],
     ["xboard", "outside_panel", "panelkit_standin_tests"]),
    # The program killed while it syncs, against the stand-in panel in the test's process.
    ("host_standin_tests", ["host/tests/sync_kill_test."], ["host", "outside_panel"]),
]

# Folders whose files may include any layer: benchmarks measure every layer, and the build
# helpers compile checks against the records.
UNLAYERED = ["bench/", "cmake/", "scripts/"]

SOURCE = re.compile(r"\.(h|hpp|cpp|cc|mm)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def reach(layers):
    """Every layer each layer may include: itself and all it sits on, directly or not."""
    sits_on = {name: below for name, _, below in layers}
    out = {}
    for name in sits_on:
        seen, stack = {name}, [name]
        while stack:
            for below in sits_on[stack.pop()]:
                if below not in seen:
                    seen.add(below)
                    stack.append(below)
        out[name] = seen
    return out


def layer_of(path, layers):
    best, best_len = None, -1
    for name, prefixes, _ in layers:
        for prefix in prefixes:
            if path.startswith(prefix) and len(prefix) > best_len:
                best, best_len = name, len(prefix)
    return best


def source_files(root):
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and not (rel == "." and d.startswith("build")))
        for name in sorted(files):
            if SOURCE.search(name):
                yield os.path.normpath(os.path.join(rel, name)).replace(os.sep, "/")


def check(root, layers=LAYERS):
    allowed = reach(layers)
    roots = {p.split("/")[0] for _, prefixes, _ in layers for p in prefixes}
    problems = []
    for path in source_files(root):
        if any(path.startswith(u) for u in UNLAYERED) or "/" not in path:
            continue
        layer = layer_of(path, layers)
        if layer is None:
            problems.append(f"{path}: lies in no layer; place its folder in scripts/check_layers.py")
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m or m.group(1).split("/")[0] not in roots:
                    continue
                included = m.group(1)
                target = layer_of(included, layers)
                if target is not None and target not in allowed[layer]:
                    problems.append(f"{path}:{number}: includes {included} "
                                    f"(layer {layer} may not include layer {target})")
    return problems


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    problems = check(root)
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print(f"check_layers: {len(problems)} include(s) against the layers (see ARCHITECTURE.md)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
