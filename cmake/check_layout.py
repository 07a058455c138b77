#!/usr/bin/env python3
"""The layout test: every include of a project header from a source folder of cmake/layers.txt
must name a header of the same folder or of a folder that its row lets it use, and the table
itself must be free of cycles. Prints each offending include; exits 1 when there is any."""
import os
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
rows = {}
with open(os.path.join(root, 'cmake', 'layers.txt')) as table:
    for line in table:
        if not line.strip() or line.startswith('#'):
            continue
        head = line.split('|')[0].split()
        rows[head[0]] = [u for u in head[2:] if u != '-']

errors = []
for folder, uses in rows.items():
    for used in uses:
        if used not in rows:
            errors.append(f'cmake/layers.txt: {folder} uses {used}, which has no row')
    for other in rows:
        if other != folder and other.startswith(folder + '/'):
            errors.append(f'cmake/layers.txt: {other} lies inside {folder}')

# A cycle in the table is a cycle of libraries.
state = {}
def visit(folder, path):
    if state.get(folder) == 'done':
        return
    if state.get(folder) == 'open':
        errors.append('cmake/layers.txt: cycle ' + ' -> '.join(path + [folder]))
        return
    state[folder] = 'open'
    for used in rows.get(folder, []):
        visit(used, path + [folder])
    state[folder] = 'done'
for folder in rows:
    visit(folder, [])

def owner(path):
    for folder in rows:
        if path == folder or path.startswith(folder + '/'):
            return folder
    return None

include = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
for folder in rows:
    for directory, _, files in os.walk(os.path.join(root, folder)):
        for name in sorted(files):
            if not re.search(r'\.(h|hpp|c|cc|cpp)$', name):
                continue
            path = os.path.join(directory, name)
            rel = os.path.relpath(path, root)
            with open(path, errors='replace') as source:
                for number, text in enumerate(source, 1):
                    m = include.match(text)
                    if not m:
                        continue
                    target = owner(m.group(1))
                    if target is None or target == folder or target in rows[folder]:
                        continue
                    errors.append(f'{rel}:{number}: includes "{m.group(1)}" of {target}, '
                                  f'which {folder} may not use')

for e in errors:
    print(e)
print(f'layout: {len(errors)} offending includes or table rows' if errors else 'layout: every include follows the layers')
sys.exit(1 if errors else 0)
