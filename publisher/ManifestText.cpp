#include "ManifestText.h"

#include <map>

#include "PathRules.h"
#include "Utf8.h"
#include "protocol/ManifestLine.h"

std::string formatManifest(int32_t version, const std::vector<ManifestFile>& files,
                           bool objects, bool zstdChunks) {
    std::string text = "version\t" + std::to_string(version) + "\n";
    if (objects) {
        text += manifestObjectsLine;
        text += '\n';
    }
    if (zstdChunks) {
        text += manifestZstdChunksLine;
        text += '\n';
    }
    for (const ManifestFile& file : files) {
        text += file.md5;
        text += '\t';
        text += std::to_string(file.size);
        text += '\t';
        text += file.path;
        text += '\n';
        if (!file.sha256.empty()) {
            text += "sha256\t";
            text += file.sha256;
            text += '\t';
            text += file.path;
            text += '\n';
        }
        if (objects && file.zstdSize > 0) {
            text += "zstd\t";
            text += std::to_string(file.zstdSize);
            text += '\t';
            text += file.path;
            text += '\n';
        }
    }
    return text;
}

// True when the line is one of the release's own lines (taken or judged).
static bool judgeReleaseLine(const ManifestLine& line, const std::string& at,
                             ParsedManifest& parsed) {
    if (line.kind == ManifestProductLine) {
        if (!line.valueIsPlain) {
            parsed.problems.push_back(at + "the product is not 1 to 64 of A-Z a-z 0-9 . _ -");
        } else if (!parsed.product.empty()) {
            parsed.problems.push_back(at + "a second product line");
        } else {
            parsed.product = line.name;
        }
        return true;
    }
    if (line.kind == ManifestExpiresLine) {
        if (!line.valueIsPlain) {
            parsed.problems.push_back(at + "the expiry is not a time YYYY-MM-DDTHH:MM:SSZ");
        } else if (parsed.hasExpires) {
            parsed.problems.push_back(at + "a second expires line");
        } else {
            parsed.hasExpires = true;
            parsed.expires = line.expires;
        }
        return true;
    }
    if (line.kind == ManifestResourceLine) {
        if (!line.valueIsPlain) {
            parsed.problems.push_back(at + "not a resource line of 64 lower-case hex digits "
                                      "and a name");
        } else {
            parsed.resources.push_back({line.sha256, line.name});
        }
        return true;
    }
    return false;
}

namespace {

struct Sha256Line {
    std::string at;  // "manifest line N: "
    std::string sha256;
    std::string path;
};

struct ZstdLine {
    std::string at;
    uint64_t size;
    std::string path;
};

struct PathLines {
    std::vector<Sha256Line> sha256;
    std::vector<ZstdLine> zstd;
};

}  // namespace

// The files by path (one path may stand on several lines).
static std::map<std::string, std::vector<size_t>> filesByPath(const ParsedManifest& parsed) {
    std::map<std::string, std::vector<size_t>> byPath;
    for (size_t i = 0; i < parsed.files.size(); i++) {
        byPath[parsed.files[i].path].push_back(i);
    }
    return byPath;
}

// Gives each file its sha256 line's digest: a line must name a listed path,
// and one path has one digest.
static void takeSha256Lines(const std::vector<Sha256Line>& lines, ParsedManifest& parsed) {
    std::map<std::string, std::vector<size_t>> byPath = filesByPath(parsed);
    for (const Sha256Line& line : lines) {
        auto found = byPath.find(line.path);
        if (found == byPath.end()) {
            parsed.problems.push_back(line.at + "a sha256 line for \"" + printable(line.path) +
                                      "\", which no file line lists");
            continue;
        }
        for (size_t i : found->second) {
            std::string& sha256 = parsed.files[i].sha256;
            if (!sha256.empty() && sha256 != line.sha256) {
                parsed.problems.push_back(line.at + "another sha256 line for \"" +
                                          printable(line.path) + "\"");
                break;
            }
            sha256 = line.sha256;
        }
    }
}

// Gives each file its zstd line's size, as takeSha256Lines does digests;
// the launcher takes them only with the objects line.
static void takeZstdLines(const std::vector<ZstdLine>& lines, ParsedManifest& parsed) {
    std::map<std::string, std::vector<size_t>> byPath = filesByPath(parsed);
    for (const ZstdLine& line : lines) {
        auto found = byPath.find(line.path);
        if (!parsed.hasObjects) {
            parsed.problems.push_back(line.at + "a zstd line without the objects line");
            continue;
        }
        if (found == byPath.end()) {
            parsed.problems.push_back(line.at + "a zstd line for \"" + printable(line.path) +
                                      "\", which no file line lists");
            continue;
        }
        for (size_t i : found->second) {
            uint64_t& size = parsed.files[i].zstdSize;
            if (size != 0 && size != line.size) {
                parsed.problems.push_back(line.at + "another zstd line for \"" +
                                          printable(line.path) + "\"");
                break;
            }
            size = line.size;
        }
    }
}

static void judgeLine(const ManifestLine& line, int number, ParsedManifest& parsed,
                      PathLines& pathLines) {
    std::string at = "manifest line " + std::to_string(number) + ": ";
    if (line.kind == ManifestVersionLine) {
        if (!line.versionIsPlain) {
            parsed.problems.push_back(at + "the version is not a number from 0 to 2147483647");
            return;
        }
        parsed.hasVersion = true;
        parsed.version = line.version;
        return;
    }
    if (line.kind == ManifestObjectsLine) {
        parsed.hasObjects = true;
        return;
    }
    if (line.kind == ManifestZstdChunksLine) {
        parsed.hasZstdChunks = true;
        return;
    }
    if (line.kind == ManifestZstdLine) {
        if (!line.sizeIsPlain || line.size == 0) {
            parsed.problems.push_back(at + "the compressed size is not a plain number above 0");
            return;
        }
        pathLines.zstd.push_back({at, line.size, line.path});
        return;
    }
    if (judgeReleaseLine(line, at, parsed)) {
        return;
    }
    if (line.kind == ManifestSha256Line) {
        if (!line.sha256IsHex) {
            parsed.problems.push_back(at + "the SHA-256 is not 64 lower-case hexadecimal digits");
            return;
        }
        pathLines.sha256.push_back({at, line.sha256, line.path});
        return;
    }
    if (line.kind != ManifestFileLine) {
        parsed.problems.push_back(at + "not a file line; the launcher skips it");
        return;
    }
    if (!line.md5IsHex) {
        parsed.problems.push_back(at + "the digest is not 32 hexadecimal digits");
        return;
    }
    if (!line.sizeIsPlain) {
        parsed.problems.push_back(at + "the size is not a plain number");
        return;
    }
    std::string problem = pathProblem(line.path);
    if (!problem.empty()) {
        parsed.problems.push_back(at + "\"" + printable(line.path) + "\" " + problem);
        return;
    }
    ManifestFile file;
    file.md5 = line.md5;
    file.size = line.size;
    file.path = line.path;
    parsed.files.push_back(file);
}

ParsedManifest parseManifestText(const std::string& text) {
    ParsedManifest parsed;
    PathLines pathLines;
    int number = 0;
    size_t at = 0;
    const char* line;
    size_t length;
    while (nextManifestLine(text.data(), text.size(), at, line, length)) {
        number++;
        ManifestLine read = parseManifestLine(line, length);
        if (read.kind != ManifestBlankLine) {
            judgeLine(read, number, parsed, pathLines);
        }
    }
    takeSha256Lines(pathLines.sha256, parsed);
    takeZstdLines(pathLines.zstd, parsed);
    return parsed;
}
