"""The Jacobian column evaluators of the battery-pack model, derived from its statement table.

tools/generate_model.py reads the table and lays it out; this module takes that layout and derives,
for every state k, the cone of the state's working slot over the evaluation sequence:

  - a statement that reads a slot of the set joins the cone, and every slot that it writes joins
    the set, except the fixed variables, which never pass a dependency on;
  - an inline assignment reads the slots of its expression and writes its target;
  - a call writes its derivative entries, the slot that receives its returned value, and every
    slot it receives that belongs to its own instance, except states, mirrored-parameter slots and
    slots that an earlier statement writes; it reads every other slot that it receives (a hold
    also reads its next sampling time, and a call that takes the array-input buffer reads the
    slots gathered into it just before).

Each cone becomes one straight-line C++ routine, JacobianColumnState<k> for states 0 to 25 and
ModelJacColumn<k> for the others (see column_routine_name): store the caller's value of
state k into its slot, then run the cone's statements in evaluation order with the evaluation's
own arguments, except that a derivative entry becomes the same entry of the column vector, the
discontinuity flag becomes a cell holding 1, and the time is the routine's time argument. The
routines, the table of their addresses, the rows each column writes and the working slots each
column may change are written to model/generated/state_jacobian_columns.h and
model/generated/state_jacobian_columns.cpp (the dispatcher saves the whole working area before a
column and puts it back after it, whichever slots the column changes).
"""
import types
from collections import OrderedDict

# The evaluators of states 0 to 25 are named by their state; those of the later cell states keep the
# family's older name.
STATE_ROUTINE_NAME = 'JacobianColumnState'
STATE_ROUTINE_LAST = 25
FAMILY_ROUTINE_NAME = 'ModelJacColumn'
HEADER_PATH = 'model/generated/state_jacobian_columns.h'
SOURCE_PATH = 'model/generated/state_jacobian_columns.cpp'
DESCRIPTOR_PATH = 'interfaces/instance/battery_pack_descriptor.cpp'


class ConeError(Exception):
    pass


def column_routine_name(k):
    """The name of the column evaluator of state k."""
    if k <= STATE_ROUTINE_LAST:
        return '%s%d' % (STATE_ROUTINE_NAME, k)
    return '%s%d' % (FAMILY_ROUTINE_NAME, k)


class Step:
    """One statement of the evaluation sequence with its reads and writes.

    kind: 'set' or 'call'; st: the table's statement; gathers: the gather statements that fill the
    array-input buffer for this call; reads, writes: working slots; entries: derivative entries."""

    def __init__(self, kind, st, gathers, reads, writes, entries):
        self.kind = kind
        self.st = st
        self.gathers = gathers
        self.reads = reads
        self.writes = writes
        self.entries = entries

    def label(self):
        """The statement as the structure lists name it: 'routine instance' or 'set TYPE N VAR'."""
        if self.kind == 'set':
            return 'set %s %d %s' % (self.st.type, self.st.n, self.st.var)
        return '%s %d' % (self.st.routine, self.st.n)


def expr_refs(e):
    if e[0] == 'sum':
        return list(e[1])
    if e[0] == 'product':
        return [e[1], e[2]]
    return [e[1]]


def steps_of(m, gen):
    """The evaluation sequence as steps with reads and writes, in evaluation order."""
    owner = {}
    for s, _, length, n, ty, var in m.names:
        for j in range(length):
            owner[s + j] = (ty, n)
    states = set(m.state_slots)
    pairs = {s for _, s in m.real_pairs + m.int_pairs}
    written_before = set()
    pending = []
    out = []
    for st in m.schedule:
        if st.kind == 'gather':
            pending.append(st)
            continue
        if st.kind == 'set':
            if pending:
                raise ConeError('line %d: gathered values must be followed by the call that takes them' % st.line)
            reads = {gen.slot_of(m, r, st.line) for r in expr_refs(st.expr)}
            writes = {gen.slot_of(m, (st.type, st.n, st.var), st.line)}
            step = Step('set', st, [], reads, writes, set())
        else:
            received, entries, takes_buffer = [], set(), False
            for a in st.args:
                kind, val = gen.classify(m, st, a)
                if kind in ('var', 'out'):
                    received.append(gen.slot_of(m, val, st.line))
                elif kind == 'yp':
                    entries.add(val)
                elif kind == 'buffer':
                    takes_buffer = True
            if pending and not takes_buffer:
                raise ConeError('line %d: gathered values must be followed by the call that takes them' % st.line)
            writes = set()
            if st.ret:
                writes.add(gen.slot_of(m, (st.type, st.n, st.ret), st.line))
            for s in received:
                if owner.get(s) == (st.type, st.n) and s not in states and s not in pairs and s not in written_before:
                    writes.add(s)
            reads = set(received) - writes
            if st.routine == 'zoh00_':
                reads.add(gen.slot_of(m, (st.type, st.n, 'tnext'), st.line))
            reads |= {gen.slot_of(m, g.ref, g.line) for g in pending}
            step = Step('call', st, pending, reads, writes, entries)
            pending = []
        written_before |= step.writes
        out.append(step)
    if pending:
        raise ConeError('gathered values at the end of the sequence go to no call')
    return out


def cone(m, steps, k):
    """The steps of the cone of state k and the column entries they write."""
    fixed = set(m.fixed_slots)
    live = {m.state_slots[k]}
    members, entries = [], set()
    for step in steps:
        if step.reads & live:
            members.append(step)
            live |= step.writes - fixed
            entries |= step.entries
    return members, entries


def derive(m, gen):
    """Cone of every state: a list of (members, entries), indexed by state."""
    steps = steps_of(m, gen)
    return [cone(m, steps, k) for k in range(len(m.state_slots))]


def call_arg(m, gen, st, a):
    """One argument of a repeated call: the evaluation's, with the three substitutions."""
    kind, _ = gen.classify(m, st, a)
    if kind == 'yp':
        return gen.c_arg(m, st, a, '').replace('&yp[', '&column[')
    if kind == 'flag':
        return '&flagCell'
    if kind == 'time':
        return '&t'
    if kind in ('y', 'fixed'):
        raise ConeError('line %d: a column cannot pass %r (only state k of the state vector is read)' % (st.line, a))
    return gen.c_arg(m, st, a, '')


def emit_body(m, gen, k, members):
    body = []
    slot = m.state_slots[k]
    body.append('    w[%d] = y[k];\n' % slot)
    for step in members:
        st = step.st
        if step.kind == 'set':
            body.append('    w[%d] = %s;\n' % (gen.slot_of(m, (st.type, st.n, st.var)), gen.expr_text(m, st)))
            continue
        for g in step.gathers:
            body.append('    mp->ArrayInputBuffer[%d] = w[%d];\n' % (g.element, gen.slot_of(m, g.ref, g.line)))
        args = ['&n'] + [call_arg(m, gen, st, a) for a in st.args]
        call = '%s(%s)' % (st.routine, ', '.join(args))
        body.append('    n = %d;\n' % st.n)
        if st.ret:
            body.append('    w[%d] = %s;\n' % (gen.slot_of(m, (st.type, st.n, st.ret)), call))
        else:
            body.append('    %s;\n' % call)
    return ''.join(body)


def emit_evaluator(m, gen, k, members, entries):
    body = emit_body(m, gen, k, members)
    calls = sum(1 for s in members if s.kind == 'call')
    sets = len(members) - calls
    slot = m.state_slots[k]
    ty, n, var = next(key for key, s in m.slots.items() if s == slot)
    o = ['// State %d (%s %d %s, slot %d): %d calls, %d assignments; column rows %s.\n' % (
        k, ty, n, var, slot, calls, sets, ' '.join(map(str, sorted(entries))) or 'none')]
    o.append('void %s(ZYRSystem* system, double t, double* y, double* column, double* w, double*, void*, int k)\n{\n' %
             column_routine_name(k))
    locals_ = []
    uses = lambda text: text in body
    if uses('mp->') or any(uses(a) for a in ('rp[', 'ip[', 'tp[', 'rs[', 'is[', 'ps[')):
        locals_.append('    ModelParams* mp = system->modelParams;\n')
    else:
        locals_.append('    (void)system;\n')
    for name, field, ctype in (('rp', 'RealParams', 'double*'), ('ip', 'IntParams', 'int*'),
                               ('tp', 'TextParams', 'char**'), ('rs', 'RealStores', 'double*'),
                               ('is', 'IntStores', 'int*'), ('ps', 'PtrStores', 'void**')):
        if uses(name + '['):
            locals_.append('    %s %s = mp->%s;\n' % (ctype, name, field))
    if uses('&flagCell'):
        locals_.append('    int flagCell = 1;\n')
    if calls:
        locals_.append('    int n = 0;\n')
    if uses('&zero'):
        locals_.append('    int zero = 0;\n')
    if not (uses('&t,') or uses('&t)')):
        locals_.append('    (void)t;\n')
    if not uses('column['):
        locals_.append('    (void)column;\n')
    o += locals_
    o.append(body)
    o.append('}\n\n')
    return ''.join(o)


def emit_header(m, gen, cones):
    c = len(m.state_slots)
    o = [gen.HEADER_NOTE, '// The Jacobian column evaluators of the battery-pack model and their table.\n',
         '#pragma once\n\n#include <cstdint>\n\n#include "core/zyr_system.h"\n\n',
         'namespace zyr::model {\n\n']
    o.append('// A column evaluator: system, time, state vector, column vector, working area, column vector\n'
             '// again (unread), work pointer (unread), state index.\n')
    o.append('using ColumnEvaluator = void (*)(ZYRSystem* system, double t, double* y, double* column, double* w,\n'
             '                                 double* columnAgain, void* work, int k);\n\n')
    o.append('inline constexpr int kJacobianColumns = %d;\n' % c)
    o.append('// Entry k evaluates the column of state k.\n')
    o.append('extern const ColumnEvaluator JacobianColumnTable[kJacobianColumns];\n')
    o.append('// Bit i of entry k: column k writes row i.\n')
    o.append('extern const uint64_t kJacobianColumnRows[kJacobianColumns];\n')
    o.append('\n')
    for k in range(c):
        name = column_routine_name(k)
        o.append('void %s(ZYRSystem* system, double t, double* y, double* column, double* w, double* columnAgain,\n'
                 '%svoid* work, int k);\n' % (name, ' ' * (len(name) + 5)))
    o.append('\n}  // namespace zyr::model\n')
    return ''.join(o)


def emit_source(m, gen, cones):
    c = len(m.state_slots)
    if c > 64:
        raise ConeError('the row masks hold at most 64 states')
    o = [gen.HEADER_NOTE, '#include "model/generated/state_jacobian_columns.h"\n\n',
         '#include "model/generated/battery_pack_model.h"\n',
         '#include "model/generated/model_routines.h"\n',
         '#include "params/model_params.h"\n\n',
         'namespace zyr::model {\n\n']
    for k, (members, entries) in enumerate(cones):
        o.append(emit_evaluator(m, gen, k, members, entries))
    o.append('const ColumnEvaluator JacobianColumnTable[kJacobianColumns] = {\n')
    for k in range(c):
        o.append('    %s,\n' % column_routine_name(k))
    o.append('};\n\n')
    o.append('const uint64_t kJacobianColumnRows[kJacobianColumns] = {\n')
    for k, (_, entries) in enumerate(cones):
        o.append('    0x%016xull,\n' % sum(1 << e for e in entries))
    o.append('};\n\n')
    o.append('}  // namespace zyr::model\n')
    return ''.join(o)


DESCRIPTOR_INCLUDE = '#include "model/generated/battery_pack_model.h"\n'
DESCRIPTOR_SLOT = 'ModelEvaluate, nullptr,'


def install_in_descriptor(text):
    """The descriptor with the column dispatcher in its Jacobian-column slot."""
    if text.count(DESCRIPTOR_INCLUDE) != 1 or text.count(DESCRIPTOR_SLOT) != 1:
        raise ConeError('the descriptor no longer has the shape that the column dispatcher is installed into')
    text = text.replace(DESCRIPTOR_INCLUDE, DESCRIPTOR_INCLUDE + '#include "model/jacobian_column_dispatch.h"\n')
    return text.replace(DESCRIPTOR_SLOT, 'ModelEvaluate, ModelJacobianColumn,')


def add_files(m, gen, files):
    """Adds the column files to the generator's output and installs the dispatcher; gen is the
    generator module or its globals."""
    if isinstance(gen, dict):
        gen = types.SimpleNamespace(**gen)
    try:
        cones = derive(m, gen)
    except ConeError as e:
        gen.fail(str(e))
    files[HEADER_PATH] = emit_header(m, gen, cones)
    try:
        files[SOURCE_PATH] = emit_source(m, gen, cones)
        if DESCRIPTOR_PATH in files:
            files[DESCRIPTOR_PATH] = install_in_descriptor(files[DESCRIPTOR_PATH])
    except ConeError as e:
        gen.fail(str(e))
    return files


def structure(m, gen):
    """Per state: (the ordered statement labels of its cone, the sorted rows it writes)."""
    return OrderedDict((k, ([s.label() for s in members], sorted(entries)))
                       for k, (members, entries) in enumerate(derive(m, gen)))
