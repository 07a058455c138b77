#!/usr/bin/env python3
"""Tests of the layout check (cmake/check_layout.py): the project's own tree follows its layer
table, and an include that points up the table, a row that uses a folder with no row, or a
cycle in the table makes the check fail and name the offence."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
CHECK = os.path.join(ROOT, 'cmake', 'check_layout.py')


def run_check(root):
    done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
    return done.returncode, done.stdout


class LayoutCheck(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix='zyr_layout_')
        self.addCleanup(shutil.rmtree, self.dir)

    def tree(self, table, files):
        os.makedirs(os.path.join(self.dir, 'cmake'))
        with open(os.path.join(self.dir, 'cmake', 'layers.txt'), 'w') as f:
            f.write('# folder library uses | links\n' + table)
        for path, text in files.items():
            full = os.path.join(self.dir, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, 'w') as f:
                f.write(text)

    def test_project_tree_follows_its_layers(self):
        status, out = run_check(ROOT)
        self.assertEqual(status, 0, out)

    def test_planted_upward_include_in_the_project_fails(self):
        # A copy of the real table and one real low-layer file that includes a run header.
        os.makedirs(os.path.join(self.dir, 'cmake'))
        shutil.copy(os.path.join(ROOT, 'cmake', 'layers.txt'), os.path.join(self.dir, 'cmake'))
        os.makedirs(os.path.join(self.dir, 'core'))
        with open(os.path.join(ROOT, 'core', 'strings.cpp')) as f:
            text = f.read()
        with open(os.path.join(self.dir, 'core', 'strings.cpp'), 'w') as f:
            f.write('#include "run/sim_options.h"\n' + text)
        status, out = run_check(self.dir)
        self.assertEqual(status, 1)
        self.assertIn('core/strings.cpp:1: includes "run/sim_options.h" of run, which core may not use', out)

    def test_cases(self):
        cases = [
            # (table, files, expected status, expected text)
            ('low lib_low - |\nhigh lib_high low |\n',
             {'low/a.h': '#pragma once\n', 'high/b.cpp': '#include "low/a.h"\n'}, 0, 'every include follows'),
            ('low lib_low - |\nhigh lib_high low |\n',
             {'low/a.cpp': '  #  include "high/b.h"\n', 'high/b.h': ''}, 1, 'which low may not use'),
            ('low lib_low - |\nhigh lib_high low |\n',
             {'low/x/a.cc': '#include "high/b.h"\n'}, 1, 'low/x/a.cc:1'),
            ('low lib_low missing |\n', {}, 1, 'low uses missing, which has no row'),
            ('a lib_a b |\nb lib_b a |\n', {}, 1, 'cycle'),
            ('a lib_a - |\na/b lib_b - |\n', {}, 1, 'a/b lies inside a'),
        ]
        for table, files, status, text in cases:
            with self.subTest(table=table, files=files):
                shutil.rmtree(self.dir)
                os.makedirs(self.dir)
                self.tree(table, files)
                got, out = run_check(self.dir)
                self.assertEqual(got, status, out)
                self.assertIn(text, out)


if __name__ == '__main__':
    unittest.main()
