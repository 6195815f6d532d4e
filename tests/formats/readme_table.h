// The rows of a table in imaging/formats/README.md, for the tests that hold
// a reader's list of differences from its reference decoder to the table
// that says where and why.
#pragma once

#include "common/test_support.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// The cells of the rows of the README table that follows the line
// beginning with `title`, the header row left out.
inline std::vector<std::vector<std::string>> ReadmeTableRows(const std::string& title) {
    std::ifstream in(SourcePath("imaging/formats/README.md"));
    std::string line;
    while (std::getline(in, line) && line.rfind(title, 0) != 0) {
    }
    std::vector<std::vector<std::string>> rows;
    bool inTable = false;
    while (std::getline(in, line)) {
        if (line.rfind("|", 0) != 0) {
            if (inTable) break;
            continue;
        }
        inTable = true;
        std::vector<std::string> cells;
        std::istringstream cellText(line.substr(1));
        std::string cell;
        while (std::getline(cellText, cell, '|')) cells.push_back(cell.substr(1, cell.size() - 2));
        if (line.rfind("|---", 0) != 0 && cells.front() != "what we do") rows.push_back(cells);
    }
    return rows;
}

}  // namespace testsupport
