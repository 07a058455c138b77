#!/usr/bin/python3
"""Reference viscosity and thermal conductivity of water from the IAPWS 2008 viscosity and
IAPWS 2011 conductivity formulations (with the IAPWS-95 equation for the densities and the
critical enhancement), as implemented by Debian's python3-iapws. Run offline:

    /usr/bin/python3 tools/make_water_transport_reference.py > \
        tests/properties/two_phase/reference/water_transport.txt

States: compressed liquid and superheated vapour from 275 K to 800 K, outside the critical
region (600 K to 700 K above 5 MPa is left out).
"""
from iapws import IAPWS95

print("# T [K]  rho [kg/m3]  mu [Pa s]  lambda [W/(m K)]  phase (IAPWS 2008 / 2011, python3-iapws)")
states = []
for t in (275.0, 300.0, 350.0, 400.0, 450.0, 500.0, 550.0, 580.0):
    for p in (1.0, 10.0, 50.0):  # MPa, liquid
        states.append((t, p, "liquid"))
for t in (400.0, 450.0, 500.0, 600.0, 700.0, 800.0):
    for p in (0.01, 0.1, 0.2):  # MPa, vapour
        states.append((t, p, "vapour"))
for t in (550.0, 800.0):
    states.append((t, 2.0, "vapour"))
for t, p, phase in states:
    w = IAPWS95(T=t, P=p)
    if phase == "liquid" and w.x not in (0, 0.0) and w.rho < 500.0:
        continue
    if phase == "vapour" and w.rho > 100.0:
        continue
    s = IAPWS95(T=t, rho=w.rho)
    print(f"{t:.2f} {w.rho:.10g} {s.mu:.10g} {s.k:.10g} {phase}")
