/*
 * Joins folder, name and suffix into paths relative to the base URL.
 */
#include "protocol/ServerLayout.h"

std::string chunkListName(const std::string& md5) {
    return chunkListsFolder + md5 + listSuffix;
}

std::string chunkPackName(const std::string& name) {
    return chunkPacksFolder + name + packSuffix;
}

std::string objectName(const std::string& md5, uint64_t size) {
    std::string lower = md5;
    for (char& c : lower) {
        // ASCII arithmetic, so the locale has no say: "AB12" gives the folder "ab/".
        if (c >= 'A' && c <= 'Z') {
            c = (char)(c - 'A' + 'a');
        }
    }
    return objectsFolder + lower.substr(0, 2) + "/" + lower + "-" + std::to_string(size);
}
