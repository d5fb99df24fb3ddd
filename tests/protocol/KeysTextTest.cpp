// launcher/keys.txt and its multi-signature .sig: strict parse and format.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "protocol/KeysSignatures.h"
#include "protocol/KeysText.h"
#include "protocol/UtcTime.h"
#include "RandomBytes.h"

namespace {

// Makes 65 bytes, a 4 followed by 64 bytes drawn from the seed. formatPublicKeyText gets a bare
// pointer with no length, so the buffer has to hold the whole point.
std::string keyText(uint64_t seed) {
    std::string point = std::string(1, '\x04') + randomBytes(64, seed);
    return formatPublicKeyText((const unsigned char*)point.data());
}

// Different seeds keep the three keys apart; a key listed twice under one tag would be refused.
const std::string A = keyText(1);
const std::string B = keyText(2);
const std::string C = keyText(3);

// Has no release line, so this text alone is refused and callers add their own keys. It ends in LF
// so that lines can be appended directly.
std::string header() {
    return "velmora-keys\t1\nversion\t7\nexpires\t2030-01-02T03:04:05Z\n";
}

bool parses(const std::string& text, KeysText* keys = nullptr) {
    KeysText ignored;
    return parseKeysText(text.data(), text.size(), keys ? keys : &ignored);
}

}  // namespace

TEST(KeysText, ReadsEveryLineAndFormatsTheSameText) {
    // B is both a release key and a next root: repeats are refused within a list, not across the
    // two. The threshold of 2 equals the number of next roots, the highest value allowed. The
    // lines stand in the order formatKeysText writes, which the round trip needs.
    std::string text = header() + "release\t" + A + "\nrelease\t" + B + "\nnext-root\t" + B +
                       "\nnext-root\t" + C + "\nnext-threshold\t2\n";
    KeysText keys;
    ASSERT_TRUE(parses(text, &keys));
    EXPECT_EQ(7, keys.version);
    int64_t expires = 0;
    ASSERT_TRUE(parseUtcTime("2030-01-02T03:04:05Z", 20, &expires));
    EXPECT_EQ(expires, keys.expires);
    EXPECT_EQ((std::vector<std::string>{A, B}), keys.releaseKeys);
    EXPECT_EQ((std::vector<std::string>{B, C}), keys.nextRoots);
    EXPECT_EQ(2, keys.nextThreshold);
    EXPECT_EQ(text, formatKeysText(keys));

    // CR LF and a last line without its LF read the same; lines in any order.
    std::string crlf = "velmora-keys\t1\r\nrelease\t" + A + "\r\nexpires\t2030-01-02T03:04:05Z" +
                       "\r\nversion\t2147483647";
    // keys still holds the first parse, so the empty nextRoots and the threshold of 0 expected
    // below also show that a parse replaces old values. The version is the largest accepted; the
    // next test refuses 2147483648.
    ASSERT_TRUE(parses(crlf, &keys));
    EXPECT_EQ(2147483647, keys.version);
    EXPECT_EQ(std::vector<std::string>{A}, keys.releaseKeys);
    EXPECT_TRUE(keys.nextRoots.empty());
    EXPECT_EQ(0, keys.nextThreshold);
}

TEST(KeysText, RefusesAnythingOutsideTheForm) {
    std::string release = "release\t" + A + "\n";
    // In the second row substr(15) drops "velmora-keys\t1\n", 12 + 1 + 1 + 1 characters, so the
    // rest of the header follows the changed first line. The repeated next root comes with a
    // threshold of 1, and the repeated threshold with two next roots, so that the repeat alone is
    // wrong.
    const struct {
        const char* why;
        std::string text;
    } refused[] = {
        {"empty", ""},
        {"another first line", "velmora-keys\t2\n" + header().substr(15) + release},
        {"first line not first", "version\t7\nvelmora-keys\t1\nexpires\t2030-01-02T03:04:05Z\n" +
                                     release},
        {"no release key", header()},
        {"no version", "velmora-keys\t1\nexpires\t2030-01-02T03:04:05Z\n" + release},
        {"no expiry", "velmora-keys\t1\nversion\t7\n" + release},
        {"version twice", header() + "version\t8\n" + release},
        {"expires twice", header() + "expires\t2031-01-02T03:04:05Z\n" + release},
        {"version 0", "velmora-keys\t1\nversion\t0\nexpires\t2030-01-02T03:04:05Z\n" + release},
        {"version too big",
         "velmora-keys\t1\nversion\t2147483648\nexpires\t2030-01-02T03:04:05Z\n" + release},
        {"version with a leading zero",
         "velmora-keys\t1\nversion\t07\nexpires\t2030-01-02T03:04:05Z\n" + release},
        {"a bad time", "velmora-keys\t1\nversion\t7\nexpires\t2030-02-30T03:04:05Z\n" + release},
        {"a release key listed twice", header() + release + release},
        {"a next root listed twice", header() + release + "next-root\t" + B + "\nnext-root\t" + B +
                                         "\nnext-threshold\t1\n"},
        {"not a key", header() + "release\t" + A.substr(1) + "\n"},
        {"a space for the tab", header() + "release " + A + "\n"},
        {"an unknown line", header() + release + "mirror\thttp://x/\n"},
        {"an empty line", header() + "\n" + release},
        {"next roots without a threshold", header() + release + "next-root\t" + B + "\n"},
        {"a threshold without next roots", header() + release + "next-threshold\t1\n"},
        {"a threshold above the next roots",
         header() + release + "next-root\t" + B + "\nnext-threshold\t2\n"},
        {"a threshold twice", header() + release + "next-root\t" + B + "\nnext-root\t" + C +
                                  "\nnext-threshold\t1\nnext-threshold\t2\n"},
        {"too long", header() + release + std::string(maxKeysTextBytes, '\n')},
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(parses(r.text)) << r.why;
    }
}

TEST(KeysSignatures, LinesNameTheirKeysAndFormatBack) {
    KeySignature one;
    one.key = A;
    std::string bytes = randomBytes(signatureBytes, 11);
    memcpy(one.signature, bytes.data(), signatureBytes);
    // The same signature bytes under another key still parse: parsing reads the form and does not
    // check a signature against its key.
    KeySignature two = one;
    two.key = B;
    std::string file = formatKeysSignatureLine(one) + formatKeysSignatureLine(two);
    EXPECT_EQ("velmora-signature-2 " + A + " " +
                  encodeBase64((const unsigned char*)bytes.data(), signatureBytes) + "\n",
              formatKeysSignatureLine(one));
    std::vector<KeySignature> lines;
    ASSERT_TRUE(parseKeysSignatureFile(file.data(), file.size(), &lines));
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(A, lines[0].key);
    EXPECT_EQ(B, lines[1].key);
    EXPECT_EQ(0, memcmp(lines[1].signature, bytes.data(), signatureBytes));

    // Drops the last LF and puts a CR before the first, so one line ends in CR LF and the other in
    // nothing. lines already holds two entries; a count of 2 afterwards means that the parse
    // replaced them.
    std::string crlf = file.substr(0, file.size() - 1);
    crlf.insert(file.find('\n'), "\r");
    ASSERT_TRUE(parseKeysSignatureFile(crlf.data(), crlf.size(), &lines));
    EXPECT_EQ(2u, lines.size());
}

TEST(KeysSignatures, RefusesAFileWithAnyOtherLine) {
    KeySignature one;
    one.key = A;
    memset(one.signature, 5, signatureBytes);
    std::string line = formatKeysSignatureLine(one);
    // Is refused as it stands, and also supplies signature text: substr(20) cuts a prefix as long
    // as "velmora-signature-2 ".
    std::string oneLine = formatSignatureFile(one.signature);
    // The short signature loses its LF and its last four characters, then gets the LF back, so the
    // line still ends properly.
    const struct {
        const char* why;
        std::string text;
    } refused[] = {
        {"empty", ""},
        {"the one-key form", oneLine},
        {"an empty line", line + "\n" + line},
        {"no key", "velmora-signature-2 " + oneLine.substr(20)},
        {"not a key", "velmora-signature-2 " + A.substr(4) + " " + oneLine.substr(20)},
        {"two spaces", "velmora-signature-2 " + A + "  " + oneLine.substr(20)},
        {"a short signature", line.substr(0, line.size() - 5) + "\n"},
    };
    for (const auto& r : refused) {
        std::vector<KeySignature> lines;
        EXPECT_FALSE(parseKeysSignatureFile(r.text.data(), r.text.size(), &lines)) << r.why;
    }
    std::string many;
    // Stops at the largest whole number of lines within the size limit, so one more line must
    // exceed it. The lines all name the same key and are still accepted, so repeated keys are not
    // refused here.
    while (many.size() + line.size() <= maxKeysSignatureFileBytes) {
        many += line;
    }
    std::vector<KeySignature> lines;
    EXPECT_TRUE(parseKeysSignatureFile(many.data(), many.size(), &lines));
    many += line;
    EXPECT_FALSE(parseKeysSignatureFile(many.data(), many.size(), &lines));
}
