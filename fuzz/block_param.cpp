// Fuzz target: the parser of block parameters (the driver's --param and --input text).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/params/block_param.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const zyr::platform::BlockParam p = zyr::platform::ParseBlockParam(text);
        // The shape must describe the data.
        if (p.kind == zyr::platform::BlockParam::Kind::Double) {
            if (p.reals.size() != p.rows * p.cols) __builtin_trap();
        } else {
            if (p.texts.size() != p.rows) __builtin_trap();
            for (const auto& row : p.texts) {
                if (row.size() != p.cols) __builtin_trap();
            }
        }
    } catch (const zyr::platform::BlockParamError&) {
    }
    return 0;
}
