// Fuzzes the units-file reader and unit-text conversion: the input is the units file; its last
// line is also converted, as a unit text, to and from a unit of the file.
#include <cstring>
#include <string>

#include "fuzz/table_fuzz_support.h"
#include "numerics/units/units.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The units file is found by its fixed name in the folder that ZYR names.
    const std::string& dir = zyr::fuzz::ScratchDir();
    const zyr::fuzz::InputFile path(data, size, "ZYR.units");

    std::string text(reinterpret_cast<const char*>(data), size);
    size_t cut = text.find_last_of('\n', text.size() > 1 ? text.size() - 2 : 0);
    std::string last = cut == std::string::npos ? text : text.substr(cut + 1);
    last = last.substr(0, last.find('\n'));
    if (last.find('\0') != std::string::npos) last.resize(last.find('\0'));

    zyr::fuzz::FuzzRun run;
    try {
        setenv("ZYR", dir.c_str(), 1);
        UnitsDatabase* db = GetUnitsDatabase();
        const char* some = (db->domains && db->domains->units) ? db->domains->units->name : "m";
        double a = 0, b = 0, factor = 0, offset = 0;
        int exponents[UNIT_DIMENSIONS];
        Unit* unit = nullptr;
        GetUnitConversion(last.c_str(), some, &a, &b);
        GetUnitConversion(some, last.c_str(), &a, &b);
        GetConvFact(last.c_str(), &factor, &offset, exponents);
        DecodeUnitToken(last.c_str(), &factor, &unit);
        SameUnitDomain(last.c_str(), some);
    } catch (const zyr::runtime::SimulationExit&) {
    }
    return 0;
}
