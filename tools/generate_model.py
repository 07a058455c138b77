#!/usr/bin/env python3
"""Generates the C++ of the battery-pack model from its statement table.

Reads model/battery_pack.model (types, instances in model order, working-variable slots, ports,
size constants and the statements of the initialisation, evaluation and end sequences) and
model/model-data-lines.csv (one row per entry of the variable table, with its value), checks them
against each other and writes:

  model/generated/battery_pack_model.h   declarations of the tables and routines
  model/generated/model_tables.cpp       description tables, ports, size constants, descriptor
  model/generated/model_sequences.cpp    ModelInitialize, ModelTerminate and ModelBeforeParams
  model/generated/model_evaluate.cpp     ModelEvaluate, straight-line
  model/generated/model_routines.h       the headers of the routines it calls
  model/generated/state_jacobian_columns.h, .cpp   the Jacobian column evaluators, one per state
                                         (derived from the same layout by tools/model_cones.py)
  interfaces/instance/battery_pack_descriptor.cpp   the descriptor over these tables
  data/Marrowfen_ZYR2SL_.data            the parameter file (the value column of the CSV)

The generator refuses a table (message on standard error, exit status 1) that reads a working
variable before any statement writes it (states, fixed variables, inputs and constants are
there from the start), writes a slot twice, gives a derivative entry to no call or to two, or
whose counts differ from the declared ones.

  tools/generate_model.py            write the files
  tools/generate_model.py --check    compare with the files on disk; exit 1 when one differs
  tools/generate_model.py --table T --csv C --out DIR   work on other files (tests)
"""
import argparse
import csv
import os
import re
import sys
from collections import OrderedDict

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import model_cones  # noqa: E402  (the column evaluators, derived from the same layout)

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))


class TableError(Exception):
    pass


def fail(msg, line=None):
    raise TableError(('line %d: ' % line if line else '') + msg)


# ----------------------------------------------------------------------------------------------
# Reading
# ----------------------------------------------------------------------------------------------

class Type:
    def __init__(self, name, pars, stores, variables):
        self.name = name
        self.pars = pars          # real, integer, text parameter counts per instance
        self.stores = stores      # real, integer, pointer store counts per instance
        self.variables = []       # (name, length, nameFlag)
        for v in variables:
            m = re.match(r'^(\w+)(\[(\d+)\])?(!)?$', v)
            if not m:
                fail('bad variable %r of type %s' % (v, name))
            self.variables.append((m.group(1), int(m.group(3) or 1), 0 if m.group(4) else 1))

    def has(self, var):
        return any(v[0] == var for v in self.variables)


class Statement:
    def __init__(self, kind, line, **kw):
        self.kind = kind
        self.line = line
        self.__dict__.update(kw)


class Model:
    pass


def read_table(path):
    m = Model()
    m.types = OrderedDict()
    m.owners = []
    m.slots = {}           # (type, n, var) -> slot
    m.slot_line = {}
    m.inputs = []          # (port, name)
    m.outputs = []         # (port, ref, name)
    m.sizes = OrderedDict()  # (type, n, name) -> value
    m.guards, m.inits, m.schedule, m.ends = [], [], [], []
    m.counts = {}
    m.info = {}
    with open(path, encoding='utf-8') as f:
        for no, raw in enumerate(f, 1):
            line = raw.split('#', 1)[0].strip()
            if not line:
                continue
            word, _, rest = line.partition(' ')
            if word == 'model':
                t = rest.split()
                m.info['name'] = t[0]
                kv = dict(zip(t[1::2], t[2::2]))
                m.info.update(kv)
            elif word == 'counts':
                t = rest.split()
                m.counts = {k: int(v) for k, v in zip(t[0::2], t[1::2])}
            elif word == 'type':
                head, _, vars_ = rest.partition(':')
                h = head.split()
                if len(h) != 7:
                    fail('a type needs a name and six counts', no)
                m.types[h[0]] = Type(h[0], tuple(map(int, h[1:4])), tuple(map(int, h[4:7])), vars_.split())
            elif word == 'owner':
                ty, n = rest.split()
                m.owners.append((ty, int(n)))
            elif word == 'slot':
                s, ty, n, var = rest.split()
                key = (ty, int(n), var)
                if key in m.slots:
                    fail('variable %s %s %s has two slots' % key, no)
                m.slots[key] = int(s)
                m.slot_line[key] = no
            elif word == 'input':
                k, name = rest.split()
                m.inputs.append((int(k), name))
            elif word == 'output':
                k, ref, name = rest.split()
                m.outputs.append((int(k), parse_ref(ref, no), name))
            elif word == 'size':
                ty, n, name, value = rest.split()
                m.sizes[(ty, int(n), name)] = int(value)
            elif word in ('guard', 'init', 'call', 'end'):
                head, _, args = rest.partition(':')
                h = head.split()
                ret = None
                if len(h) == 5 and h[3] == '->':
                    ret = h[4]
                elif len(h) != 3:
                    fail('%s needs ROUTINE TYPE N [-> VARIABLE] : ARGUMENTS' % word, no)
                args_ = []
                for a in args.split():
                    mm = re.match(r'^null\*(\d+)$', a)
                    args_ += ['null'] * int(mm.group(1)) if mm else [a]
                st = Statement(word, no, routine=h[0], type=h[1], n=int(h[2]), ret=ret, args=args_)
                {'guard': m.guards, 'init': m.inits, 'call': m.schedule, 'end': m.ends}[word].append(st)
            elif word == 'gather':
                k, ref = rest.split()
                m.schedule.append(Statement('gather', no, element=int(k), ref=parse_ref(ref, no)))
            elif word == 'set':
                lhs, _, expr = rest.partition('=')
                ty, n, var = lhs.split()
                m.schedule.append(Statement('set', no, type=ty, n=int(n), var=var, expr=parse_expr(expr.strip(), no)))
            else:
                fail('unknown statement %r' % word, no)
    return m


def parse_ref(text, no):
    mm = re.match(r'^(\w+)\.(\d+)\.(\w+)$', text)
    if not mm:
        fail('bad variable reference %r' % text, no)
    return (mm.group(1), int(mm.group(2)), mm.group(3))


def parse_expr(text, no):
    """An expression: ('copy', r) ('neg', r) ('sum', [r...]) ('product', r, r)
    ('sensor', r, store, par1, par2) ('offset', r, par1, par2)."""
    mm = re.match(r'^sensor\((\S+), rstore\[(\d+)\], rpar\[(\d+)\], rpar\[(\d+)\]\)$', text)
    if mm:
        return ('sensor', parse_ref(mm.group(1), no), int(mm.group(2)), int(mm.group(3)), int(mm.group(4)))
    mm = re.match(r'^offset\((\S+), rpar\[(\d+)\], rpar\[(\d+)\]\)$', text)
    if mm:
        return ('offset', parse_ref(mm.group(1), no), int(mm.group(2)), int(mm.group(3)))
    if text.startswith('-'):
        return ('neg', parse_ref(text[1:], no))
    if ' * ' in text:
        a, b = text.split(' * ')
        return ('product', parse_ref(a, no), parse_ref(b, no))
    if ' + ' in text:
        return ('sum', [parse_ref(t, no) for t in text.split(' + ')])
    return ('copy', parse_ref(text, no))


def read_csv(path):
    with open(path, encoding='utf-8', newline='') as f:
        return list(csv.DictReader(f))


# ----------------------------------------------------------------------------------------------
# Checking and laying out
# ----------------------------------------------------------------------------------------------

def lay_out(m, rows):
    c = m.counts
    # Slots: every working slot named exactly once.
    covered = {}
    m.names = []
    for key, s in m.slots.items():
        ty, n, var = key
        if ty not in m.types or not m.types[ty].has(var):
            fail('slot of an unknown variable %s %d %s' % key, m.slot_line[key])
        length = [v[1] for v in m.types[ty].variables if v[0] == var][0]
        flag = [v[2] for v in m.types[ty].variables if v[0] == var][0]
        for j in range(length):
            if s + j in covered:
                fail('slot %d is given to %s %d %s and %s %d %s' % ((s + j,) + covered[s + j] + key),
                     m.slot_line[key])
            covered[s + j] = key
        m.names.append((s, flag, length, n, ty, var))
    m.names.sort()
    if sorted(covered) != list(range(c['working'])):
        missing = sorted(set(range(c['working'])) - set(covered))[:5]
        fail('the slots do not cover 0..%d exactly (missing %s)' % (c['working'] - 1, missing))
    if len(m.names) != c['names']:
        fail('%d named variables, %d declared' % (len(m.names), c['names']))

    # Every instance of a type declares every variable of its type.
    m.instances = {}
    for (ty, n, var) in m.slots:
        m.instances.setdefault(ty, set()).add(n)
    for ty, ns in m.instances.items():
        for n in ns:
            for var, _, _ in m.types[ty].variables:
                if (ty, n, var) not in m.slots:
                    fail('%s %d has no slot for %s' % (ty, n, var))

    # Slices in model order.
    m.slice = {}
    off = [0] * 6
    for ty, n in m.owners:
        if ty not in m.types:
            fail('owner of unknown type %s' % ty)
        t = m.types[ty]
        m.slice[(ty, n)] = tuple(off)
        for j, k in enumerate(t.pars + t.stores):
            off[j] += k
    totals = (c['real'], c['int'], c['text'], c['rstores'], c['istores'], c['pstores'])
    if tuple(off) != totals:
        fail('the slices add up to %s, declared %s' % (off, totals))

    # The variable table from the CSV, checked against the owners and slots of the table.
    if len(rows) != c['entries']:
        fail('%d lines in the CSV, %d entries declared' % (len(rows), c['entries']))
    seen_owner = []
    for r in rows:
        o = int(r['owner'])
        key = (r['type'], int(r['instance']))
        if o == len(seen_owner):
            seen_owner.append(key)
        elif o >= len(seen_owner) or seen_owner[o] != key:
            fail('CSV line %s: owner %d out of model order' % (r['line'], o))
    m.instance_names = seen_owner
    table_owners = [k for k in m.owners if k in set(seen_owner)]
    if table_owners != seen_owner:
        fail('the owners of the table and of the CSV differ in order')
    kinds = {}
    m.entries = []
    per_owner = {}
    for r in rows:
        kind, index, slot = int(r['kind']), int(r['index']), int(r['slot'])
        key = (r['type'], int(r['instance']))
        kinds[kind] = kinds.get(kind, 0) + 1
        per_owner.setdefault(key, [0] * 6)[kind] += 1
        if kind >= 3:
            s = m.slots.get(key + (r['name'],))
            if s != slot:
                fail('CSV line %s: %s %d %s at slot %d, the table has %s' % (r['line'], key[0], key[1], r['name'],
                                                                            slot, s))
        elif slot != -1:
            fail('CSV line %s: a parameter with a slot' % r['line'])
        m.entries.append((kind, index, slot, int(r['owner']), int(r['mirrored']), r))
    want = {0: c['int'], 1: c['real'], 2: c['text'], 3: c['constants'], 4: c['states'], 5: c['fixed']}
    for k, v in want.items():
        if kinds.get(k, 0) != v:
            fail('%d CSV entries of kind %d, declared %d' % (kinds.get(k, 0), k, v))
    for key, cnt in per_owner.items():
        t = m.types[key[0]]
        if (cnt[1], cnt[0], cnt[2]) != t.pars:
            fail('%s %d has %s parameters in the CSV, its type %s' % (key + ((cnt[1], cnt[0], cnt[2]), t.pars)))
    # Parameter indexes follow the slices.
    for kind, index, slot, owner, mirrored, r in m.entries:
        if kind in (0, 1, 2):
            key = (r['type'], int(r['instance']))
            base = m.slice[key][{1: 0, 0: 1, 2: 2}[kind]]
            cnt = m.types[key[0]].pars[{1: 0, 0: 1, 2: 2}[kind]]
            if not base <= index < base + cnt:
                fail('CSV line %s: parameter index %d outside the slice of %s %d' % (r['line'], index, key[0], key[1]))

    def by_index(kind, n):
        out = [None] * n
        for e in m.entries:
            if e[0] == kind:
                out[e[1]] = e[2]
        if None in out:
            fail('indexes of kind %d are not 0..%d' % (kind, n - 1))
        return out
    m.state_slots = by_index(4, c['states'])
    m.fixed_slots = by_index(5, c['fixed'])
    m.constant_slots = by_index(3, c['constants'])
    m.state_index = {s: i for i, s in enumerate(m.state_slots)}
    m.fixed_index = {s: i for i, s in enumerate(m.fixed_slots)}

    # Mirrored parameters: each into the fixed variable NAME0GEN of its own instance.
    m.real_pairs, m.int_pairs = [], []
    for kind, index, slot, owner, mirrored, r in m.entries:
        if mirrored:
            key = (r['type'], int(r['instance']), r['name'] + '0GEN')
            s = m.slots.get(key)
            if s is None or s not in m.fixed_index:
                fail('CSV line %s: mirrored parameter without its fixed variable %s' % (r['line'], key[2]))
            (m.real_pairs if kind == 1 else m.int_pairs).append((index, s))
    m.real_pairs.sort()
    m.int_pairs.sort()

    # Ports.
    if [k for k, _ in m.inputs] != list(range(c['inputs'])) or [k for k, _, _ in m.outputs] != list(
            range(c['outputs'])):
        fail('ports must be numbered 0.. in order, %d inputs and %d outputs' % (c['inputs'], c['outputs']))
    m.input_slots = []
    for k, name in m.inputs:
        s = m.slots.get(('expseu', 1, name))
        if s is None:
            fail('input %s is no variable of expseu 1' % name)
        m.input_slots.append(s)
    m.output_slots = [slot_of(m, ref) for _, ref, _ in m.outputs]

    # Size constants, one int each, in declaration order.
    m.size_index = {k: i for i, k in enumerate(m.sizes)}

    # Sequences.
    inst_count = sum(len(v) for v in m.instances.values())
    init_keys = [(s.type, s.n) for s in m.inits]
    if len(set(init_keys)) != len(init_keys):
        fail('an instance is initialised twice')
    if len(m.inits) != c['instances']:
        fail('%d initialiser calls, %d instances declared' % (len(m.inits), c['instances']))
    for ty, ns in m.instances.items():
        for n in ns:
            if ty != 'expseu' and (ty, n) not in set(init_keys):
                fail('%s %d is never initialised' % (ty, n))
    del inst_count
    if 'calls' in c and sum(1 for s in m.schedule if s.kind == 'call') != c['calls']:
        fail('%d calls in the schedule, %d declared' % (sum(1 for s in m.schedule if s.kind == 'call'), c['calls']))
    if 'assignments' in c and sum(1 for s in m.schedule if s.kind == 'set') != c['assignments']:
        fail('%d inlined assignments, %d declared' % (sum(1 for s in m.schedule if s.kind == 'set'), c['assignments']))
    if 'ends' in c and len(m.ends) != c['ends']:
        fail('%d end calls, %d declared' % (len(m.ends), c['ends']))

    check_flow(m)


def slot_of(m, ref, line=None):
    s = m.slots.get(ref)
    if s is None:
        fail('unknown variable %s %d %s' % ref, line)
    return s


def check_flow(m):
    """Reads before writes, single writes and derivative entries, in schedule order."""
    given = set(m.state_slots) | set(m.fixed_slots) | set(m.input_slots) | set(m.constant_slots)
    written = {}
    derivative = {}

    def read(ref, st):
        s = slot_of(m, ref, st.line)
        if s not in given and s not in written:
            fail('%s %d %s is read before any statement writes it' % ref, st.line)

    def write(ref, st):
        s = slot_of(m, ref, st.line)
        if s in written:
            fail('slot %d (%s %d %s) is written twice (first at line %d)' % ((s,) + ref + (written[s],)), st.line)
        written[s] = st.line

    for st in m.schedule:
        if st.kind == 'gather':
            read(st.ref, st)
        elif st.kind == 'set':
            e = st.expr
            refs = e[1] if e[0] == 'sum' else [e[1], e[2]] if e[0] == 'product' else [e[1]]
            for r in refs:
                read(r, st)
            write((st.type, st.n, st.var), st)
        else:
            for a in st.args:
                kind, val = classify(m, st, a)
                if kind == 'var':
                    read(val, st)
            for a in st.args:
                kind, val = classify(m, st, a)
                if kind == 'out':
                    write(val, st)
                elif kind == 'yp':
                    if val in derivative:
                        fail('derivative entry %d is given to two calls (first at line %d)' % (val, derivative[val]),
                             st.line)
                    derivative[val] = st.line
            if st.ret:
                write((st.type, st.n, st.ret), st)
    missing = [i for i in range(len(m.state_slots)) if i not in derivative]
    if missing:
        fail('derivative entries given to no call: %s' % missing)
    for seq in (m.inits, m.ends, m.guards):
        for st in seq:
            for a in st.args:
                classify(m, st, a)


def classify(m, st, a):
    """Kind and value of one argument token of a call."""
    own = lambda var: (st.type, st.n, var)
    if a in ('rpar', 'ipar', 'tpar', 'rstore', 'istore', 'pstore'):
        if (st.type, st.n) not in m.slice:
            fail('%s %d has no slices' % (st.type, st.n), st.line)
        return 'slice', a
    if a in ('flag', 'time', 'zero', 'null', 'buffer'):
        return a, None
    if a.startswith('size.'):
        key = (st.type, st.n, a[5:])
        if key not in m.size_index:
            fail('no size %s for %s %d' % (a[5:], st.type, st.n), st.line)
        return 'size', m.size_index[key]
    if a.startswith('yp.') or a.startswith('y.'):
        s = slot_of(m, own(a.split('.', 1)[1]), st.line)
        if s not in m.state_index:
            fail('%s is not a state' % a, st.line)
        return ('yp' if a.startswith('yp.') else 'y'), m.state_index[s]
    if a.startswith('fixed.'):
        s = slot_of(m, own(a[6:]), st.line)
        if s not in m.fixed_index:
            fail('%s is not a fixed variable' % a, st.line)
        return 'fixed', m.fixed_index[s]
    if a.startswith('>'):
        slot_of(m, own(a[1:]), st.line)
        return 'out', own(a[1:])
    if '.' in a:
        return 'var', parse_ref(a, st.line)
    slot_of(m, own(a), st.line)
    return 'var', own(a)


# ----------------------------------------------------------------------------------------------
# Writing
# ----------------------------------------------------------------------------------------------

HEADER_NOTE = '// Generated by tools/generate_model.py from model/battery_pack.model: do not edit.\n'
SEARCH_DIRS = ['submodels', 'model']


def find_declarations(routines):
    """Header (relative path) that declares each routine, None when no header does."""
    headers = []
    for d in SEARCH_DIRS:
        for base, _, files in sorted(os.walk(os.path.join(ROOT, d))):
            for f in sorted(files):
                if f.endswith('.h') and 'generated' not in base:
                    headers.append(os.path.relpath(os.path.join(base, f), ROOT))
    found = {}
    texts = {h: open(os.path.join(ROOT, h), encoding='utf-8').read() for h in headers}
    for r in routines:
        pat = re.compile(r'\b' + re.escape(r) + r'\s*\(')
        found[r] = next((h for h in headers if pat.search(texts[h])), None)
    return found


def c_arg(m, st, a, frame):
    kind, val = classify(m, st, a)
    sl = m.slice.get((st.type, st.n))
    if kind == 'slice':
        j = ['rpar', 'ipar', 'tpar', 'rstore', 'istore', 'pstore'].index(val)
        return '&%s[%d]' % (['rp', 'ip', 'tp', 'rs', 'is', 'ps'][j], sl[j])
    if kind in ('var', 'out'):
        return '&w[%d]' % slot_of(m, val)
    if kind == 'yp':
        return '&yp[%d]' % val
    if kind == 'y':
        return '&y[%d]' % val
    if kind == 'fixed':
        return '&fx[%d]' % val
    if kind == 'size':
        return '&SignalSizes[%d]' % val
    if kind == 'null':
        return 'nullptr'
    if kind == 'buffer':
        return 'mp->ArrayInputBuffer'
    if kind == 'flag':
        return '&%ssubmodelFlag' % frame
    if kind == 'time':
        return '&t'
    if kind == 'zero':
        return '&zero'
    fail('argument %r' % a, st.line)


def c_type(m, st, a):
    kind, val = classify(m, st, a)
    if kind == 'slice':
        return {'rpar': 'double*', 'ipar': 'int*', 'tpar': 'char**', 'rstore': 'double*', 'istore': 'int*',
                'pstore': 'void**'}[val]
    if kind in ('size', 'flag', 'zero'):
        return 'int*'
    return 'double*'


def emit_header(m, found):
    out = [HEADER_NOTE, '// The battery-pack model: description tables, sequences and evaluation.\n',
           '#pragma once\n\n#include <cstdint>\n\n',
           '#include "core/zyr_system.h"\n',
           '#include "params/model_description.h"\n\n']
    c = m.counts
    out.append('namespace zyr::model {\n\n')
    out.append('inline constexpr int kWorkingVariables = %d;\n' % c['working'])
    out.append('inline constexpr int kStates = %d;\n' % c['states'])
    out.append('inline constexpr int kFixedVariables = %d;\n' % c['fixed'])
    out.append('inline constexpr int kVariableTableEntries = %d;\n' % c['entries'])
    out.append('inline constexpr int kVariableNameEntries = %d;\n' % c['names'])
    out.append('inline constexpr int kInstanceNameCount = %d;\n' % len(m.instance_names))
    out.append('inline constexpr int kInputs = %d;\n' % c['inputs'])
    out.append('inline constexpr int kOutputs = %d;\n' % c['outputs'])
    out.append('inline constexpr int kIndexMapLength = %d;\n' % index_map_length(m))
    out.append('inline constexpr int kRealPairs = %d;\n' % len(m.real_pairs))
    out.append('inline constexpr int kIntPairs = %d;\n' % len(m.int_pairs))
    out.append('inline constexpr int kSignalSizeCount = %d;\n\n' % len(m.sizes))
    out.append('extern const ModelDescription kModelDescription;\n')
    out.append('extern const VariableTableEntry VariableTable[kVariableTableEntries];\n')
    out.append('extern const VariableNameEntry VariableNameTable[kVariableNameEntries];\n')
    out.append('extern const char* const InstanceNames[kInstanceNameCount];\n')
    out.append('extern const int32_t ModelIndexMaps[kIndexMapLength];\n')
    out.append('extern const ParamVarPair ParamVarPairs[kRealPairs + kIntPairs];\n')
    out.append('extern const char* const InputPortNames[kInputs + 2];\n')
    out.append('extern const char* const OutputPortNames[kOutputs + 2];\n')
    out.append('// Array sizes passed by address; writable storage that nothing writes.\n')
    out.append('extern int SignalSizes[kSignalSizeCount];\n\n')
    out.append('// The initialisation sequence: option checks, then one initialiser call per instance.\n')
    out.append('void ModelInitialize(ZYRSystem* system, double* y);\n')
    out.append('// The end sequence: the end routines of the thermal capacities and conductions.\n')
    out.append('void ModelTerminate(ZYRSystem* system);\n')
    out.append('// The hook run before the parameters are loaded: nothing to do for this model.\n')
    out.append('void ModelBeforeParams(ZYRSystem* system);\n')
    out.append('// The evaluation: the derivative callback of the system record.\n')
    out.append('int ModelEvaluate(ZYRSystem* system, double t, double* y, double* yp, void* work, int* flag);\n')
    out.append('\n')
    out.append('}  // namespace zyr::model\n')
    return ''.join(out)


def index_map_length(m):
    c = m.counts
    up = lambda x: (x + 7) // 8 * 8
    return up(c['states']) + up(c['fixed']) + up(c['inputs']) + up(c['outputs']) + c['constants']


def emit_tables(m):
    c = m.counts
    o = [HEADER_NOTE, '#include "model/generated/battery_pack_model.h"\n\n']
    o.append('namespace zyr::model {\n\n')
    d = [1, c['states'], 0, 0, c['fixed'], c['working'], c['entries'], c['real'], c['int'], c['text'],
         c['states'], c['fixed'], c['constants'], c['inputs'], c['outputs'], c['rstores'], c['istores'],
         c['pstores'], c['buffer'], c['names']]
    o.append('const ModelDescription kModelDescription = {%s};\n\n' % ', '.join(map(str, d)))
    o.append('const VariableTableEntry VariableTable[kVariableTableEntries] = {\n')
    for kind, index, slot, owner, mirrored, r in m.entries:
        o.append('    {%d, 0, %d, %d, %d, %d},  // %s %s %s\n' % (kind, index, slot, owner, mirrored, r['type'],
                                                               r['instance'], r['name']))
    o.append('};\n\n')
    o.append('const VariableNameEntry VariableNameTable[kVariableNameEntries] = {\n')
    for s, flag, length, n, ty, var in m.names:
        o.append('    {%d, %d, %d, %d, "%s", "%s"},\n' % (s, flag, length, n, ty, var))
    o.append('};\n\n')
    o.append('const char* const InstanceNames[kInstanceNameCount] = {\n')
    for ty, n in m.instance_names:
        o.append('    "%s instance %d",\n' % (ty, n))
    o.append('};\n\n')
    up = lambda x: (x + 7) // 8 * 8
    maps = []
    for sec in (m.state_slots, m.fixed_slots, m.input_slots, m.output_slots):
        maps += sec + [0] * (up(len(sec)) - len(sec))
    maps += m.constant_slots
    o.append('// States from 0, fixed variables from %d, inputs from %d, outputs from %d, constants from %d.\n' % (
        up(c['states']), up(c['states']) + up(c['fixed']), up(c['states']) + up(c['fixed']) + up(c['inputs']),
        up(c['states']) + up(c['fixed']) + up(c['inputs']) + up(c['outputs'])))
    o.append('const int32_t ModelIndexMaps[kIndexMapLength] = {\n')
    for i in range(0, len(maps), 12):
        o.append('    ' + ', '.join(map(str, maps[i:i + 12])) + ',\n')
    o.append('};\n\n')
    o.append('const ParamVarPair ParamVarPairs[kRealPairs + kIntPairs] = {\n')
    for p, s in m.real_pairs + m.int_pairs:
        o.append('    {%d, %d},\n' % (p, s))
    o.append('};\n\n')
    o.append('const char* const InputPortNames[kInputs + 2] = {%s, nullptr, nullptr};\n' % ', '.join(
        '"%s"' % n for _, n in m.inputs))
    o.append('const char* const OutputPortNames[kOutputs + 2] = {%s, nullptr, nullptr};\n\n' % ', '.join(
        '"%s"' % n for _, _, n in m.outputs))
    o.append('int SignalSizes[kSignalSizeCount] = {\n')
    for (ty, n, name), v in m.sizes.items():
        o.append('    %d,  // %s %d %s\n' % (v, ty, n, name))
    o.append('};\n\n')
    o.append('}  // namespace zyr::model\n')
    return ''.join(o)


def emit_descriptor(m):
    o = [HEADER_NOTE, '#include "interfaces/instance/battery_pack_descriptor.h"\n\n',
         '#include "model/generated/battery_pack_model.h"\n\n',
         'namespace zyr::model {\n\n']
    o.append('const ZYRModelDescriptor& BatteryPackDescriptor()\n{\n')
    o.append('    static const ZYRModelDescriptor model = {\n')
    o.append('        "%s", %s, %s, "%s", "%s", 0,\n' % (m.info['name'], m.info['unknowns'], m.info['build'],
                                                     m.info['version'], m.info.get('label', m.info['name'])))
    o.append('        &kModelDescription, VariableTable, VariableNameTable, InstanceNames, ModelIndexMaps,\n')
    o.append('        ParamVarPairs, kRealPairs, kIntPairs, InputPortNames, OutputPortNames,\n')
    o.append('        ModelEvaluate, nullptr, ModelInitialize, ModelTerminate, nullptr, ModelBeforeParams,\n')
    o.append('    };\n    return model;\n}\n\n}  // namespace zyr::model\n')
    return ''.join(o)


def emit_routines(m, found):
    """Includes of the headers that declare the routines; declarations of the others."""
    o = [HEADER_NOTE, '// The routines that the model calls.\n#pragma once\n\n']
    headers = sorted({h for h in found.values() if h})
    for h in headers:
        o.append('#include "%s"\n' % h)
    missing = [r for r, h in sorted(found.items()) if not h]
    if missing:
        o.append('\n// Routines of submodel libraries without a header here yet.\nextern "C" {\n')
        for r in missing:
            st = next(s for s in m.inits + m.schedule + m.ends + m.guards if getattr(s, 'routine', None) == r)
            types = ['int*'] + [c_type(m, st, a) for a in st.args]
            o.append('%s %s(%s);\n' % ('double' if st.ret else 'void', r, ', '.join(types)))
        o.append('}\n')
    return ''.join(o)


def slices_prelude(indent='    '):
    return (indent + 'ModelParams* mp = system->modelParams;\n' +
            indent + 'double* w = mp->WorkingArea;\n' +
            indent + 'double* rp = mp->RealParams;\n' +
            indent + 'int* ip = mp->IntParams;\n' +
            indent + 'char** tp = mp->TextParams;\n' +
            indent + 'double* rs = mp->RealStores;\n' +
            indent + 'int* is = mp->IntStores;\n' +
            indent + 'void** ps = mp->PtrStores;\n')


def call_text(m, st, frame=''):
    args = ['&%sn' % frame] + [c_arg(m, st, a, frame) for a in st.args]
    return '%s(%s)' % (st.routine, ', '.join(args))


def emit_sequences(m):
    o = [HEADER_NOTE, '#include "model/generated/battery_pack_model.h"\n\n',
         '#include "model/generated/model_routines.h"\n',
         '#include "params/model_params.h"\n\n',
         'namespace zyr::model {\n\n']
    o.append('void ModelInitialize(ZYRSystem* system, double* y)\n{\n')
    o.append(slices_prelude())
    o.append('    double* fx = system->fixedVariables;\n    int n = 0;\n')
    o.append('    (void)rp, (void)ip, (void)tp, (void)rs, (void)is, (void)ps, (void)w, (void)fx, (void)y;\n')
    o.append('    // Options this model cannot carry, refused before any initialiser runs.\n')
    for st in m.guards:
        o.append('    n = %d;\n    %s;\n' % (st.n, call_text(m, st)))
    o.append('    // One initialiser per instance, in model order.\n')
    for st in m.inits:
        o.append('    n = %d;\n    %s;\n' % (st.n, call_text(m, st)))
    o.append('}\n\n')
    o.append('void ModelTerminate(ZYRSystem* system)\n{\n')
    o.append(slices_prelude())
    o.append('    double* y = system->states;\n    int n = 0;\n')
    o.append('    (void)rp, (void)ip, (void)tp, (void)rs, (void)is, (void)ps, (void)w, (void)y;\n')
    for st in m.ends:
        o.append('    n = %d;\n    %s;\n' % (st.n, call_text(m, st)))
    o.append('}\n\n')
    o.append('void ModelBeforeParams(ZYRSystem* /*system*/) {}\n\n')
    o.append('}  // namespace zyr::model\n')
    return ''.join(o)


def expr_text(m, st):
    e = st.expr
    sl = m.slice.get((st.type, st.n))
    w = lambda r: 'w[%d]' % slot_of(m, r, st.line)
    if e[0] == 'copy':
        return w(e[1])
    if e[0] == 'neg':
        return '-' + w(e[1])
    if e[0] == 'sum':
        return ' + '.join(w(r) for r in e[1])
    if e[0] == 'product':
        return '%s * %s' % (w(e[1]), w(e[2]))
    if e[0] == 'sensor':
        return '((%s * rs[%d]) - rp[%d]) * rp[%d]' % (w(e[1]), sl[3] + e[2], sl[0] + e[3], sl[0] + e[4])
    if e[0] == 'offset':
        return '(%s - rp[%d]) * rp[%d]' % (w(e[1]), sl[0] + e[2], sl[0] + e[3])
    fail('expression', st.line)


def emit_evaluate(m):
    c = m.counts
    o = [HEADER_NOTE, '#include "model/generated/battery_pack_model.h"\n\n',
         '#include "linear_analysis/perturbation.h"\n',
         '#include "model/generated/model_routines.h"\n',
         '#include "core/discon_log.h"\n',
         '#include "core/discontinuity.h"\n',
         '#include "core/enable_states.h"\n',
         '#include "core/run_flags.h"\n',
         '#include "params/model_params.h"\n',
         '#include "run/model_system.h"\n',
         '#include "run/run_statistics.h"\n',
         '#include "run/sim_options.h"\n',
         '#include "run/sim_tolerances.h"\n\n',
         'namespace zyr::model {\n\n']
    o.append('namespace {\n\n'
             '// After a call: the linear-analysis perturbation of the evaluation, or the merge of the\n'
             '// submodel\'s discontinuity flag when it is outside [startFlag, 2] or a step reduction is asked.\n'
             '[[gnu::noinline]] void MergeSubmodelFlag(ZYRSystem* system, int* flag, int* submodelFlag, const int* startFlag,\n'
             '                                         const char* type, int n, int* reductionSeen)\n'
             '{\n'
             '    if (*flag == 5)\n'
             '        ApplyLAPerturbation(system, flag);\n'
             '    else if (*startFlag != 5 && (*submodelFlag < *startFlag || *submodelFlag > 2 || *reductionSeen ||\n'
             '                                 system->discon->stepReductionRequested))\n'
             '        CheckSubmodelDisconFlag(system, flag, submodelFlag, startFlag, type, n, reductionSeen);\n'
             '}\n\n'
             '}  // namespace\n\n')
    o.append('int ModelEvaluate(ZYRSystem* system, double t, double* y, double* yp, void*, int* flag)\n{\n')
    o.append('    SetCurrentSystem(system);\n')
    o.append(slices_prelude())
    o.append('    double* fx = system->fixedVariables;\n')
    o.append('    if (system->firstCall) GetDisconFlagPointers(&system->disconModePtr, &system->disconStatePtr);\n')
    o.append('    int* const mode = system->disconModePtr;\n    int* const state = system->disconStatePtr;\n')
    o.append('    int n = 0;\n    int zero = 0;\n    int reductionSeen = 0;\n')
    o.append('    int submodelFlag = *flag;\n    const int startFlag = *flag;\n')
    o.append('    (void)rp, (void)ip, (void)tp, (void)rs, (void)is, (void)ps;\n')
    o.append('    TestStepReductionRequest();\n')
    o.append('    if (isstabrun())\n        t = system->options->stabilizingTime;\n')
    o.append('    else if (*flag == 2)\n        TruncateDisconMessages(t);\n')
    o.append('    SetEvalTime(t);\n    if (holdinputs()) t = GetStartTime();\n')
    up = lambda x: (x + 7) // 8 * 8
    fo, io, oo = up(c['states']), up(c['states']) + up(c['fixed']), up(c['states']) + up(c['fixed']) + up(
        c['inputs'])
    o.append('    for (int i = 0; i < %d; ++i) w[ModelIndexMaps[i]] = y[i];\n' % c['states'])
    o.append('    for (int i = 0; i < %d; ++i) w[ModelIndexMaps[%d + i]] = fx[i];\n' % (c['fixed'], fo))
    o.append('    for (int i = 0; i < %d; ++i) w[ModelIndexMaps[%d + i]] = system->inputs[i];\n' % (c['inputs'], io))
    o.append('    if (*flag == 0) {\n')
    o.append('        for (int i = 0; i < kRealPairs; ++i) w[ParamVarPairs[i].slot] = rp[ParamVarPairs[i].parameterIndex];\n')
    o.append('        for (int i = kRealPairs; i < kRealPairs + kIntPairs; ++i)\n')
    o.append('            w[ParamVarPairs[i].slot] = static_cast<double>(ip[ParamVarPairs[i].parameterIndex]);\n')
    o.append('    }\n')
    o.append('    // Derivatives that no call writes under the chosen options read as 0.\n')
    o.append('    for (int i = 0; i < %d; ++i) yp[i] = 0.0;\n\n' % c['states'])
    o.append('    const auto enter = [&](int number) {\n        n = number;\n        *state = submodelFlag;\n'
             '        *mode = *state;\n    };\n')
    # The merge is called only when it may have something to do: a linear-analysis perturbation,
    # a step reduction, or a submodel flag outside [startFlag, 2] (a discontinuity to merge or a
    # flag out of range). The test is inlined after every call; the merge is not.
    o.append('    const auto check = [&](const char* type) __attribute__((always_inline)) {\n'
             '        if (submodelFlag <= 2) submodelFlag = *state;\n'
             '        if (*flag == 5 || submodelFlag < startFlag || submodelFlag > 2 || reductionSeen ||\n'
             '            system->discon->stepReductionRequested) [[unlikely]]\n'
             '            MergeSubmodelFlag(system, flag, &submodelFlag, &startFlag, type, n, &reductionSeen);\n'
             '    };\n\n')
    for st in m.schedule:
        if st.kind == 'gather':
            o.append('    mp->ArrayInputBuffer[%d] = w[%d];\n' % (st.element, slot_of(m, st.ref, st.line)))
        elif st.kind == 'set':
            o.append('    w[%d] = %s;  // %s %d %s\n' % (slot_of(m, (st.type, st.n, st.var)), expr_text(m, st),
                                                       st.type, st.n, st.var))
            o.append('    if (*flag == 5) ApplyLAPerturbation(system, flag);\n')
        else:
            o.append('    enter(%d);\n' % st.n)
            if st.ret:
                o.append('    w[%d] = %s;\n' % (slot_of(m, (st.type, st.n, st.ret)), call_text(m, st)))
            else:
                o.append('    %s;\n' % call_text(m, st))
            o.append('    check("%s");\n' % st.type)
    o.append('\n    for (int k = 0; k < %d; ++k) system->outputs[k] = w[ModelIndexMaps[%d + k]];\n' % (c['outputs'],
                                                                                                       oo))
    o.append('    ApplyEnableStates(yp, %d);\n' % c['states'])
    o.append('    if (*flag == 0) UpdateStatesFromModel(system, y, 3);\n')
    o.append('    if (IsTimeEventSearch()) UpdateStatesFromModel(system, y, 2);\n')
    o.append('    CountFunctionEval(system);\n    system->firstCall = 0;\n    return 0;\n}\n\n')
    o.append('}  // namespace zyr::model\n')
    return ''.join(o)


def emit_data(rows):
    return ''.join(r['value'] + '\n' for r in rows)


def generate(table, csv_path):
    m = read_table(table)
    rows = read_csv(csv_path)
    lay_out(m, rows)
    routines = sorted({s.routine for s in m.inits + m.schedule + m.ends + m.guards if s.kind != 'set' and
                       s.kind != 'gather'})
    found = find_declarations(routines)
    return model_cones.add_files(m, globals(), OrderedDict([
        ('model/generated/battery_pack_model.h', emit_header(m, found)),
        ('model/generated/model_routines.h', emit_routines(m, found)),
        ('model/generated/model_tables.cpp', emit_tables(m)),
        ('model/generated/model_sequences.cpp', emit_sequences(m)),
        ('model/generated/model_evaluate.cpp', emit_evaluate(m)),
        ('interfaces/instance/battery_pack_descriptor.cpp', emit_descriptor(m)),
        ('data/Marrowfen_ZYR2SL_.data', emit_data(rows)),
    ]))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--table', default=os.path.join(ROOT, 'model', 'battery_pack.model'))
    ap.add_argument('--csv', default=os.path.join(ROOT, 'model', 'model-data-lines.csv'))
    ap.add_argument('--out', default=ROOT)
    ap.add_argument('--check', action='store_true')
    a = ap.parse_args()
    try:
        files = generate(a.table, a.csv)
    except TableError as e:
        print('generate_model.py: %s' % e, file=sys.stderr)
        return 1
    stale = []
    for rel, text in files.items():
        path = os.path.join(a.out, rel)
        if a.check:
            try:
                with open(path, encoding='utf-8') as f:
                    if f.read() != text:
                        stale.append(rel)
            except OSError:
                stale.append(rel)
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'w', encoding='utf-8') as f:
                f.write(text)
    if stale:
        print('generate_model.py: out of date: %s' % ', '.join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
