/*
 * Maps string ids to texts, built on first use from the RESOURCE_STRING entries in
 * imaging_strings.inc; LoadResString copies a found text or returns an empty string.
 */
#include "imaging/model/res_str.h"

#include <unordered_map>

namespace {

const std::unordered_map<int, const char*>& strings() {
    static const std::unordered_map<int, const char*> table = {
#define RESOURCE_STRING(id, text) {id, text},
#include "resources/imaging_strings.inc"
#undef RESOURCE_STRING
    };
    return table;
}

}  // namespace

std::string LoadResString(int id) {
    auto it = strings().find(id);
    return it == strings().end() ? std::string() : std::string(it->second);
}
