#pragma once

#include <string>
#include <vector>

namespace velmofax::files {

// The keyword list in force whenever no keyword file exists (GBK): place, trade, fax label.
std::vector<std::string> DefaultKeywordLines();

}  // namespace velmofax::files
