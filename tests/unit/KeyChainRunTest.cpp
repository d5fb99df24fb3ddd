// Whole runs of a launcher built with a root key only: the manifest counts
// when signed by a release key that the server's launcher/keys.txt lists
// and the roots vouch for; versions and rotated roots are kept between runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameServer.h"
#include "TestSigning.h"
#include "app/LauncherState.h"
#include "protocol/KeysSignatures.h"
#include "protocol/KeysText.h"
#include "protocol/SignatureText.h"
#include "update/KeysState.h"
#include "update/RunKeys.h"

namespace {

// runTakes compares the status text of each refused run with this, so a run that stops with
// another message fails the test instead of passing as a refusal.
const wchar_t* const unverifiedText =
    L"The update could not be verified. You can still start the game, or press Retry.";

// The .sig line of `key` for this keys.txt.
std::string signatureLine(const TestKeyPair& key, const std::string& text) {
    // The key signs a whole signature file here, and the bare signature is parsed back out of it,
    // because a keys.txt.sig line also names the public key that signed. EXPECT is used since an
    // ASSERT cannot return from a function that has a result.
    std::string one = key.signatureFile("launcher/keys.txt", text);
    KeySignature line;
    line.key = key.publicText;
    EXPECT_TRUE(parseSignatureFile(one.data(), one.size(), line.signature));
    return formatKeysSignatureLine(line);
}

// The key pairs get their roles only from how a test uses them. SetUp makes `root` the one
// built-in root; the others count only through a served keys.txt or the kept state.
struct KeyChainRun : ::testing::Test {
    void SetUp() override {
        // With no release key trusted directly, a manifest can pass only by way of keys.txt.
        setTrustedKeysForTest({});
        setRootKeysForTest({root.publicText}, 1);
    }

    // keys.txt listing `releases`, signed by `signers`.
    void serveKeys(GameServer& g, int version, const std::vector<const TestKeyPair*>& releases,
                   const std::vector<const TestKeyPair*>& signers, int64_t expires = 0,
                   const std::vector<const TestKeyPair*>& nextRoots = {}) {
        KeysText keys;
        keys.version = version;
        // 0 stands for 30 days from now, so a test passes a time only when the expiry itself
        // matters.
        keys.expires = expires ? expires : utcSecondsNow() + 86400 * 30;
        for (const TestKeyPair* release : releases) {
            keys.releaseKeys.push_back(release->publicText);
        }
        for (const TestKeyPair* next : nextRoots) {
            keys.nextRoots.push_back(next->publicText);
        }
        keys.nextThreshold = nextRoots.empty() ? 0 : 1;
        // The text is formatted once, and the same bytes are signed by each signer and served.
        // Formatting it again could change the expiry's second or the layout under a signature.
        std::string text = formatKeysText(keys);
        std::string sig;
        for (const TestKeyPair* signer : signers) {
            sig += signatureLine(*signer, text);
        }
        g.server.setResource("/launcher/keys.txt", text);
        g.server.setResource("/launcher/keys.txt.sig", sig);
    }
    void serveManifestSignedBy(GameServer& g, int version, const TestKeyPair& key) {
        // publish and manifestFor must get the same arguments: the signature covers the text built
        // here, and it has to match the manifest being served. It is set after publish so that it
        // is the one in place.
        g.publish(files, version, false, true);
        g.server.setResource("/manifest.txt.sig",
                             key.signatureFile("manifest.txt", GameServer::manifestFor(files, version, false, true)));
    }
    // Runs once; whether the manifest was taken.
    bool runTakes(GameServer& g) {
        g.run();
        if (loadPhase() == Ready) {
            return true;
        }
        // statusText is a shared buffer, so it is read under the state lock.
        StateLockHold hold;
        EXPECT_EQ(unverifiedText, std::wstring(launcher.statusText));
        return false;
    }

    // The files stay the same for all versions, so runs differ only in version, keys and
    // signatures.
    std::vector<GameFile> files = {{"duskgame.exe", patternBytes(5000, 3)}};
    TestKeyPair root;
    TestKeyPair otherRoot;
    TestKeyPair release;
    TestKeyPair nextRelease;
};

}  // namespace

TEST_F(KeyChainRun, TakesReleaseKeysOnlyWhenTheRootsVouchForThem) {
    // Any time in the past would do, but it must not be 0, which serveKeys turns into a valid
    // expiry.
    const int64_t longAgo = 1000000000;
    // keysTaken and manifestTaken are separate because a good keys.txt is kept even when the
    // manifest fails: in "not listed" the list is stored, yet the manifest's signer is not on it.
    const struct {
        const char* what;
        std::vector<const TestKeyPair*> listed;
        std::vector<const TestKeyPair*> signers;
        int64_t expires;
        bool served;
        bool keysTaken;
        bool manifestTaken;
    } cases[] = {
        {"listed, signed by the root", {&release}, {&root}, 0, true, true, true},
        {"listed with another key", {&nextRelease, &release}, {&root}, 0, true, true, true},
        {"not listed", {&nextRelease}, {&root}, 0, true, true, false},
        {"signed by another key", {&release}, {&otherRoot}, 0, true, false, false},
        {"signed by a release key", {&release}, {&release}, 0, true, false, false},
        {"expired", {&release}, {&root}, longAgo, true, false, false},
        {"no keys.txt", {&release}, {&root}, 0, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A server and game folder of its own for each case; a kept state left by an earlier case
        // would spoil the check on loadKeysState below.
        GameServer g;
        serveManifestSignedBy(g, 4, release);
        if (c.served) {
            serveKeys(g, 1, c.listed, c.signers, c.expires);
        }
        EXPECT_EQ(c.manifestTaken, runTakes(g));
        std::vector<std::string> requests = g.runRequests();
        // Guards the index below. keys.txt is asked for first in each case, also when the server
        // has none.
        ASSERT_LE(2u, requests.size());
        EXPECT_EQ("/launcher/keys.txt", requests[0]);
        KeysState kept;
        EXPECT_EQ(c.keysTaken, loadKeysState(g.gameDir.c_str(), &kept));
        EXPECT_EQ(c.keysTaken ? 1 : 0, kept.version);
    }
}

// Rotation and revocation without a new launcher, and no way back to an
// older keys.txt that still lists a revoked key.
TEST_F(KeyChainRun, RotatesAndRevokesAndRefusesAnOlderList) {
    GameServer g;
    serveKeys(g, 3, {&release}, {&root});
    serveManifestSignedBy(g, 1, release);
    ASSERT_TRUE(runTakes(g));

    serveKeys(g, 4, {&nextRelease}, {&root});
    serveManifestSignedBy(g, 2, nextRelease);
    EXPECT_TRUE(runTakes(g));
    // Version 3 is newer than the manifest taken before, so the refusal comes from the revoked key
    // and not from the version.
    serveManifestSignedBy(g, 3, release);
    EXPECT_FALSE(runTakes(g));

    // The root's signature on this list is good and it names the manifest's signer; it fails only
    // because 3 is below the kept version 4, which must stay.
    serveKeys(g, 3, {&release}, {&root});
    EXPECT_FALSE(runTakes(g));
    KeysState kept;
    ASSERT_TRUE(loadKeysState(g.gameDir.c_str(), &kept));
    EXPECT_EQ(4, kept.version);
    EXPECT_FALSE(kept.rotated);
}

TEST_F(KeyChainRun, ARootRotationIsKeptAndTheOldRootNoLongerCounts) {
    GameServer g;
    // This manifest serves the whole test, and each keys.txt below lists its signer, so every
    // refusal comes from the roots.
    serveManifestSignedBy(g, 1, release);
    // The next root without its own signature: refused, nothing kept.
    serveKeys(g, 1, {&release}, {&root}, 0, {&otherRoot});
    EXPECT_FALSE(runTakes(g));
    KeysState kept;
    EXPECT_FALSE(loadKeysState(g.gameDir.c_str(), &kept));

    // Version 1 again: the refused list left nothing behind that could make it count as old. Now
    // the current root and the next one both sign.
    serveKeys(g, 1, {&release}, {&root, &otherRoot}, 0, {&otherRoot});
    ASSERT_TRUE(runTakes(g));
    ASSERT_TRUE(loadKeysState(g.gameDir.c_str(), &kept));
    EXPECT_TRUE(kept.rotated);
    EXPECT_EQ(std::vector<std::string>{otherRoot.publicText}, kept.roots.keys);

    // The signed rotation is stored with the new roots, so that a later run can check them against
    // the built-in root.
    EXPECT_EQ(1u, kept.proofs.size());

    // The new root now signs alone, and no further rotation is named.
    serveKeys(g, 2, {&release}, {&otherRoot});
    EXPECT_TRUE(runTakes(g));
    // A higher version than the kept 2, so only the old root's signature can be the reason for the
    // refusal.
    serveKeys(g, 3, {&release}, {&root});
    EXPECT_FALSE(runTakes(g));
}

// Anyone with the player's rights can write the kept state, and an elevated
// run reads it too: roots written there count only through a rotation that
// the built-in roots signed.
TEST_F(KeyChainRun, RootsWrittenIntoTheKeptStateCountOnlyWithTheirProof) {
    GameServer g;
    serveManifestSignedBy(g, 1, nextRelease);
    // Signed by otherRoot alone, so it can pass only if the kept state makes that key a root.
    serveKeys(g, 1, {&nextRelease}, {&otherRoot});

    KeysState planted;
    planted.rotated = true;
    planted.roots.keys = {otherRoot.publicText};
    saveKeysState(g.gameDir.c_str(), planted);
    EXPECT_FALSE(runTakes(g)) << "roots without a proof";

    KeysText rotation;
    rotation.version = 1;
    rotation.expires = utcSecondsNow() + 86400;
    rotation.releaseKeys = {nextRelease.publicText};
    rotation.nextRoots = {otherRoot.publicText};
    rotation.nextThreshold = 1;
    std::string text = formatKeysText(rotation);
    // A proof pairs the rotation's text with its signature lines. Here the new root vouches only
    // for itself.
    planted.proofs = {{text, signatureLine(otherRoot, text)}};
    saveKeysState(g.gameDir.c_str(), planted);
    EXPECT_FALSE(runTakes(g)) << "a rotation the built-in root did not sign";

    // Same text, now with the built-in root's line added; the new root's line is still needed, as
    // for a served rotation.
    planted.proofs = {{text, signatureLine(otherRoot, text) + signatureLine(root, text)}};
    saveKeysState(g.gameDir.c_str(), planted);
    EXPECT_TRUE(runTakes(g)) << "a rotation both roots signed";
}

TEST(KeysState, FormatsAndReadsBackOnlyItsOwnForm) {
    std::string key = "BJ+lnxd9HoS5HJsa7VMqrOiP1b2P3CqxeohELl+RFZSVUmRr8lLW5wsvHRMLE16VofUQesiYJLttY1APPnHU+9M=";
    KeysState state;
    state.version = 12;
    std::string plain = formatKeysState(state);
    EXPECT_EQ("velmora-keys-state\t1\nversion\t12\n", plain);
    state.rotated = true;
    state.roots.keys = {key};
    state.roots.threshold = 1;
    std::string rotated = formatKeysState(state);
    KeysState back;
    ASSERT_TRUE(parseKeysState(rotated.data(), rotated.size(), &back));
    EXPECT_EQ(12, back.version);
    EXPECT_TRUE(back.rotated);
    EXPECT_EQ(state.roots.keys, back.roots.keys);
    // `back` still holds the rotated state, so the parser has to clear what the plain text does
    // not mention.
    ASSERT_TRUE(parseKeysState(plain.data(), plain.size(), &back));
    EXPECT_FALSE(back.rotated);
    // Each text breaks one rule: header version, missing version, negative version, one above the
    // largest 32-bit int, a threshold of 2 with one root, a threshold of 0, a root without a
    // threshold, and a root that is no key.
    const std::string refused[] = {
        "",
        "velmora-keys-state\t2\nversion\t12\n",
        "velmora-keys-state\t1\n",
        "velmora-keys-state\t1\nversion\t-1\n",
        "velmora-keys-state\t1\nversion\t2147483648\n",
        "velmora-keys-state\t1\nversion\t1\nroot-threshold\t2\nroot\t" + key + "\n",
        "velmora-keys-state\t1\nversion\t1\nroot-threshold\t0\n",
        "velmora-keys-state\t1\nversion\t1\nroot\t" + key + "\n",
        "velmora-keys-state\t1\nversion\t1\nroot-threshold\t1\nroot\tkey\n",
    };
    for (const std::string& text : refused) {
        EXPECT_FALSE(parseKeysState(text.data(), text.size(), &back)) << text;
    }
}
