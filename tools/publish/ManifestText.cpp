/*
 * Writes and reads the manifest text: a version line, then one line per file with digest, size and
 * path separated by tabs. Reading splits the text into lines and hands each non-empty one to a
 * line parser, which either stores its content or adds a numbered problem to the result. A bad
 * line therefore does not stop the reading of the others.
 */
#include "ManifestText.h"

#include "PathRules.h"
#include "Utf8.h"

// Fields go in unchecked and unescaped, so a line break inside a path would split its entry.
std::string formatManifest(int32_t version, const std::vector<ManifestFile>& files) {
    std::string text = "version\t" + std::to_string(version) + "\n";
    for (const ManifestFile& file : files) {
        text += file.md5;
        text += '\t';
        text += std::to_string(file.size);
        text += '\t';
        text += file.path;
        text += '\n';
    }
    return text;
}

static bool isHexDigest(const std::string& text) {
    if (text.size() != 32) {
        return false;
    }
    for (char c : text) {
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) {
            return false;
        }
    }
    return true;
}

// Plain decimal digits that fit 64 bits; the launcher's looser reading
// takes the same value from them.
static bool readDecimal(const std::string& text, uint64_t limit, uint64_t& value) {
    // The largest 64-bit value has 20 digits, so longer texts are refused even if they only have
    // leading zeros.
    if (text.empty() || text.size() > 20) {
        return false;
    }
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        uint64_t digit = (uint64_t)(c - '0');
        // Tested before multiplying so that value cannot wrap. With limit 2147483647 and value
        // 214748364, a digit 7 passes, but 8 gives 214748363 on the right and is refused.
        if (value > (limit - digit) / 10) {
            return false;
        }
        value = value * 10 + digit;
    }
    return true;
}

// The first check that fails reports and returns, so a line adds at most one problem.
static void parseLine(const std::string& line, int number, ParsedManifest& parsed) {
    std::string at = "manifest line " + std::to_string(number) + ": ";
    if (line.compare(0, 8, "version\t") == 0) {
        uint64_t version;
        if (!readDecimal(line.substr(8), INT32_MAX, version)) {
            parsed.problems.push_back(at + "the version is not a number from 0 to 2147483647");
            return;
        }
        parsed.hasVersion = true;
        parsed.version = (int64_t)version;
        return;
    }
    size_t firstTab = line.find('\t');
    // Without a first tab, npos is passed on; searching from npos + 1 would wrap to the start of
    // the line.
    size_t secondTab = firstTab == std::string::npos ? firstTab : line.find('\t', firstTab + 1);
    if (secondTab == std::string::npos || firstTab != 32) {
        parsed.problems.push_back(at + "not a file line; the launcher skips it");
        return;
    }
    ManifestFile file;
    file.md5 = line.substr(0, 32);
    // The path is all that follows the second tab, further tabs included.
    file.path = line.substr(secondTab + 1);
    if (!isHexDigest(file.md5)) {
        parsed.problems.push_back(at + "the digest is not 32 hexadecimal digits");
        return;
    }
    if (!readDecimal(line.substr(firstTab + 1, secondTab - firstTab - 1), UINT64_MAX, file.size)) {
        parsed.problems.push_back(at + "the size is not a plain number");
        return;
    }
    std::string problem = pathProblem(file.path);
    if (!problem.empty()) {
        parsed.problems.push_back(at + "\"" + printable(file.path) + "\" " + problem);
        return;
    }
    parsed.files.push_back(file);
}

ParsedManifest parseManifestText(const std::string& text) {
    ParsedManifest parsed;
    int number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        // Empty lines are counted too, so the numbers in messages match the text.
        number++;
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // The launcher drops everything from the first CR on.
        size_t cr = line.find('\r');
        if (cr != std::string::npos) {
            line.erase(cr);
        }
        if (!line.empty()) {
            parseLine(line, number, parsed);
        }
    }
    return parsed;
}
