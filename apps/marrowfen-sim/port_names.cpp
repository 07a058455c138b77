// Port labels from the MATLAB commands a block evaluated.
#include "apps/marrowfen-sim/port_names.h"

#include <regex>

namespace zyr::apps {

PortNames ReadPortLabels(const std::vector<std::string>& commands)
{
    // The label call sits inside a quoted MATLAB text, so its own quotes are doubled.
    static const std::regex label(R"(port_label\(''(input|output)'',\s*(\d{1,6})\s*,''((?:[^']|'''')*)''\))");
    PortNames names;
    for (const auto& command : commands) {
        for (auto it = std::sregex_iterator(command.begin(), command.end(), label); it != std::sregex_iterator();
             ++it) {
            const std::smatch& m = *it;
            // Undo the doubling of quotes inside the label: four quotes stand for one.
            const std::string raw = m[3].str();
            std::string name;
            for (std::size_t pos = 0; pos < raw.size(); ++pos) {
                name.push_back(raw[pos]);
                if (raw[pos] == '\'') pos += 3;
            }
            const int port = std::stoi(m[2].str());
            (m[1].str() == "input" ? names.inputs : names.outputs)[port] = name;
        }
    }
    return names;
}

}  // namespace zyr::apps
