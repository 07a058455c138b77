// Watches the results records an instance writes: each record's time together with the
// communication time of the step that wrote it (the system's requested time, 1e30 before the
// first step). The record is still written.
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
    explicit RecordSpy(ZYRSystem* system) : system_(system)
    {
        records().clear();
        writer() = system->resultsOutput;
        system->resultsOutput = Write;
    }
    ~RecordSpy()
    {
        if (system_->resultsOutput == Write) system_->resultsOutput = writer();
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

    ZYRSystem* system_;
};

}  // namespace zyr::test
