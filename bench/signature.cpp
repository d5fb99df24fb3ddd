// What signed updates cost a run: the three texts it fetches anyway
// (manifest, configuration, news), their three .sig files, and the
// verification of the three (SHA-256 and ECDSA P-256 through BCrypt).
// With a root key, also what a launcher built with root keys adds before
// the manifest: the chain check of launcher/keys.txt (its root signatures
// through BCrypt), then the manifest's signature by a release key it lists
// and the manifest's expiry line found and read.
//   bench_signature BASE_URL PUBLIC_KEY ROUNDS [ROOT_KEY]
// Prints key=value lines in milliseconds: the medians over the rounds, and
// the first verification of the process (providers opened) apart.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/LauncherState.h"
#include "net/Http.h"
#include "net/Signature.h"
#include "net/TextHelpers.h"
#include "app/WindowRun.h"
#include "protocol/ManifestLine.h"
#include "protocol/UtcTime.h"
#include "update/ReleaseCheck.h"
#include "update/RunKeys.h"
#include "update/RunText.h"
#include "update/UpdateWorker.h"

namespace {

const wchar_t* const names[3] = {L"manifest.txt", L"launcher/config.txt", L"launcher/news.txt"};

double nowMs() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return 1000.0 * (double)counter.QuadPart / (double)frequency.QuadPart;
}

// The names and the key are ASCII.
std::string ascii(const wchar_t* text) {
    std::string out;
    for (; *text; text++) {
        out += (char)*text;
    }
    return out;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Fetched {
    std::string bytes[3];
    std::string signatures[3];
};

bool fetchAll(const wchar_t* suffix, std::string* into) {
    for (int i = 0; i < 3; i++) {
        wchar_t path[64];
        formatWide(path, 64, L"%ls%ls", names[i], suffix);
        uint64_t size = 0;
        char* text = fetchText(launcherRun(nullptr, nullptr), path, &size);
        if (!text) {
            fwprintf(stderr, L"cannot fetch %ls\n", path);
            return false;
        }
        into[i].assign(text, (size_t)size);
        free(text);
    }
    return true;
}

bool verifyAll(const std::vector<PublicKey>& keys, const Fetched& fetched) {
    for (int i = 0; i < 3; i++) {
        unsigned char signature[signatureBytes];
        std::string name = ascii(names[i]);
        if (!parseSignatureFile(fetched.signatures[i].data(), fetched.signatures[i].size(),
                                signature) ||
            !signatureVerifies(keys, name.c_str(), fetched.bytes[i].data(),
                               fetched.bytes[i].size(), signature)) {
            return false;
        }
    }
    return true;
}

std::string fetchWhole(const wchar_t* path) {
    uint64_t size = 0;
    char* text = fetchText(launcherRun(nullptr, nullptr), path, &size);
    std::string bytes = text ? std::string(text, (size_t)size) : std::string();
    free(text);
    return bytes;
}

// keys.txt taken from the root, then the manifest signed by one of its
// release keys, binding every file by its SHA-256, for no particular product
// and not expired: what a launcher with root keys checks before the floor.
bool keysAndManifestPass(const std::string& rootKey, const std::string& keysText,
                         const std::string& keysSignature, const std::string& manifest,
                         const std::string& manifestSignature) {
    KeysJudgement judgement;
    judgement.trusted.keys = {rootKey};
    int64_t now = utcSecondsNow();
    if (!keysTextTaken(keysText.data(), keysText.size(),
                       (const unsigned char*)keysSignature.data(), keysSignature.size(), now,
                       &judgement)) {
        return false;
    }
    std::vector<PublicKey> keys;
    for (const std::string& text : judgement.keys.releaseKeys) {
        PublicKey key;
        if (parsePublicKeyText(text.data(), text.size(), key.point)) {
            keys.push_back(key);
        }
    }
    unsigned char signature[signatureBytes];
    return parseSignatureFile(manifestSignature.data(), manifestSignature.size(), signature) &&
           signatureVerifies(keys, "manifest.txt", manifest.data(), manifest.size(),
                             signature) &&
           everyFileLineHasSha256(manifest.data(), manifest.size()) &&
           judgeRelease(readManifestRelease(manifest.data(), manifest.size()), "", now) == ReleaseTaken;
}

// The median of ROUNDS checks of the fetched texts; -1 when they fail.
double keysChainMs(const std::string& rootKey, int rounds) {
    std::string keysText = fetchWhole(L"launcher/keys.txt");
    std::string keysSignature = fetchWhole(L"launcher/keys.txt.sig");
    std::string manifest = fetchWhole(L"manifest.txt");
    std::string manifestSignature = fetchWhole(L"manifest.txt.sig");
    std::vector<double> times;
    for (int round = 0; round < rounds; round++) {
        double start = nowMs();
        if (!keysAndManifestPass(rootKey, keysText, keysSignature, manifest, manifestSignature)) {
            return -1;
        }
        times.push_back(nowMs() - start);
    }
    return median(times);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4 && argc != 5) {
        fwprintf(stderr, L"usage: bench_signature BASE_URL PUBLIC_KEY ROUNDS [ROOT_KEY]\n");
        return 2;
    }
    initStateLock();
    resetLauncherState();
    copyWide(launcher.baseUrl, 1024, argv[1]);
    std::string keyText = ascii(argv[2]);
    std::vector<PublicKey> keys(1);
    if (!parsePublicKeyText(keyText.c_str(), keyText.size(), keys[0].point)) {
        fwprintf(stderr, L"not a public key\n");
        return 2;
    }
    int rounds = _wtoi(argv[3]);
    std::vector<double> textMs, signatureMs, verifyMs;
    double firstVerifyMs = 0;
    Fetched fetched;
    for (int round = 0; round < rounds; round++) {
        double start = nowMs();
        if (!fetchAll(L"", fetched.bytes)) {
            return 1;
        }
        double texts = nowMs();
        if (!fetchAll(L".sig", fetched.signatures)) {
            return 1;
        }
        double signatures = nowMs();
        if (!verifyAll(keys, fetched)) {
            fwprintf(stderr, L"a signature does not verify\n");
            return 1;
        }
        double verified = nowMs();
        textMs.push_back(texts - start);
        signatureMs.push_back(signatures - texts);
        if (round == 0) {
            firstVerifyMs = verified - signatures;
        } else {
            verifyMs.push_back(verified - signatures);
        }
    }
    printf("text_bytes=%llu\n", (unsigned long long)(fetched.bytes[0].size() +
                                                      fetched.bytes[1].size() +
                                                      fetched.bytes[2].size()));
    printf("manifest_bytes=%llu\n", (unsigned long long)fetched.bytes[0].size());
    printf("texts_ms=%.2f\nsignatures_ms=%.2f\n", median(textMs), median(signatureMs));
    printf("first_verify_ms=%.2f\nverify_ms=%.2f\n", firstVerifyMs,
           verifyMs.empty() ? firstVerifyMs : median(verifyMs));
    if (argc == 5) {
        double chainMs = keysChainMs(ascii(argv[4]), rounds);
        if (chainMs < 0) {
            fwprintf(stderr, L"keys.txt or the manifest does not pass\n");
            return 1;
        }
        printf("keys_and_manifest_ms=%.2f\n", chainMs);
    }
    return 0;
}
