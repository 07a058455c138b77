#!/usr/bin/env python3
"""Writes the reference step-control and performance logs of the scripted run in
tests/run/perf_log_test.cpp (PerfLogTest.GoldenLogsOfAScriptedRun), formatted here
independently with Python's printf-style formatting."""
import os

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "run", "reference")

err = "#2.0 11.0.0\n"
err += "%25.14f" % 0.5 + " %d,%d" % (2, 3) + "\n"
err += "%25.14f" % 0.75 + "\n"
err += "%25.14f" % 1.5 + " %d,%d" % (2, 4) + "\n"

header = """<zyrperf>
   <header run_analysis="true" doc_version="1">
      <events_desc separator=";">
         <event_desc id="SC">
            <property index="1" key="time" type="double"/>
            <property index="2" key="var_id_counts" type="string"/>
         </event_desc>
"""
disc = """         <event_desc id="DISC">
            <property index="1" key="time" type="double"/>
            <property index="2" key="submodelname_counts" type="string"/>
         </event_desc>
"""
closing = """      </events_desc>
   </header>
"""
perf = header + disc + closing
perf += "SC;%025.14e;" % 0.5 + "\n"
perf += "SC;%025.14e;" % 0.75 + "%d,%d " % (1, 1) + "%d,%d " % (3, 1) + "\n"
perf += ("DISC;%025.14e;" % 0.75 + "%s-%d,%d " % ("ESSBATCA01", 1, 1) + "%s,%d " % ("DYNAMIC_INPUT_CHANGE", 1)
         + "%s-%d,%d " % ("THC000", 2, 2) + "\n")
perf += "DISC;%025.14e;" % 1.25 + "%s-%d,%d " % ("Cell", 7, 1) + "\n"
perf += "</zyrperf>\n"

with open(os.path.join(out, "scripted.err"), "w") as f:
    f.write(err)
with open(os.path.join(out, "scripted.zyrperf"), "w") as f:
    f.write(perf)
with open(os.path.join(out, "empty.zyrperf"), "w") as f:
    f.write(header + closing + "</zyrperf>\n")
