#!/usr/bin/env python3
"""Tests of the Jacobian column evaluators derived by tools/model_cones.py.

The statement lists each column must run are written out here by hand from the model's
documented structure (the thermal chain, the string of eight cells with their junctions, sensors,
holds and converters, the order of the network's calculation) and compared exactly with the
cones derived from the statement table: per state the ordered statements (a call as 'routine
instance', an assignment as the slot it writes) and the rows written. The generated C++ is checked
against the model evaluation: every repeated call is the evaluation's call of the same statement
with only the three substitutions (column entry for derivative, flag cell, time argument).
"""
import importlib.util
import os
import re
import sys
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
sys.path.insert(0, os.path.join(ROOT, 'tools'))
spec = importlib.util.spec_from_file_location('generate_model', os.path.join(ROOT, 'tools', 'generate_model.py'))
gen = importlib.util.module_from_spec(spec)
spec.loader.exec_module(gen)
import model_cones  # noqa: E402

MODEL = gen.read_table(os.path.join(ROOT, 'model', 'battery_pack.model'))
gen.lay_out(MODEL, gen.read_csv(os.path.join(ROOT, 'model', 'model-data-lines.csv')))
CONES = model_cones.derive(MODEL, gen)
NETWORK_ROWS = sorted(set(range(41)) - {1, 4, 7, 10, 12, 13})


def items(k):
    """The cone of state k as a list: a call as 'routine n', an assignment as the variable it writes."""
    out = []
    for s in CONES[k][0]:
        if s.kind == 'set':
            out.append((s.st.type, s.st.n, s.st.var))
        else:
            out.append('%s %d' % (s.st.routine, s.st.n))
    return out


def c(routine, *instances):
    return ['%s %d' % (routine, n) for n in instances]


def v(ty, n, *names):
    return [(ty, n, name) for name in names]


def ports(i):
    """The port temperatures of capacity i, copied from its own."""
    return v('THC000', i, 't2', 't3', 't4')


def dh2(ty, i):
    return v(ty, i, 'dh2')


# The columns of the thermal states 0..13, the integrator 12 and the energies: (list, rows).
LOCAL = {
    0: (ports(1) + c('essbatca01_', 1) + c('thcd00_', 1) + dh2('THCD00', 1) + c('thc000_', 1, 2), [17, 18, 19, 0, 1]),
    1: (ports(2) + c('thgcv2_', 1) + dh2('THGCV2', 1) + v('THN02', 3, 'dh3') + c('thc000_', 13) + c('thcd00_', 1) +
        dh2('THCD00', 1) + c('thcd00_', 2) + dh2('THCD00', 2) + c('thc000_', 1, 2, 3), [13, 0, 1, 2]),
    11: (ports(12) + c('essbatca01_', 8) + c('thcd00_', 11) + dh2('THCD00', 11) + c('thc000_', 12, 11),
         [38, 39, 40, 11, 10]),
    12: (c('rin00_', 1) + c('sigfxa01_', 1) + v('SGN10', 1, 'outp') + c('ebps03_', 1), [12, 14]),
    13: (v('THN02', 3, 't1', 't2') + v('THC000', 13, 't2', 't3', 't4') + c('thgcv2_', 1) +
         dh2('THGCV2', 1) + v('THN02', 1, 't1', 't2') + v('THN02', 2, 't1', 't2') + v('THTS0', 1, 'outt') +
         c('sigtrans0_', 9) + c('thgcv0_', 1) + c('thgcv2_', 2) + dh2('THGCV2', 2) + c('thgcv2_', 3) +
         dh2('THGCV2', 3) + c('thgcv2_', 4) + dh2('THGCV2', 4) + v('THN02', 2, 'dh3') + c('sigrecei0_', 18) +
         v('THN02', 1, 'dh3') + v('THN02', 3, 'dh3') + c('thc000_', 13, 2, 5, 8, 11), [13, 1, 4, 7, 10]),
    15: (c('ebpot1out_', 1) + c('ebpot1_', 1), [15, 16]),
    16: (c('ebpot1out_', 1) + c('ebpot1_', 1), [15, 16]),
}
# Capacities 3, 4, 6, 7, 9, 10 carry a cell (state i - 1 of capacity i); 5, 8 and 11 exchange with the air.
CELL_ON = {3: 2, 4: 3, 6: 4, 7: 5, 9: 6, 10: 7}
for i, cell in CELL_ON.items():
    LOCAL[i - 1] = (ports(i) + c('essbatca01_', cell) + c('thcd00_', i - 1) + dh2('THCD00', i - 1) + c('thcd00_', i) +
                    dh2('THCD00', i) + c('thc000_', i - 1, i, i + 1),
                    [17 + 3 * (cell - 1) + j for j in range(3)] + [i - 2, i - 1, i])
AIR = {5: (2, v('THN02', 1, 'dh3') + v('THN02', 3, 'dh3')),
       8: (3, v('THN02', 2, 'dh3') + v('THN02', 1, 'dh3') + v('THN02', 3, 'dh3')),
       11: (4, v('THN02', 2, 'dh3') + v('THN02', 1, 'dh3') + v('THN02', 3, 'dh3'))}
for i, (exchange, sums) in AIR.items():
    after = c('thc000_', i - 1, i, i + 1) if i != 11 else c('thc000_', 12, 10, 11)
    LOCAL[i - 1] = (ports(i) + c('thgcv2_', exchange) + dh2('THGCV2', exchange) + sums + c('thc000_', 13) +
                    c('thcd00_', i - 1) + dh2('THCD00', i - 1) + c('thcd00_', i) + dh2('THCD00', i) + after,
                    [13, i - 2, i - 1, i])

# Cell j heats this capacity, whose temperature is row CELL_ROW[j].
CELL_MASS = {1: 1, 2: 3, 3: 4, 4: 6, 5: 7, 6: 9, 7: 10, 8: 12}
CELL_ROW = {j: m - 1 for j, m in CELL_MASS.items()}
for j in range(1, 9):
    for k in (17 + 3 * (j - 1), 19 + 3 * (j - 1)):
        LOCAL[k] = (c('essbatca01_', j) + c('thc000_', CELL_MASS[j]), [17 + 3 * (j - 1) + i for i in range(3)] +
                    [CELL_ROW[j]])

# The string from the top: per cell the junction above it, its own current, the junction below it
# and the next node down, with the converter on its output side (cells 5 and 6 crossed).
STRING = {1: (1, 2, 10, 1), 2: (11, 12, 11, 2), 3: (13, 14, 12, 3), 4: (15, 16, 13, 4), 5: (17, 21, 14, 6),
          6: (26, 22, 15, 5), 7: (25, 23, 16, 7), 8: (24, 18, 17, 8)}


def string_currents():
    out = v('EB3N02', 9, 'I2')
    for j in range(1, 9):
        top, bottom, nxt, _ = STRING[j]
        out += v('EB3N03', top, 'I3') + v('ESSBATCA01', j, 'I1') + v('EB3N03', bottom, 'I3') + v('EB3N02', nxt, 'I2')
    return out + v('EB3N03', 4, 'I3') + v('EB4N01', 1, 'I1')


CELLS_AND_MASSES = c('essbatca01_', *range(1, 9)) + c('thc000_', 12, 1, 3, 4, 6, 7, 9, 10)
CURRENT_SENSOR = c('ebct10_', 1) + v('EBCT10', 1, 'vsig', 'I3') + c('zoh00_', 1)

# The column of the power source's current, state 14.
STATE_14 = (v('EBPS03', 1, 'I2') + v('EBPOT1', 1, 'Iup') + v('EBPS03', 1, 'I1') + v('EB3N03', 27, 'I3') +
            c('ebpot1out_', 1) + c('ebps03_', 1) + c('ebpot1_', 1) + v('EB3N03', 3, 'I3') + CURRENT_SENSOR +
            string_currents() + CELLS_AND_MASSES)

# The string's voltages, level i = cell i: lower junction (EB3N03), upper junction (EB3N03), EB3N02
# node and EB3N01 node above the cell (level 1: the current sensor's V1).
LEVELS = {8: (18, 24, 16, 7), 7: (23, 25, 15, 6), 6: (22, 26, 14, 5), 5: (21, 17, 13, 4), 4: (16, 15, 12, 3),
          3: (14, 13, 11, 2), 2: (12, 11, 10, 1), 1: (2, 1, 9, None)}
TOP_COPIES = (v('EB3N03', 3, 'V1', 'V2') + sum((v('EB3N03', n, 'V1', 'V2') for n in (5, 6, 7, 8, 9, 19, 20)), []) +
              v('EB3N03', 27, 'V1', 'V2') + v('EBPOT1', 1, 'Vup'))


def uin_iout_ku(i):
    return c('escsdcdci06uin_', i) + c('escsdcdci06iout_', i) + c('escsdcdci06ku_', i)


def losses(i):
    return c('escsdcdci06dh4_', i) + v('ESCSDCDCI06', i, 'I5', 'I6') + c('escsdcdci06iin_', i)


def activity(i):
    return c('escsdcdci06activity_', i) + v('ESCSDCDCI06', i, 'I2', 'I3')


NETWORK_TAIL = (c('ebpot1out_', 1) + c('ebas03_', 1) + sum((uin_iout_ku(i) for i in range(1, 8)), []) +
                v('EB3N03', 10, 'V1', 'V2') + c('ebps03_', 1) + c('ebpot1_', 1) +
                sum((losses(i) for i in range(1, 8)), []) + uin_iout_ku(8) + sum((activity(i) for i in range(1, 8)), []) +
                losses(8) + sum((v('EB3N02', n, 'I2') for n in (1, 2, 3, 4, 5, 7, 8)), []) + activity(8) +
                v('EB3N02', 6, 'I2') + sum((v('EB3N03', n, 'I3') for n in (10, 20, 19, 9, 8, 7, 6, 5, 3)), []) +
                CURRENT_SENSOR + string_currents() + CELLS_AND_MASSES)


def voltage_column(j):
    """The column of cell j's U: its level from the cell sum, the levels below it, the top copies, the
    network."""
    out = []
    for i in range(j, 0, -1):
        lower, upper, node, sensor = LEVELS[i]
        if i != j:
            out += v('EB3N03', lower, 'V1', 'V2')
        out += v('ESSBATCA01', i, 'V2') + v('EB3N03', upper, 'V1', 'V2') + v('EB3N02', node, 'V1', 'V3')
        out += v('EB3N01', sensor, 'V2', 'V3') if sensor else v('EBCT10', 1, 'V1')
        out += c('ebvt01_', i) + c('zoh00_', i + 1) + c('escsdcdci06uout_', STRING[i][3])
    return out + TOP_COPIES + NETWORK_TAIL


class Lists(unittest.TestCase):
    def test_local_columns(self):
        for k, (want, rows) in sorted(LOCAL.items()):
            with self.subTest(state=k):
                self.assertEqual(items(k), want)
                self.assertEqual(sorted(CONES[k][1]), sorted(rows))

    def test_the_power_source_current(self):
        self.assertEqual(items(14), STATE_14)
        self.assertEqual(sorted(CONES[14][1]), NETWORK_ROWS)
        self.assertEqual(sum(1 for s in CONES[14][0] if s.kind == 'call'), 21)

    def test_voltage_columns(self):
        for j in range(1, 9):
            k = 18 + 3 * (j - 1)
            with self.subTest(cell=j):
                self.assertEqual(items(k), voltage_column(j))
                self.assertEqual(sorted(CONES[k][1]), NETWORK_ROWS)

    def test_counts(self):
        for j in range(1, 9):
            members = CONES[18 + 3 * (j - 1)][0]
            calls = [s for s in members if s.kind == 'call']
            sets = [s for s in members if s.kind == 'set']
            stored = [s for s in calls if s.st.ret]
            with self.subTest(cell=j):
                self.assertEqual(len(calls), 3 * j + 70)
                self.assertEqual(len(stored), 41 + j)
                if j >= 4:
                    self.assertEqual(len(sets), 140 + 9 * (j - 4))
                else:  # counted with the first write and the stored results
                    self.assertEqual(1 + len(sets) + len(stored), {1: 156, 2: 166, 3: 176}[j])
        for k in list(range(0, 18)) + [19, 20, 22, 23, 25]:
            self.assertTrue(2 <= sum(1 for s in CONES[k][0] if s.kind == 'call') <= 21, k)

    def test_statements_that_reach_no_row(self):
        """All of a cone runs, also what reaches no row: for the voltage columns of cells 4 to 8,
        54, 59, 64, 69 and 74 statements."""
        for j, want in zip(range(4, 9), (54, 59, 64, 69, 74)):
            members = CONES[18 + 3 * (j - 1)][0]
            needed = set()
            count = 0
            for s in reversed(members):
                if s.entries or s.writes & needed:
                    needed |= s.reads
                else:
                    count += 1
            self.assertEqual(count, want, j)

    def test_orders_the_model_gives(self):
        u4 = items(27)
        # Converters 5 and 6 crossed against cells 5 and 6.
        u8 = items(39)
        self.assertLess(u8.index('escsdcdci06uout_ 5'), u8.index('escsdcdci06uout_ 6'))
        self.assertLess(u8.index('ebvt01_ 6'), u8.index('escsdcdci06uout_ 5'))
        # Converter 8's input pieces after the losses of converters 1 to 7.
        for i in range(1, 8):
            self.assertLess(u4.index('escsdcdci06iin_ %d' % i), u4.index('escsdcdci06uin_ 8'))
        # The capacity of cell 8 before that of cell 1.
        self.assertLess(u4.index('thc000_ 12'), u4.index('thc000_ 1'))


GENERATED = open(os.path.join(ROOT, model_cones.SOURCE_PATH), encoding='utf-8').read()
EVALUATE = open(os.path.join(ROOT, 'model', 'generated', 'model_evaluate.cpp'), encoding='utf-8').read()


# The evaluator of state k: named by its state for states 0 to 25, the family's older name after.
EXPECTED_NAMES = ['JacobianColumnState%d' % k for k in range(26)] + ['ModelJacColumn%d' % k for k in range(26, 41)]


def bodies():
    out = {}
    for m in re.finditer(r'^void ((?:JacobianColumnState|ModelJacColumn)(\d+))\(.*?\n\{\n(.*?)^\}', GENERATED,
                         re.S | re.M):
        k = int(m.group(2))
        assert m.group(1) == EXPECTED_NAMES[k], m.group(1)
        out[k] = m.group(3)
    return out


class Code(unittest.TestCase):
    def test_each_call_is_the_evaluations_with_three_substitutions(self):
        evaluation = [l.strip() for l in EVALUATE.splitlines()]
        code = bodies()
        self.assertEqual(sorted(code), list(range(41)))
        for k, body in code.items():
            lines = [l.strip() for l in body.splitlines()]
            first = lines.index('w[%d] = y[k];' % MODEL.state_slots[k])
            statements = [l for l in lines[first + 1:] if not l.startswith('n = ')]
            self.assertEqual(len(statements), len(CONES[k][0]), k)
            # The evaluation's own text of each statement, found in its order.
            at = 0
            for text in statements:
                back = text.replace('&column[', '&yp[').replace('&flagCell', '&submodelFlag')
                if '(' in text:
                    self.assertNotIn('&yp[', text)
                    self.assertNotIn('submodelFlag', text)
                found = next((i for i in range(at, len(evaluation)) if evaluation[i] == back or
                              evaluation[i].split('  //')[0] == back), None)
                self.assertIsNotNone(found, 'column %d: %s' % (k, text))
                at = found + 1

    def test_table_lists_the_evaluators_in_state_order(self):
        table = re.search(r'^const ColumnEvaluator JacobianColumnTable\[kJacobianColumns\] = \{\n(.*?)^\};',
                          GENERATED, re.S | re.M)
        self.assertIsNotNone(table)
        self.assertEqual([e.strip().rstrip(',') for e in table.group(1).splitlines()], EXPECTED_NAMES)
        header = open(os.path.join(ROOT, model_cones.HEADER_PATH), encoding='utf-8').read()
        self.assertEqual(re.findall(r'^void (\w+)\(', header, re.M), EXPECTED_NAMES)

    def test_straight_line(self):
        for k, body in bodies().items():
            self.assertIsNone(re.search(r'\b(if|for|while|switch|new|malloc)\b', body), k)
            self.assertEqual(body.count('y['), 1, k)

    def test_regeneration_changes_nothing(self):
        files = gen.generate(os.path.join(ROOT, 'model', 'battery_pack.model'),
                             os.path.join(ROOT, 'model', 'model-data-lines.csv'))
        for rel in (model_cones.HEADER_PATH, model_cones.SOURCE_PATH, model_cones.DESCRIPTOR_PATH):
            with open(os.path.join(ROOT, rel), encoding='utf-8') as f:
                self.assertEqual(f.read(), files[rel], rel)
        self.assertIn('ModelEvaluate, ModelJacobianColumn,', files[model_cones.DESCRIPTOR_PATH])


if __name__ == '__main__':
    unittest.main()
