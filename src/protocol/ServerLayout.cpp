#include "protocol/ServerLayout.h"

std::string chunkListName(const std::string& md5) {
    return chunkListsFolder + md5 + listSuffix;
}

std::string chunkPackName(const std::string& name) {
    return chunkPacksFolder + name + packSuffix;
}
