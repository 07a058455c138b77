// Port names of a block, read from the mask display it installs with mexEvalString
// ("port_label('input',<n>,'<name>')", with quotes doubled inside the command).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zyr::apps {

struct PortNames {
    std::map<int, std::string> inputs;  // 1-based port number -> name
    std::map<int, std::string> outputs;
};

// Collects every port label of the commands; later labels of a port win.
PortNames ReadPortLabels(const std::vector<std::string>& commands);

}  // namespace zyr::apps
