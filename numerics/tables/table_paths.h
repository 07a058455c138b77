// Path handling of the table readers: environment references and circuit-name placeholders
// in a table file name, and the input directory in which a relative name is tried second.
#pragma once

#include <string>

namespace zyr::numerics {

// The name with its circuit-name placeholders and leading environment reference expanded
// (the kernel's ResolvePath); unchanged when nothing needs expanding.
std::string ResolveTablePath(const std::string& name);

// Expands "${full_circuit_name}" at the start or the first "${circuit_name}" of a text.
// Returns false (and leaves `out` alone) when the text holds no placeholder.
bool ExpandCircuitPlaceholder(const std::string& text, std::string* out);

// The input directory of the current system, or "" when none is set.
std::string TableInputDirectory();

// For a file name that begins with the data folder's variable ("$ZYR/..." or "%ZYR%/..."), and
// could not be opened: a line that says what the variable is for and what it holds now (unset,
// empty, no folder); "" for any other name.
std::string DataFolderNote(const std::string& name);

}  // namespace zyr::numerics
