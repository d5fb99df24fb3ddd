// Keys and signatures of the publisher: keygen, the key forms it reads, a
// signed publish and --verify with public keys. The same cases run with
// OpenSSL (Linux) and with BCrypt (Windows, under Wine).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "EcKeyPem.h"
#include "Keygen.h"
#include "Options.h"
#include "Publish.h"
#include "PublishTestSupport.h"
#include "Signing.h"
#include "Verify.h"

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#else
#include <sys/stat.h>
#endif

namespace {

// One throwaway P-256 key, as `openssl genpkey` writes it, as `openssl ec`
// writes it (with an EC PARAMETERS block before it), and its public text.
const char* const fixedPkcs8 =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgUfxMNFCSirk3ezBN\n"
    "q33JaCYVFiIuYBqGzSFx4rl1zHOhRANCAASfpZ8XfR6EuRybGu1TKqzoj9W9j9wq\n"
    "sXqIRC5fkRWUlVJka/JS1ucLLx0TCxNelaH1EHrImCS7bWNQDz5x1PvT\n"
    "-----END PRIVATE KEY-----\n";
const char* const fixedSec1 =
    "-----BEGIN EC PARAMETERS-----\r\n"
    "BggqhkjOPQMBBw==\r\n"
    "-----END EC PARAMETERS-----\r\n"
    "-----BEGIN EC PRIVATE KEY-----\r\n"
    "MHcCAQEEIFH8TDRQkoq5N3swTat9yWgmFRYiLmAahs0hceK5dcxzoAoGCCqGSM49\r\n"
    "AwEHoUQDQgAEn6WfF30ehLkcmxrtUyqs6I/VvY/cKrF6iEQuX5EVlJVSZGvyUtbn\r\n"
    "Cy8dEwsTXpWh9RB6yJgku21jUA8+cdT70w==\r\n"
    "-----END EC PRIVATE KEY-----\r\n";
const char* const fixedPublic =
    "BJ+lnxd9HoS5HJsa7VMqrOiP1b2P3CqxeohELl+RFZSVUmRr8lLW5wsvHRMLE16VofUQesiYJLttY1APPnHU+9M=";

const char* const p384Key =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIG2AgEAMBAGByqGSM49AgEGBSuBBAAiBIGeMIGbAgEBBDATwdW6qSZcU94Pq8T+\n"
    "EqS0mP+ZY8W70+SjnBiEbERxZOHroEpwVbzAP+N9TtoUyDihZANiAAQ5HyRgf3a4\n"
    "8UI9p1zVEUSLC7Vq62BcLcXrH0kmWZjBE0lYOaCHPUyxaV7WEnV5NMPBq3XE+FvI\n"
    "Kt75urAq4klgJcCZedeOqhM3kZUh5GTBBZQNRdtILqfBi/MgRnkkF+Q=\n"
    "-----END PRIVATE KEY-----\n";
const char* const encryptedKey =
    "-----BEGIN ENCRYPTED PRIVATE KEY-----\n"
    "MIHsMFcGCSqGSIb3DQEFDTBKMCkGCSqGSIb3DQEFDDAcBAigQXBCSdkBQQICCAAw\n"
    "DAYIKoZIhvcNAgkFADAdBglghkgBZQMEASoEEPaOLo8M5YPzcseeENCqJBUEgZB0\n"
    "25JK4KSRUgcj+N1lbF0MZTVPHhexjsPMOLQd5OaE6pdquty73WO9S1on3ISoYUVy\n"
    "6Y1RVQchE5sYGgyF98YdPMnQid3Sw3J/wOFQnSFeWM6zPvA4RnGnEea3LugOz/fT\n"
    "QFND79QHy/mYCin5R7kASJ5Xe9v7GLtqMo7cZiqmukqVzh4KZkulsj36lC4IgM8=\n"
    "-----END ENCRYPTED PRIVATE KEY-----\n";

std::string pointOf(const std::string& publicText) {
    unsigned char point[publicKeyBytes];
    EXPECT_TRUE(parsePublicKeyText(publicText.data(), publicText.size(), point));
    return std::string((const char*)point, publicKeyBytes);
}

// Signs, checks with `publicText`, and checks that one changed byte of the
// text, of the signature or of the name fails.
void expectSignsFor(const SigningKey& key, const std::string& publicText) {
    std::string bytes = "version\t3\nabc";
    unsigned char signature[signatureBytes];
    std::string error;
    ASSERT_TRUE(signResource(key, "manifest.txt", bytes, signature, error)) << error;
    std::vector<std::string> points = {pointOf(publicText)};
    EXPECT_TRUE(resourceSignatureVerifies(points, "manifest.txt", bytes, signature));
    EXPECT_FALSE(resourceSignatureVerifies(points, "manifest.txt", bytes + " ", signature));
    EXPECT_FALSE(resourceSignatureVerifies(points, "launcher/news.txt", bytes, signature));
    signature[40] ^= 0x04;
    EXPECT_FALSE(resourceSignatureVerifies(points, "manifest.txt", bytes, signature));
}

int runKeygen(const std::string& path, std::string& out, std::string& err) {
    std::ostringstream outStream;
    std::ostringstream errStream;
    int status = keygen(path, outStream, errStream);
    out = outStream.str();
    err = errStream.str();
    return status;
}

// Nobody but the owner may do anything with the file. Windows: the only
// ACEs allow the current user (and, as Wine adds to every file it
// describes, the system itself); Linux: mode 0600.
void expectOwnerOnly(const fs::path& path) {
#ifdef _WIN32
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ((DWORD)ERROR_SUCCESS,
              GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, &dacl, nullptr, &descriptor));
    ASSERT_NE(nullptr, dacl);
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    unsigned char user[256];
    DWORD size = 0;
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, user, sizeof(user), &size));
    CloseHandle(token);
    unsigned char system[SECURITY_MAX_SID_SIZE];
    size = sizeof(system);
    ASSERT_TRUE(CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &size));
    bool userAllowed = false;
    for (DWORD i = 0; i < dacl->AceCount; i++) {
        void* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, &ace));
        ACCESS_ALLOWED_ACE* allowed = (ACCESS_ALLOWED_ACE*)ace;
        ASSERT_EQ(ACCESS_ALLOWED_ACE_TYPE, allowed->Header.AceType);
        PSID sid = (PSID)&allowed->SidStart;
        bool isUser = EqualSid(((TOKEN_USER*)user)->User.Sid, sid);
        EXPECT_TRUE(isUser || EqualSid(system, sid)) << "ACE " << i << " lets someone else in";
        userAllowed = userAllowed || isUser;
    }
    EXPECT_TRUE(userAllowed);
    LocalFree(descriptor);
#else
    struct stat info;
    ASSERT_EQ(0, stat(path.c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 07777);
#endif
}

int verifyWith(const TempTree& tree, const std::vector<std::string>& keys, std::string& report) {
    std::ostringstream out;
    int status = verifyPublished(tree.arg("out"), out, keys);
    report = out.str();
    return status;
}

}  // namespace

TEST(Signing, KeygenWritesAnOwnerOnlyKeyAndNeverReplacesAFile) {
    TempTree tree;
    std::string out;
    std::string err;
    ASSERT_EQ(0, runKeygen(tree.arg("release.pem"), out, err)) << err;
    ASSERT_EQ(89u, out.size()) << out;
    EXPECT_EQ('\n', out.back());
    std::string publicText = out.substr(0, 88);
    EXPECT_NE(std::string::npos, err.find("keep it off the update server")) << err;
    expectOwnerOnly(tree.at("release.pem"));

    std::string pem = tree.read("release.pem");
    EXPECT_EQ(0u, pem.find("-----BEGIN PRIVATE KEY-----\n")) << pem;
    SigningKey key;
    std::string error;
    ASSERT_TRUE(loadSigningKey(pem, key, error)) << error;
    EXPECT_EQ(publicText, formatPublicKeyText(key.point));
    expectSignsFor(key, publicText);

    // A second keygen to the same name changes nothing.
    ASSERT_EQ(1, runKeygen(tree.arg("release.pem"), out, err));
    EXPECT_NE(std::string::npos, err.find("exists already")) << err;
    EXPECT_EQ("", out);
    EXPECT_EQ(pem, tree.read("release.pem"));
    tree.write("other.txt", "not a key");
    ASSERT_EQ(1, runKeygen(tree.arg("other.txt"), out, err));
    EXPECT_EQ("not a key", tree.read("other.txt"));
    EXPECT_EQ(1, runKeygen(tree.arg("missing/k.pem"), out, err));
}

TEST(Signing, ReadsTheKeyFormsOpenSslWrites) {
    for (const char* pem : {fixedPkcs8, fixedSec1}) {
        SCOPED_TRACE(pem);
        SigningKey key;
        std::string error;
        ASSERT_TRUE(loadSigningKey(pem, key, error)) << error;
        EXPECT_EQ(fixedPublic, formatPublicKeyText(key.point));
        expectSignsFor(key, fixedPublic);
        // The Windows build's own reader sees the same key in both forms.
        EcPrivateKey numbers;
        ASSERT_TRUE(readEcPrivateKeyPem(pem, numbers, error)) << error;
        EXPECT_EQ(fixedPublic, formatPublicKeyText(numbers.point));
    }

    // What the Windows build writes, the platform's library reads.
    EcPrivateKey numbers;
    std::string error;
    ASSERT_TRUE(readEcPrivateKeyPem(fixedSec1, numbers, error)) << error;
    EXPECT_EQ(fixedPkcs8, writeEcPrivateKeyPem(numbers));

    const struct {
        const char* what;
        std::string pem;
    } refused[] = {
        {"P-384", p384Key},
        {"passphrase", encryptedKey},
        {"empty", ""},
        {"public key only", "-----BEGIN PUBLIC KEY-----\nMFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE\n"
                            "-----END PUBLIC KEY-----\n"},
        {"cut short", std::string(fixedPkcs8).substr(0, 120) + "\n-----END PRIVATE KEY-----\n"},
        {"not base64", "-----BEGIN PRIVATE KEY-----\n*not base64*\n-----END PRIVATE KEY-----\n"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        SigningKey key;
        EXPECT_FALSE(loadSigningKey(r.pem, key, error));
        EXPECT_FALSE(error.empty());
        EcPrivateKey ignored;
        EXPECT_FALSE(readEcPrivateKeyPem(r.pem, ignored, error));
    }
}

// Every text the launcher acts on is signed, also one published before and
// not replaced; --verify with the public key passes, and fails for a changed
// text or signature; a publish without a key takes away the signatures of the
// texts it replaces and keeps the others.
TEST(Signing, SignedPublishPassesVerifyAndAChangeFailsIt) {
    TempTree tree;
    tree.write("build/game.dat", "game");
    tree.write("config.txt", "title=Dusk\n");
    tree.write("news.txt", "News\n");
    tree.write("strings.txt", "button.retry=Again\n");
    tree.write("release.pem", fixedPkcs8);
    PublishRun run = runPublish({tree.arg("build"), tree.arg("out"), "--config",
                                     tree.arg("config.txt"), "--news", tree.arg("news.txt"),
                                     "--strings", tree.arg("strings.txt"), "--key",
                                     tree.arg("release.pem")});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("signed manifest.txt, launcher/config.txt, "
                                              "launcher/news.txt, launcher/strings.txt"))
        << run.out;
    std::string report;
    EXPECT_EQ(0, verifyWith(tree, {fixedPublic}, report)) << report;
    EXPECT_EQ(0, verifyWith(tree, {}, report)) << report;

    // A new key: the texts of the earlier publish are signed again.
    std::string out;
    std::string err;
    ASSERT_EQ(0, runKeygen(tree.arg("next.pem"), out, err));
    std::string nextPublic = out.substr(0, 88);
    run = runPublish({tree.arg("build"), tree.arg("out"), "--key", tree.arg("next.pem")});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_EQ(0, verifyWith(tree, {nextPublic}, report)) << report;
    EXPECT_EQ(1, verifyWith(tree, {fixedPublic}, report));
    EXPECT_NE(std::string::npos, report.find("4 problems")) << report;
    EXPECT_EQ(0, verifyWith(tree, {fixedPublic, nextPublic}, report)) << report;

    const struct {
        const char* file;
        std::string changed;
        const char* problem;
    } changes[] = {
        {"out/launcher/config.txt", "title=Dusk!\n",
         "launcher/config.txt: the signature does not verify"},
        {"out/manifest.txt.sig", "", "manifest.txt.sig: not a signature file"},
        {"out/launcher/news.txt.sig", tree.read("out/launcher/config.txt.sig"),
         "launcher/news.txt: the signature does not verify"},
        {"out/launcher/strings.txt", "button.retry=%n\n",
         "launcher/strings.txt: the signature does not verify"},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.file);
        std::string before = tree.read(c.file);
        tree.write(c.file, c.changed);
        EXPECT_EQ(1, verifyWith(tree, {nextPublic}, report));
        EXPECT_NE(std::string::npos, report.find(c.problem)) << report;
        tree.write(c.file, before);
        EXPECT_EQ(0, verifyWith(tree, {nextPublic}, report)) << report;
    }
    std::string sig = tree.read("out/manifest.txt.sig");
    sig[30] = sig[30] == 'A' ? 'B' : 'A';
    tree.write("out/manifest.txt.sig", sig);
    EXPECT_EQ(1, verifyWith(tree, {nextPublic}, report));
    EXPECT_NE(std::string::npos, report.find("manifest.txt: the signature does not verify"))
        << report;

    tree.write("config.txt", "title=Unsigned\n");
    run = runPublish({tree.arg("build"), tree.arg("out"), "--config", tree.arg("config.txt")});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_FALSE(tree.exists("out/manifest.txt.sig"));
    EXPECT_FALSE(tree.exists("out/launcher/config.txt.sig"));
    EXPECT_TRUE(tree.exists("out/launcher/news.txt.sig"));
    EXPECT_EQ(1, verifyWith(tree, {nextPublic}, report));
    EXPECT_NE(std::string::npos, report.find("manifest.txt.sig: missing")) << report;
    EXPECT_NE(std::string::npos, report.find("launcher/config.txt.sig: missing")) << report;
    EXPECT_EQ(std::string::npos, report.find("news.txt")) << report;
}

TEST(Signing, KeyThatCannotSignStopsThePublishBeforeAnyWrite) {
    TempTree tree;
    tree.write("build/game.dat", "game");
    tree.write("p384.pem", p384Key);
    for (const std::string& key : {tree.arg("p384.pem"), tree.arg("missing.pem")}) {
        SCOPED_TRACE(key);
        PublishRun run = runPublish({tree.arg("build"), tree.arg("out"), "--key", key});
        EXPECT_EQ(1, run.status);
        EXPECT_NE(std::string::npos, run.err.find("nothing was written")) << run.err;
        EXPECT_FALSE(tree.exists("out"));
    }
}
