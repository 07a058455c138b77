// Private link between the table readers and the table store.
#pragma once

#include <string>

namespace zyr::numerics {

// The unit of the values of a 0-D file kept in the store (id 2). A 0-D entry hands no unit
// names to a lookup; the 0-D reader keeps the file's unit beside its copy so that a table
// served from the store is converted to the caller's unit exactly like the first reading.
std::string StoredZeroDUnit(const char* name);
void KeepZeroDUnit(const char* name, const std::string& unit);

}  // namespace zyr::numerics
