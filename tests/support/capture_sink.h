// A message sink for tests: formats every message and keeps it with its stream.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "core/messages.h"

namespace zyr::test {

struct CapturedMessage {
    FILE* stream;
    std::string text;
};

inline std::vector<CapturedMessage>& Captured()
{
    static std::vector<CapturedMessage> messages;
    return messages;
}

inline int CaptureSink(FILE* stream, const char* format, va_list args)
{
    char buffer[16384];
    int n = vsnprintf(buffer, sizeof buffer, format, args);
    Captured().push_back({stream, buffer});
    return n;
}

// Installs the capturing sink for the lifetime of the object and restores the previous one.
class ScopedCapture {
public:
    ScopedCapture() : previous_(GetMessageSink())
    {
        Captured().clear();
        SetMessageSink(CaptureSink);
    }
    ~ScopedCapture() { SetMessageSink(previous_); }
    ScopedCapture(const ScopedCapture&) = delete;
    ScopedCapture& operator=(const ScopedCapture&) = delete;

    const std::vector<CapturedMessage>& messages() const { return Captured(); }
    std::string all(FILE* stream = nullptr) const
    {
        std::string s;
        for (const auto& m : Captured())
            if (!stream || m.stream == stream) s += m.text;
        return s;
    }
    void clear() { Captured().clear(); }

private:
    ZYRMessageSink previous_;
};

}  // namespace zyr::test
