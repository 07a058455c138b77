// Watches the results records an instance writes: each record's time together with the
// communication time of the step that wrote it (the system's requested time, 1e30 before the
// first step). The record is still written. The watch stays on the system for its life (the
// system may be freed before the spy goes); one system at a time.
#pragma once

#include <vector>

#include "core/zyr_system.h"

namespace zyr::test {

struct WrittenRecord {
    double time;
    double communicationTime;
};

class RecordSpy {
public:
    explicit RecordSpy(ZYRSystem* system)
    {
        records().clear();
        writer() = system->resultsOutput;
        system->resultsOutput = Write;
    }
    RecordSpy(const RecordSpy&) = delete;
    RecordSpy& operator=(const RecordSpy&) = delete;

    const std::vector<WrittenRecord>& written() const { return records(); }

private:
    static std::vector<WrittenRecord>& records()
    {
        static std::vector<WrittenRecord> r;
        return r;
    }
    static ResultsOutputFunc& writer()
    {
        static ResultsOutputFunc w = nullptr;
        return w;
    }
    static void Write(ZYRSystem* system, double t)
    {
        records().push_back({t, system->requestedTime});
        if (writer()) writer()(system, t);
    }
};

}  // namespace zyr::test
