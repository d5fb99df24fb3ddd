#include "LauncherFiles.h"

#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include "Utf8.h"
#include "protocol/WireLimits.h"

const char* const pictureNames[6] = {"bg.jpg",      "banner1.jpg", "banner2.jpg",
                                     "banner3.jpg", "banner4.jpg", "banner5.jpg"};

const char* const launcherTextNames[3] = {"config.txt", "news.txt", "strings.txt"};

std::string launcherTextProblem(const std::string& bytes, bool isKeyLines) {
    if (isKeyLines && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        return "begins with a byte-order mark, which the launcher reads as part of the first key";
    }
    if (bytes.find('\0') != std::string::npos) {
        return "contains a zero byte, where the launcher's text would end";
    }
    if (!isValidUtf8(bytes)) {
        return "is not valid UTF-8";
    }
    return "";
}

static std::string shown(const fs::path& path) {
    return printable(shownPath(path));
}

// Size of a regular file, or a problem.
static bool regularFileSize(const fs::path& path, uint64_t& size,
                            std::vector<std::string>& problems) {
    std::error_code code;
    if (!fs::is_regular_file(fs::status(path, code))) {
        problems.push_back(shown(path) + ": is not a file");
        return false;
    }
    size = fs::file_size(path, code);
    if (code) {
        problems.push_back(shown(path) + ": " + code.message());
        return false;
    }
    if (size > maxFetchedBytes) {
        problems.push_back(shown(path) + ": is larger than the launcher fetches (" +
                           std::to_string(maxFetchedBytes) + " bytes)");
        return false;
    }
    return true;
}

static void planText(const std::string& given, const char* name, bool isKeyLines,
                     LauncherPlan& plan, std::vector<std::string>& problems) {
    if (given.empty()) {
        return;
    }
    fs::path path = toPath(given);
    uint64_t size;
    if (!regularFileSize(path, size, problems)) {
        return;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        problems.push_back(shown(path) + ": cannot be read");
        return;
    }
    std::string problem = launcherTextProblem(bytes, isKeyLines);
    if (!problem.empty()) {
        problems.push_back(shown(path) + ": " + problem);
        return;
    }
    plan.files.push_back({path, name});
}

static void planPictures(const std::string& given, LauncherPlan& plan,
                         std::vector<std::string>& problems, std::vector<std::string>& notes) {
    if (given.empty()) {
        return;
    }
    fs::path folder = toPath(given);
    std::error_code code;
    if (!fs::is_directory(fs::status(folder, code))) {
        problems.push_back(shown(folder) + ": is not a folder");
        return;
    }
    plan.replacePictures = true;
    std::set<std::string> taken;
    for (const char* name : pictureNames) {
        fs::path path = folder / name;
        if (!fs::exists(fs::status(path, code))) {
            continue;
        }
        taken.insert(samePathKey(name));
        uint64_t size;
        if (!regularFileSize(path, size, problems)) {
            continue;
        }
        if (size < minPictureBytes) {
            problems.push_back(shown(path) + ": is too small to be a picture (" +
                               std::to_string(size) + " bytes)");
            continue;
        }
        plan.files.push_back({path, name});
    }
    fs::directory_iterator it(folder, code);
    for (; !code && it != fs::directory_iterator(); it.increment(code)) {
        std::string name;
        if (!nameToText(it->path().filename(), name) || !taken.count(samePathKey(name))) {
            notes.push_back(shown(it->path()) +
                            ": not published (the launcher shows bg.jpg and banner1.jpg to "
                            "banner5.jpg)");
        }
    }
}

LauncherPlan planLauncherFiles(const PublishOptions& options, std::vector<std::string>& problems,
                               std::vector<std::string>& notes) {
    LauncherPlan plan;
    planText(options.configFile, "config.txt", true, plan, problems);
    planText(options.newsFile, "news.txt", false, plan, problems);
    planText(options.stringsFile, "strings.txt", true, plan, problems);
    planPictures(options.artDir, plan, problems, notes);
    return plan;
}
