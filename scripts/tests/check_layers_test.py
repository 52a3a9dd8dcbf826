"""The layer check finds an upward include and names both files; a clean tree passes."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import check_layers  # noqa: E402


def tree(files):
    root = tempfile.mkdtemp()
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)
    return root


CLEAN = {
    "platform/base/result.h": "#pragma once\n",
    "korvel_app/models/profile.h": '#include "platform/base/result.h"\n',
    "korvel_app/providers/profiles.cpp": '#include "korvel_app/models/profile.h"\n#include "brisel_ui/theme/theme_data.h"\n',
    "korvel_app/screens/home/home_page.cpp": '#include "korvel_app/shell/application.h"\n#include <QWidget>\n',
    "brisel_ui/controls/button.cpp": '#include "brisel_ui/core/scope.h"\n#include "moc_button.cpp"\n',
    "bench/anything_bench.cpp": '#include "host/window.h"\n',
}


class CheckLayers(unittest.TestCase):
    def test_a_clean_tree_passes(self):
        self.assertEqual(check_layers.check(tree(CLEAN)), [])

    def test_upward_includes_are_named_with_both_files(self):
        cases = [
            ("korvel_app/models/profile.cpp", "korvel_app/providers/profiles.h", "models", "providers"),
            ("brisel_ui/lists/brisel_list.cpp", "korvel_app/models/profile.h", "brisel_ui", "models"),
            ("korvel_app/shell/application.cpp", "korvel_app/screens/home/home_page.h", "shell", "screens"),
            ("korvel_app/common/atomic_file.cpp", "korvel_app/core/method.h", "common", "core"),
            ("korvel_app/core/service.cpp", "korvel_app/database/database.h", "core", "database"),
        ]
        for path, included, layer, target in cases:
            with self.subTest(path=path):
                files = dict(CLEAN)
                files[path] = f'#include "platform/base/result.h"\n#include "{included}"\n'
                problems = check_layers.check(tree(files))
                self.assertEqual(len(problems), 1, problems)
                self.assertIn(f"{path}:2: includes {included}", problems[0])
                self.assertIn(f"layer {layer} may not include layer {target}", problems[0])

    def test_common_core_files_may_reach_the_core_but_common_may_not(self):
        files = dict(CLEAN)
        files["korvel_app/common/system.cpp"] = '#include "korvel_app/core/desktop/launcher.h"\n'
        self.assertEqual(check_layers.check(tree(files)), [])

    def test_a_file_outside_every_layer_is_reported(self):
        files = dict(CLEAN)
        files["gadgets/widget.cpp"] = "int x;\n"
        problems = check_layers.check(tree(files))
        self.assertEqual(len(problems), 1)
        self.assertIn("gadgets/widget.cpp: lies in no layer", problems[0])

    def test_the_script_exits_non_zero_on_a_violation(self):
        files = dict(CLEAN)
        files["platform/base/result.cpp"] = '#include "korvel_app/models/profile.h"\n'
        self.assertEqual(check_layers.main(["check_layers.py", tree(files)]), 1)
        self.assertEqual(check_layers.main(["check_layers.py", tree(CLEAN)]), 0)


if __name__ == "__main__":
    unittest.main()
