"""The await check names the operands GCC 12 destroys twice and passes the named forms."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import check_awaits  # noqa: E402

OFFENDING = [
    ("a lambda capturing a shared pointer", "co_await state.safeRun<void>([action, id] { return action->run(id); });"),
    ("an init capture", "result = co_await lane([compute = state->compute](int in) { return compute(in); }, 1);"),
    ("a designated aggregate", "co_await dialogs().showMessage(text, {.title = title});"),
    ("a typed aggregate", "co_return co_await answer(Request{Counted(counts), gate});"),
    ("over several lines", "co_await quickEdit(\n    this,\n    [self](int items) {\n      if (!self) return;\n    },\n    label);"),
]

CLEAN = [
    ("a named operand", "auto asking = dialogs().showMessage(text, {.title = title});\nco_await std::move(asking);"),
    ("references and this only", "co_await awaitProduced<bool>([&, this](auto& closed) { closed.complete(true); });"),
    ("a lambda made inside the awaited one", "co_await awaitProduced<bool>([&](auto& closed) {\n"
     "  show(sheet, [closed]() mutable { closed.complete(true); }, Props{1});\n});"),
    ("a call on a temporary pointer", "co_await container->read(provider)->close();"),
    ("an empty brace", "co_await handler.invoke(method, {}, timeout);"),
    ("text and comments", 'co_await say("[x] { y }"); // co_await f([a] {});'),
]


class CheckAwaits(unittest.TestCase):
    def test_each_offending_operand_is_named_with_its_line(self):
        for name, code in OFFENDING:
            with self.subTest(name):
                found = check_awaits.check_text("int x;\n" + code + "\n")
                self.assertEqual(len(found), 1, found)
                self.assertEqual(found[0][0], 2)

    def test_the_safe_forms_pass(self):
        for name, code in CLEAN:
            with self.subTest(name):
                self.assertEqual(check_awaits.check_text(code + "\n"), [])

    def test_a_tree_is_checked_file_by_file(self):
        root = tempfile.mkdtemp()
        os.makedirs(os.path.join(root, "korvel_app/a"))
        with open(os.path.join(root, "korvel_app/a/b.cpp"), "w") as f:
            f.write("void f() {\n  co_await run([p] {});\n}\n")
        self.assertEqual(check_awaits.main(["check_awaits.py", root]), 1)
        self.assertEqual(check_awaits.check(root)[0].split(": ")[0], "korvel_app/a/b.cpp:2")


if __name__ == "__main__":
    unittest.main()
