#!/usr/bin/env python3
"""Tests of the model's statement table and its generator (tools/generate_model.py).

The generator must refuse broken tables, the committed C++ must be what the table gives, and the
table must hold the model's call orders, slices and dependency structure; the last is checked by
deriving each state's cone (the statements that depend on the state's slot) with its own rule
here and comparing the sizes with the figures the column evaluators are built to.
"""
import importlib.util
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
TABLE = os.path.join(ROOT, 'model', 'battery_pack.model')
CSV = os.path.join(ROOT, 'model', 'model-data-lines.csv')
TOOL = os.path.join(ROOT, 'tools', 'generate_model.py')

spec = importlib.util.spec_from_file_location('generate_model', TOOL)
gen = importlib.util.module_from_spec(spec)
spec.loader.exec_module(gen)


def load(table=TABLE):
    m = gen.read_table(table)
    gen.lay_out(m, gen.read_csv(CSV))
    return m


MODEL = load()


def table_text():
    with open(TABLE, encoding='utf-8') as f:
        return f.read()


class Refusals(unittest.TestCase):
    """Broken tables: each is refused with a message that names the fault."""

    def refused(self, text, pattern):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, 'broken.model')
            with open(path, 'w', encoding='utf-8') as f:
                f.write(text)
            with self.assertRaises(gen.TableError) as ctx:
                load(path)
            self.assertRegex(str(ctx.exception), pattern)
            # The command line refuses it too, with status 1 and nothing written.
            r = subprocess.run([sys.executable, TOOL, '--table', path, '--csv', CSV, '--out', d],
                               capture_output=True, text=True)
            self.assertEqual(r.returncode, 1)
            self.assertRegex(r.stderr, pattern)
            self.assertFalse(os.path.exists(os.path.join(d, 'model')))

    def test_broken_tables(self):
        t = table_text()
        lines = t.split('\n')
        first_call = next(i for i, l in enumerate(lines) if l.startswith('call sigtrans0_ SIGTRANS0 2 '))
        reader = next(i for i, l in enumerate(lines) if l.startswith('set SPLT0 2 out1 '))
        writer = next(i for i, l in enumerate(lines) if l.startswith('call ud00_ UD00 1 '))
        cases = [
            # a read moved before the write it needs (SPLT0 2 copies UD00 1 output)
            ('read before write', lines[:first_call] + [lines[reader]] + [l for i, l in enumerate(lines[first_call:],
                                                                                          first_call) if i != reader],
             r'UD00 1 output is read before any statement writes it'),
            # the same assignment twice
            ('slot written twice', [l.replace('set SPLT0 2 out2 ', 'set SPLT0 2 out1 ') for l in lines],
             r'slot \d+ \(SPLT0 2 out1\) is written twice'),
            # a call that no longer receives its derivative entry
            ('derivative to no call', [l.replace(' yp.output ', ' null ') if l.startswith('call rin00_') else l
                                       for l in lines], r'derivative entries given to no call: \[12\]'),
            # a derivative entry given to two calls
            ('derivative to two calls', [l.replace('>Pneg', 'yp.Enpos') if l.startswith('call ebpot1_') else l
                                         for l in lines], r'derivative entry 15 is given to two calls'),
            # counts that differ from the declared ones
            ('schedule count', [l.replace('calls 227', 'calls 226') for l in lines], r'227 calls in the schedule, 226'),
            ('working count', [l.replace('working 1460', 'working 1461') for l in lines], r'do not cover'),
            ('store count', [l.replace('istores 562', 'istores 561') for l in lines], r'slices add up'),
            ('one slot for two variables', [re.sub(r'^slot 1 EB3N03 1 V1$', 'slot 2 EB3N03 1 V1', l) for l in lines],
             r'slot 2 is given to'),
            ('an instance left out', [l for l in lines if not l.startswith('init sgn10in_')],
             r'318 initialiser calls|never initialised'),
        ]
        for name, broken, pattern in cases:
            with self.subTest(name):
                self.refused('\n'.join(broken), pattern)


class Regeneration(unittest.TestCase):
    def test_committed_output_is_the_tables_output(self):
        r = subprocess.run([sys.executable, TOOL, '--check'], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)

    def test_check_notices_an_edited_output(self):
        with tempfile.TemporaryDirectory() as d:
            subprocess.run([sys.executable, TOOL, '--out', d], check=True)
            path = os.path.join(d, 'model', 'generated', 'model_evaluate.cpp')
            with open(path, 'a', encoding='utf-8') as f:
                f.write('// edited\n')
            r = subprocess.run([sys.executable, TOOL, '--out', d, '--check'], capture_output=True, text=True)
            self.assertEqual(r.returncode, 1)
            self.assertIn('model_evaluate.cpp', r.stderr)

    def test_parameter_file_is_the_value_column(self):
        with open(os.path.join(ROOT, 'data', 'Marrowfen_ZYR2SL_.data'), encoding='utf-8') as f:
            lines = f.read().split('\n')
        self.assertEqual(len(lines), 2274 + 1)
        self.assertEqual(lines[0], 'T_CONV')
        self.assertEqual(lines[-1], '')


def calls(m):
    return [s for s in m.schedule if s.kind == 'call']


class Sequences(unittest.TestCase):
    def test_initialisation_one_call_per_instance_in_order(self):
        keys = [(s.routine, s.n) for s in MODEL.inits]
        self.assertEqual(len(keys), 319)
        self.assertEqual(keys[:4], [('thsd00in_', 1), ('thsd00in_', 2), ('thsd00in_', 3), ('rstatin_', 1)])
        self.assertEqual(keys[-12:], [('thc000in_', 12)] + [('thc000in_', j) for j in range(1, 12)])
        # stubs stand in the sorted order
        self.assertEqual(keys[keys.index(('zoh00in_', 9)) + 1], ('sgn10in_', 1))
        self.assertEqual(keys[keys.index(('eb3n03in_', 4)) + 1], ('eb4n01in_', 1))
        self.assertEqual(sum(1 for r, _ in keys if r == 'emptysubin_'), 2)
        # the slices of the thermal capacities
        for s in MODEL.inits:
            if s.routine == 'thc000in_':
                sl = MODEL.slice[('THC000', s.n)]
                want = (22 + 16 * (s.n - 1), 46 + 7 * (s.n - 1), s.n + 1, 4 * (s.n - 1)) if s.n <= 12 else (
                    492, 196, 79, 46)
                self.assertEqual((sl[0], sl[1], sl[4], sl[5]), want, s.n)

    def test_end_sequence_is_the_initialisation_order_of_the_end_types(self):
        ends = [(s.routine, s.n) for s in MODEL.ends]
        want = [('thc000end_', 13)] + [('thcd00end_', j) for j in range(1, 12)] + [('thc000end_', 12)] + [
            ('thc000end_', j) for j in range(1, 12)]
        self.assertEqual(ends, want)
        for e, i in zip(MODEL.ends, [s for s in MODEL.inits if s.routine in ('thc000in_', 'thcd00in_')]):
            self.assertEqual(e.args, i.args)

    def test_schedule_counts_and_places(self):
        cs = calls(MODEL)
        count = {}
        for s in cs:
            count[s.routine] = count.get(s.routine, 0) + 1
        want = dict(thsd00_=3, rstat_=1, ebzc01_=2, sigtrans0_=18, sigrand0_=27, ud00_=4, cons00_=9, sigrecei0_=18,
                    sw00_=17, rin00_=1, sigfxa01_=1, gensum1_=1, ebvt01_=8, zoh00_=9, quan0_=9, ebpot1out_=1,
                    ebas03_=1, escsdcdci06uout_=8, escsdcdci06uin_=8, escsdcdci06iout_=8, escsdcdci06ku_=8,
                    escsdcdci06dh4_=8, escsdcdci06iin_=8, escsdcdci06activity_=8, ebps03_=1, ebpot1_=1, ebct10_=1,
                    fxy0_=1, essbatca01_=8, thgcv2_=4, thgcv0_=1, thc000_=13, thcd00_=11)
        self.assertEqual(count, want)
        self.assertEqual(sum(1 for s in MODEL.schedule if s.kind == 'set'), 348)
        # The output receivers 9..18 write the output ports; their places among the calls.
        order = [(s.routine, s.n) for s in cs]
        places = [order.index(('sigrecei0_', k)) for k in (17, 16, 15, 14, 13, 12, 11, 10, 9, 18)]
        self.assertEqual(places, sorted(places))
        self.assertEqual(order[order.index(('sigrecei0_', 18)) + 1], ('thc000_', 13))
        self.assertEqual(order[-12:], [('thc000_', 12)] + [('thc000_', j) for j in range(1, 12)])

    def test_derivative_entries(self):
        owner = {}
        for s in calls(MODEL):
            for a in s.args:
                if a.startswith('yp.'):
                    idx = MODEL.state_index[MODEL.slots[(s.type, s.n, a[3:])]]
                    self.assertNotIn(idx, owner)
                    owner[idx] = s.routine
        want = {i: 'thc000_' for i in list(range(12)) + [13]}
        want.update({12: 'rin00_', 14: 'ebps03_', 15: 'ebpot1_', 16: 'ebpot1_'})
        want.update({i: 'essbatca01_' for i in range(17, 41)})
        self.assertEqual(owner, want)

    def test_telling_slices(self):
        sl = MODEL.slice
        self.assertEqual(sl[('THSD00', 1)][:5], (0, 32, 0, 0, 0))
        self.assertEqual(sl[('THSD00', 3)][:5], (201, 144, 10, 2, 14))
        for j in range(1, 9):
            c = sl[('ESSBATCA01', j)]
            self.assertEqual((c[0], c[1], c[2], c[4]), (688 + 66 * (j - 1), 313 + 27 * (j - 1), 46 + 38 * (j - 1),
                                                        154 + 51 * (j - 1)))
            v = sl[('ESCSDCDCI06', j)]
            self.assertEqual((v[0], v[1], v[2], v[4]), (672 + 2 * (j - 1), 273 + 5 * (j - 1), 38 + j - 1,
                                                        114 + 5 * (j - 1)))
        self.assertEqual(sl[('RSTAT', 1)][3], 19)
        self.assertEqual((sl[('GENSUM1', 1)][1], sl[('GENSUM1', 1)][2], sl[('GENSUM1', 1)][4]), (195, 37, 77))
        self.assertEqual((sl[('EBCT10', 1)][0], sl[('EBCT10', 1)][1], sl[('EBCT10', 1)][3]), (303, 165, 50))
        self.assertEqual(sl[('ZOH00', 1)][0], 310)
        self.assertEqual(sl[('QUAN0', 1)][0], 302)
        self.assertEqual((sl[('EBPS03', 1)][0], sl[('EBPS03', 1)][4]), (663, 112))
        self.assertEqual((sl[('EBPOT1', 1)][0], sl[('EBPOT1', 1)][1]), (666, 271))

    def test_null_where_the_model_has_no_variable(self):
        for s in calls(MODEL):
            if s.routine == 'thc000_':
                # both enabling switches null: a switch would make the routine write through a null output
                self.assertEqual((s.args[7], s.args[10]), ('null', 'null'))
                self.assertEqual((s.args[8], s.args[11]), ('null', 'null'))
            if s.routine in ('ebpot1_', 'ebpot1out_'):
                self.assertEqual(s.args.count('null'), 2 if s.routine == 'ebpot1_' else 1)
            if s.routine == 'essbatca01_':
                self.assertEqual(s.args.count('null'), 43)

    def test_calls_get_the_routines_argument_counts(self):
        want = {'essbatca01_': 127, 'essbatca01in_': 29, 'thc000_': 18, 'escsdcdci06activity_': 20, 'rstat_': 18,
                'rin00_': 15, 'thgcv2_': 14, 'thgcv0_': 13}
        for s in MODEL.inits + calls(MODEL):
            if s.routine in want:
                self.assertEqual(len(s.args), want[s.routine], s.routine)


def cone(m, state):
    """The statements that depend on a state's slot, by the dependency rule of the column
    evaluators: a statement that reads a slot of the set joins the cone and its written slots join
    the set, fixed variables excepted; a call writes its derivative entries, its returned slot and
    every slot of its own instance that it receives, except states, mirrored-parameter slots and
    slots an earlier statement writes."""
    owner = {}
    for s, _, length, n, ty, var in m.names:
        for j in range(length):
            owner[s + j] = (ty, n)
    fixed = set(m.fixed_slots)
    pairs = {s for _, s in m.real_pairs + m.int_pairs}
    states = set(m.state_slots)
    written_before = set()
    A = {m.state_slots[state]}
    members, entries = [], set()
    for st in m.schedule:
        if st.kind == 'gather':
            continue
        if st.kind == 'set':
            e = st.expr
            refs = e[1] if e[0] == 'sum' else [e[1], e[2]] if e[0] == 'product' else [e[1]]
            reads = {m.slots[r] for r in refs}
            writes = {m.slots[(st.type, st.n, st.var)]}
            ders = set()
        else:
            got, ders = [], set()
            for a in st.args:
                kind, val = gen.classify(m, st, a)
                if kind in ('var', 'out'):
                    got.append(m.slots[val])
                elif kind == 'yp':
                    ders.add(val)
            writes = set()
            if st.ret:
                writes.add(m.slots[(st.type, st.n, st.ret)])
            for s in got:
                if owner[s] == (st.type, st.n) and s not in states and s not in pairs and s not in written_before:
                    writes.add(s)
            reads = set(got) - writes
            if st.routine == 'zoh00_':
                reads.add(m.slots[(st.type, st.n, 'tnext')])
        if reads & A:
            members.append(st)
            A |= writes - fixed
            entries |= ders
        written_before |= writes
    return members, entries


class Cones(unittest.TestCase):
    def test_cone_sizes(self):
        sizes = {26: (2, 0), 27: (82, 140), 28: (2, 0), 30: (85, 149), 33: (88, 158), 36: (91, 167), 39: (94, 176)}
        for state, (nc, na) in sizes.items():
            members, entries = cone(MODEL, state)
            got = (sum(1 for s in members if s.kind == 'call'), sum(1 for s in members if s.kind == 'set'))
            with self.subTest(state=state):
                self.assertEqual(got, (nc, na))
        for j in range(4, 9):
            _, entries = cone(MODEL, 18 + 3 * (j - 1))
            self.assertEqual(entries, set(range(41)) - {1, 4, 7, 10, 12, 13})
        members, entries = cone(MODEL, 26)
        self.assertEqual([(s.routine, s.n) for s in members], [('essbatca01_', 4), ('thc000_', 6)])
        self.assertEqual(entries, {26, 27, 28, 5})


class Slots(unittest.TestCase):
    def test_slots_the_evaluators_address(self):
        with open(os.path.join(ROOT, 'tests', 'model', 'reference', 'fixed_slots.txt'), encoding='utf-8') as f:
            rows = [l.split() for l in f if l.strip() and not l.startswith('#')]
        self.assertGreater(len(rows), 200)
        for s, ty, n, var in rows:
            self.assertEqual(MODEL.slots[(ty, int(n), var)], int(s), (ty, n, var))
        for n in range(1, 9):
            base = 891 + 71 * (n - 1)
            self.assertEqual(MODEL.slots[('ESSBATCA01', n, 'soc')], base)
            self.assertEqual(MODEL.slots[('ESSBATCA01', n, 'U')], base + 1)
            self.assertEqual(MODEL.slots[('ESSBATCA01', n, 'deltaUdiff')], base + 55)
            self.assertEqual(MODEL.slots[('ESSBATCA01', n, 'powerCelec')], base + 70)
            for j, v in enumerate(['Uin', 'Iin', 'Uout', 'Iout', 'Ku', 'actRSlosses', 'powerRSlosses']):
                self.assertEqual(MODEL.slots[('ESCSDCDCI06', n, v)], 835 + 7 * (n - 1) + j)
        self.assertEqual(MODEL.slots[('MUL00', 2, 'outp')], 561)
        self.assertEqual(MODEL.slots[('MUL00', 3, 'outp')], 580)


if __name__ == '__main__':
    unittest.main()
