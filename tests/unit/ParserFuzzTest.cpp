// Seeded mutation of real-looking inputs through the three text parsers that
// take server or disk data. Each input sits right before an inaccessible
// page, so reading past its terminator faults. The seed is printed; set
// VELMORA_FUZZ_SEED to replay a run.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "app/LauncherState.h"
#include "update/Manifest.h"
#include "app/RemoteConfig.h"
#include "update/StateCache.h"
#include "TestSupport.h"

namespace {

// An unset or empty variable makes GetEnvironmentVariableA return 0, so the fixed number below
// keeps ordinary runs repeatable. The tests add 0, 1, 2 and 3 to the result, which gives each its
// own sequence from one variable.
uint64_t fuzzSeed() {
    char text[32];
    if (GetEnvironmentVariableA("VELMORA_FUZZ_SEED", text, sizeof(text))) {
        return strtoull(text, nullptr, 10);
    }
    return 20261215;
}

// A text whose terminator is the last byte before a no-access page.
struct GuardedText {
    // Rounds the text and its terminator up to whole pages, adds one more page as the barrier, and
    // pushes the text against the end of the rounded part. With 4096-byte pages, 10 characters
    // need 11 bytes, so span is 4096, data is base + 4085 and the terminator sits at base + 4095.
    // A text of 4096 characters needs 4097 bytes and gets a span of 8192.
    explicit GuardedText(const std::string& text) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        size_t page = info.dwPageSize;
        size_t needed = text.size() + 1;
        size_t span = (needed + page - 1) / page * page;
        base = (char*)VirtualAlloc(nullptr, span + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        // VirtualProtect fails when it gets no place to store the old protection, so this variable
        // is needed though nothing reads it.
        DWORD old;
        VirtualProtect(base + span, page, PAGE_NOACCESS, &old);
        data = base + span - needed;
        // The length comes from size(), not strlen, so zero bytes inside the text are copied too
        // and the real terminator still lands at the page's end.
        memcpy(data, text.c_str(), needed);
    }
    // MEM_RELEASE requires size 0 and the address VirtualAlloc returned, so base must be kept;
    // data points inside the block and cannot be used to free it.
    ~GuardedText() { VirtualFree(base, 0, MEM_RELEASE); }
    // A copy would hold the same base, and both destructors would release it.
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;
    char* base;
    char* data;
};

// Bytes that steer the parsers: separators, line ends, path characters,
// UTF-8 lead and continuation bytes, digits.
const char kInteresting[] = "\t\n\r=|/\\.:% 0123456789abcdef\x80\xBF\xC3\xA9\xE5\xF0\xFF";

// Applies one to six random edits to its own copy of the text. The edits follow from the
// generator's state alone, so adding, removing or reordering a draw changes the later inputs for a
// given seed.
std::string mutate(std::mt19937_64& rng, std::string text, const std::vector<std::string>& pool) {
    int steps = 1 + (int)(rng() % 6);
    for (int s = 0; s < steps; s++) {
        // The position may equal the size, which lets inserts append at the end. The cases that
        // need an existing byte take it modulo the size and skip an empty text.
        size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
        switch (rng() % 7) {
        case 0:  // flip a bit
            if (!text.empty()) {
                // A flip can produce a zero byte: a space (0x20) with bit 5 flipped becomes 0, and
                // a parser reading a C string then sees the text end there.
                text[at % text.size()] ^= (char)(1u << (rng() % 8));
            }
            break;
        case 1:  // insert an interesting byte
            // The minus 1 leaves out the terminator that the compiler adds to the literal.
            text.insert(at, 1, kInteresting[rng() % (sizeof(kInteresting) - 1)]);
            break;
        case 2:  // insert a random non-zero byte
            text.insert(at, 1, (char)(1 + rng() % 255));
            break;
        case 3:  // delete a run
            if (!text.empty()) {
                size_t from = at % text.size();
                // erase stops at the end of the text, so a run longer than what is left is
                // harmless.
                text.erase(from, 1 + rng() % 16);
            }
            break;
        case 4: {  // duplicate a run
            if (!text.empty()) {
                size_t from = at % text.size();
                std::string run = text.substr(from, 1 + rng() % 64);
                text.insert(rng() % (text.size() + 1), run);
            }
            break;
        }
        case 5:  // splice in a line from another seed
            text.insert(at, pool[rng() % pool.size()]);
            break;
        case 6:  // a long run, to reach the buffer limits
            // The first 20 bytes of the table run from the tab to the digit 8, so these runs of 0
            // to 2999 equal characters are separators, path characters or digits, not UTF-8 bytes.
            text.insert(at, std::string(rng() % 3000, kInteresting[rng() % 20]));
            break;
        }
    }
    return text;
}

// Taking the array by reference lets the compiler supply N, and the search stops there. In a field
// of 8, seven letters and a zero pass, while eight letters fail without a read beyond the field.
template <size_t N>
bool terminatedWithin(const wchar_t (&field)[N]) {
    return wmemchr(field, 0, N) != nullptr;
}

bool isWebUrl(const wchar_t* text) {
    return wcsncmp(text, L"https://", 8) == 0 || wcsncmp(text, L"http://", 7) == 0;
}

const int kIterations = 4000;

}  // namespace

TEST(ParserFuzz, ManifestAcceptsOnlySafeBoundedPaths) {
    resetForTest();
    wcscpy(launcher.baseUrl, L"http://127.0.0.1:8080/game/");
    const std::vector<std::string> seeds = {
        "version\t42\n",
        "0123456789abcdef0123456789abcdef\t1024\tdata/pak/a.pak\n",
        "0123456789ABCDEF0123456789ABCDEF\t0\tempty.dat\r\n",
        "00000000000000000000000000000000\t18446744073709551615\tsub/./x y.dat\n",
        "d41d8cd98f00b204e9800998ecf8427e\t5\tVal d\xC3\xA9sert/w\xE5\xA4\x9C.map\n",
        "d41d8cd98f00b204e9800998ecf8427e\t7\ta\tb\tc.txt\n",
    };
    uint64_t seed = fuzzSeed();
    printf("seed %llu\n", (unsigned long long)seed);
    std::mt19937_64 rng(seed);
    int accepted = 0;
    for (int i = 0; i < kIterations; i++) {
        std::string input;
        int lines = 1 + (int)(rng() % 5);
        for (int l = 0; l < lines; l++) {
            input += seeds[rng() % seeds.size()];
        }
        // The joined block is mutated as a whole, so an edit can merge two lines or split one.
        input = mutate(rng, input, seeds);
        GuardedText text(input);
        std::vector<ManifestEntry> entries = parseManifest(
            text.data, {launcher.gameDir, launcher.baseUrl, launcher.selfName});
        for (const ManifestEntry& entry : entries) {
            accepted++;
            ASSERT_EQ(32u, strlen(entry.md5)) << "iteration " << i;
            const std::wstring& path = entry.path;
            ASSERT_EQ(std::wstring::npos, path.find(L"..")) << "iteration " << i;
            ASSERT_EQ(std::wstring::npos, path.find(L':')) << "iteration " << i;
            ASSERT_EQ(std::wstring::npos, path.find(L'/')) << "iteration " << i;
            ASSERT_TRUE(path.empty() || path[0] != L'\\') << "iteration " << i;
            // The lengths differ if a zero character is stored inside the path, which would make
            // Windows calls see a shorter name than the checks above did.
            ASSERT_EQ(path.size(), wcslen(path.c_str())) << "iteration " << i;
            // With length -1 the count includes the terminator, so the limit of 2000 allows 1999
            // bytes of UTF-8 path.
            int utf8 = WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, nullptr, 0, nullptr,
                                           nullptr);
            ASSERT_LE(utf8, 2000) << "iteration " << i;
        }
    }
    // The mutations must leave enough lines intact to exercise acceptance.
    EXPECT_GT(accepted, kIterations / 4);
}

// The launcher state is reset once, not per round, so settings carry over from one input to the
// next. A failure may therefore depend on earlier rounds, and a replay has to start from the
// first.
TEST(ParserFuzz, ConfigKeepsEveryFieldBoundedAndValid) {
    resetForTest();
    const std::vector<std::string> seeds = {
        "title=Dusk of Orlen\n",
        "exe=duskgame.exe\r\n",
        "args=-windowed -lang en\n",
        "versionname=1.0.9 Ember\r",
        "link1=facebook|https://www.facebook.com/\n",
        "link02=|http://example.com/x\n",
        "link6x=support|https://example.com/s\n",
        "bannerlink3=https://example.com/b\n",
        "bannerlink 2=http://example.com/c\n",
        "\xEF\xBB\xBFtitle=BOM\n",
    };
    uint64_t seed = fuzzSeed() + 1;
    printf("seed %llu\n", (unsigned long long)seed);
    std::mt19937_64 rng(seed);
    for (int i = 0; i < kIterations; i++) {
        std::string input;
        int lines = 1 + (int)(rng() % 6);
        for (int l = 0; l < lines; l++) {
            input += seeds[rng() % seeds.size()];
        }
        input = mutate(rng, input, seeds);
        GuardedText text(input);
        applyConfigText(text.data);

        ASSERT_TRUE(terminatedWithin(launcher.gameTitle)) << "iteration " << i;
        ASSERT_TRUE(terminatedWithin(launcher.gameExe)) << "iteration " << i;
        ASSERT_TRUE(terminatedWithin(launcher.gameArgs)) << "iteration " << i;
        ASSERT_TRUE(terminatedWithin(launcher.versionName)) << "iteration " << i;
        // A round may contain no title or exe line, so this also needs non-empty values to be in
        // place before the loop.
        ASSERT_NE(0, launcher.gameTitle[0]) << "iteration " << i;
        ASSERT_NE(0, launcher.gameExe[0]) << "iteration " << i;
        ASSERT_EQ(nullptr, wcschr(launcher.gameExe, L'\\')) << "iteration " << i;
        ASSERT_EQ(nullptr, wcschr(launcher.gameExe, L'/')) << "iteration " << i;
        for (int k = 0; k < LinkCount; k++) {
            ASSERT_TRUE(terminatedWithin(launcher.linkLabels[k])) << "iteration " << i;
            ASSERT_TRUE(terminatedWithin(launcher.linkUrls[k])) << "iteration " << i;
            // An empty address is allowed and means only that no link is set; anything else must
            // start with one of the two web schemes.
            ASSERT_TRUE(!launcher.linkUrls[k][0] || isWebUrl(launcher.linkUrls[k]))
                << "iteration " << i;
        }
        for (int k = 0; k < BannerSlots; k++) {
            ASSERT_TRUE(terminatedWithin(launcher.bannerLinks[k])) << "iteration " << i;
            ASSERT_TRUE(!launcher.bannerLinks[k][0] || isWebUrl(launcher.bannerLinks[k]))
                << "iteration " << i;
        }
    }
}

TEST(ParserFuzz, CacheLinesGiveWholeDigestsAndSingleLinePaths) {
    const std::vector<std::string> seeds = {
        "0123456789abcdef0123456789abcdef 1024 133000000000000000 data\\pak\\a.pak\n",
        "d41d8cd98f00b204e9800998ecf8427e 0 1 empty.dat\n",
        "d41d8cd98f00b204e9800998ecf8427e 18446744073709551615 2 sub dir\\x y.dat\n",
        "d41d8cd98f00b204e9800998ecf8427e 5 3 Val d\xC3\xA9sert\\w.map\r\n",
    };
    uint64_t seed = fuzzSeed() + 2;
    printf("seed %llu\n", (unsigned long long)seed);
    std::mt19937_64 rng(seed);
    int accepted = 0;
    for (int i = 0; i < kIterations; i++) {
        std::string input = mutate(rng, seeds[rng() % seeds.size()], seeds);
        // One line as the reader hands it over: up to and including an LF.
        size_t lf = input.find('\n');
        // A mutation may have removed the LF, and the line then goes to the parser without one.
        // Extra LFs from splices or inserts cut the input at the first.
        if (lf != std::string::npos) {
            input.resize(lf + 1);
        }
        GuardedText text(input);
        CacheEntry entry;
        // Refusing a damaged line is a valid outcome; the checks below apply to what the parser
        // accepts.
        if (!parseCacheLine(text.data, &entry)) {
            continue;
        }
        accepted++;
        ASSERT_EQ(32u, strlen(entry.md5)) << "iteration " << i;
        ASSERT_EQ(std::wstring::npos, entry.path.find_first_of(L"\r\n")) << "iteration " << i;
        ASSERT_EQ(entry.path.size(), wcslen(entry.path.c_str())) << "iteration " << i;
    }
    EXPECT_GT(accepted, kIterations / 10);
}

TEST(ParserFuzz, CacheFilesOfMutatedLinesLoadAndAnswerLookups) {
    resetForTest();
    TempFolder appData;
    // Set before stateCachePath is called, so that a path built from this variable lies in the
    // temporary folder.
    SetEnvironmentVariableW(L"LOCALAPPDATA", appData.path.c_str());
    wchar_t cachePath[260];
    stateCachePath(launcher.gameDir, cachePath);
    const std::string line =
        "0123456789abcdef0123456789abcdef 1024 133000000000000000 data\\pak\\a.pak\n";
    std::mt19937_64 rng(fuzzSeed() + 3);
    for (int i = 0; i < 200; i++) {
        std::string file;
        for (int l = 0; l < 50; l++) {
            // About half of the 50 lines stay intact. A mutated line can lose its LF and run into
            // the next one, so even an intact copy may be spoiled by its neighbour.
            file += (rng() % 2) ? line : mutate(rng, line, {line});
        }
        ASSERT_TRUE(writeFileBytes(cachePath, file));
        loadStateCache(launcher.gameDir);
        // At least the intact copies are found, whatever surrounds them.
        ASSERT_FALSE(stateCacheIsEmpty()) << "iteration " << i;
        // Size and time must equal those in the line above, while the upper-case path checks that
        // lookups ignore letter case.
        const char* digest = lookupStateCache(1024, 133000000000000000ull, L"DATA\\PAK\\A.PAK");
        ASSERT_NE(nullptr, digest) << "iteration " << i;
        // Only the length is checked, because a mutation may change the digest and leave size,
        // time and path as they were, so the answer need not be the original digest.
        ASSERT_EQ(32u, strlen(digest));
    }
}
