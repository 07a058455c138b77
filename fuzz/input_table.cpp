// Fuzz target: the reader of input time series (the driver's --inputs file).
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/params/input_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const zyr::platform::InputTable table = zyr::platform::InputTable::Parse(text, "fuzz");
        // Every column answers at any time, inside and outside the rows.
        for (std::size_t c = 0; c < table.Columns().size(); ++c) {
            for (double t : {-1e300, -1.0, 0.0, 0.5, 1.0, 1e300}) {
                if (!(table.Value(c, t) == table.Value(c, t))) __builtin_trap();  // values are finite
            }
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
