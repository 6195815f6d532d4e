#pragma once
// Listing a folder's image files for the thumbnail view, and their orders.
#include "imaging/components/thumb_types.h"

#include <string>
#include <vector>

namespace thumbs {

// The folder with one trailing separator; empty stays empty.
std::string WithTrailingSeparator(const std::string& dir);

// Full paths of the regular, not hidden files in dir whose extension names
// a file format, by name. Anything else (folders, FIFOs, devices, broken
// links) is left out, so that reading a listed file can never block.
std::vector<std::string> ScanImageFiles(const std::string& dir);

// Sorts full paths by the method; equal keys keep their order. TSM_None
// leaves the list as it is.
void SortThumbFiles(std::vector<std::string>& files, TThumbSortMethod method, bool descending);

}  // namespace thumbs
