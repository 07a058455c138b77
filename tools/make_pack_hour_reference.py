#!/usr/bin/env python3
"""Reference figures of the battery pack's hour under other inputs than the shipped scenario.

Writes to tests/model/reference/:
  pack_hour_commands_off.csv, pack_hour_commands_on.csv  the shipped scenario
      (data/Marrowfen_ZYR2SL_.scenario.csv) with every balancing command set to 0 and to +1;
  pack_hour_<case>.txt  the output of the independent simplified calculation of the pack
      (explicit Euler over the same circuit, constant air properties, no sensor errors) for
      each case, headed by the call that made it:
        commands_off  the commands-0 scenario, charger limit Ich_max 50 A;
        commands_on   the commands-+1 scenario, Ich_max 50 A;
        no_inputs     every input 0 (the driver's run without --inputs): the commands-0
                      scenario with Ich_max 0 A.

The calculation is the data set's reference_calc.py (standard library only; it is not part of
this tree): python3 reference_calc.py DATA_DIR STEP SCENARIO_CSV ICH_MAX STOP_TIME.
Usage: tools/make_pack_hour_reference.py [PATH_OF_reference_calc.py]
(default /work/shared/model-data/reference_calc.py). Takes about 20 s.
"""
import csv
import hashlib
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, 'tests', 'model', 'reference')
STEP = '0.05'
STOP = '3600'


def write_scenario(name, command):
    with open(os.path.join(ROOT, 'data', 'Marrowfen_ZYR2SL_.scenario.csv'), newline='') as f:
        rows = list(csv.reader(f))
    header = rows[0]
    assert header[1:9] == ['command_cell%d' % j for j in range(1, 9)], header
    path = os.path.join(OUT, name)
    with open(path, 'w', newline='') as f:
        f.write(','.join(header) + '\n')
        for row in rows[1:]:
            f.write(','.join([row[0]] + [command] * 8 + row[9:]) + '\n')
    return path


def main():
    script = sys.argv[1] if len(sys.argv) > 1 else '/work/shared/model-data/reference_calc.py'
    with open(script, 'rb') as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    off = write_scenario('pack_hour_commands_off.csv', '0')
    on = write_scenario('pack_hour_commands_on.csv', '1')
    cases = [('commands_off', off, '50'), ('commands_on', on, '50'), ('no_inputs', off, '0')]
    for name, scenario, ich in cases:
        args = [os.path.join(ROOT, 'data'), STEP, scenario, ich, STOP]
        result = subprocess.run([sys.executable, script] + args, check=True, capture_output=True, text=True)
        shown = ['data', STEP, os.path.relpath(scenario, ROOT), ich, STOP]
        with open(os.path.join(OUT, 'pack_hour_%s.txt' % name), 'w') as f:
            f.write('# python3 reference_calc.py %s\n' % ' '.join(shown))
            f.write('# reference_calc.py sha256 %s; written by tools/make_pack_hour_reference.py\n' % digest)
            f.write(result.stdout)


if __name__ == '__main__':
    main()
