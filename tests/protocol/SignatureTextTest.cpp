// The text forms of signed updates: base64, public keys and .sig files.
#include <gtest/gtest.h>

#include <string>

#include "protocol/SignatureText.h"

namespace {

// The step of 37 is odd, so 256 bytes pass before a value repeats. The samples here hold at most
// 100 bytes, so a dropped, doubled or swapped byte always changes the text. bytesOf(3, 9) gives 9,
// 46 and 83.
std::string bytesOf(size_t count, unsigned char first) {
    std::string bytes;
    for (size_t i = 0; i < count; i++) {
        bytes += (char)(unsigned char)(first + i * 37);
    }
    return bytes;
}

std::string encode(const std::string& bytes) {
    return encodeBase64((const unsigned char*)bytes.data(), bytes.size());
}

// The buffer has exactly the size the text must decode to, which is the size the decoder is told
// to fill. The caller's string changes only on success, so a refused text leaves it as it was.
bool decode(const std::string& text, size_t expected, std::string* bytes = nullptr) {
    std::string out(expected, '\0');
    bool ok = decodeBase64Exact(text.data(), text.size(), (unsigned char*)&out[0], expected);
    if (ok && bytes) {
        *bytes = out;
    }
    return ok;
}

// A valid key: 04, then X and Y.
std::string keyPoint() {
    return std::string(1, '\x04') + bytesOf(64, 9);
}

std::string signature() {
    return bytesOf(64, 200);
}

}  // namespace

TEST(SignatureText, Base64MatchesTheStandardAlphabetWithPadding) {
    const struct {
        const char* bytes;
        const char* text;
    } known[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xFB\xFF", "+/8="},
    };
    for (const auto& k : known) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(k.text, encode(k.bytes));
        std::string back;
        // The bytes pass through C strings here, so no row may hold a zero byte: strlen would stop
        // there and ask for too short a result.
        ASSERT_TRUE(decode(k.text, strlen(k.bytes), &back));
        EXPECT_EQ(k.bytes, back);
    }
    // These counts leave 1, 2 and 0 bytes after the last full group of three, so each kind of
    // padding is met. 64 and 65 are also the sizes of a signature and a key point.
    for (size_t count : {1, 2, 3, 64, 65, 100}) {
        std::string bytes = bytesOf(count, (unsigned char)count);
        std::string back;
        ASSERT_TRUE(decode(encode(bytes), count, &back)) << count;
        EXPECT_EQ(bytes, back);
    }
}

TEST(SignatureText, Base64RefusesEverythingButOneExactText) {
    const struct {
        std::string text;
        size_t expected;
    } refused[] = {
        {"Zm9v", 2},        // another length
        {"Zm8", 2},         // padding missing
        {"Zm8==", 2},       // padding too long
        {"Zm9=", 2},        // bits left over in the last character
        {"Zg=a", 1},        // data after padding
        {"Z===", 1},
        {"Zm-v", 3},        // the URL alphabet
        {"Zm_v", 3},
        {"Zm9v\n", 3},      // white space
        {" Zm9v", 3},
        {"Zm 9v", 3},
        {std::string("Zm\0v", 4), 3},
    };
    // In "Zm9=" the third character stands for 61, binary 111101. Two bytes use only its upper
    // four bits, and the 01 left over makes the text refused. "Zm8=", with 60 and thus 00 left
    // over, is the one form of "fo".
    for (const auto& r : refused) {
        SCOPED_TRACE(r.text);
        EXPECT_FALSE(decode(r.text, r.expected));
    }
}

TEST(SignatureText, PublicKeyIsOneLineOfAnUncompressedPoint) {
    std::string point = keyPoint();
    std::string text = formatPublicKeyText((const unsigned char*)point.data());
    // 65 bytes are 21 groups of three and one of two, so 22 groups of four characters.
    EXPECT_EQ(88u, text.size());
    unsigned char parsed[publicKeyBytes];
    ASSERT_TRUE(parsePublicKeyText(text.data(), text.size(), parsed));
    EXPECT_EQ(point, std::string((const char*)parsed, sizeof(parsed)));

    // This has the length of a valid point, so only its first byte can get it refused. The point
    // with an extra byte is a near miss too: 66 bytes also encode to 88 characters, and a check of
    // the text's length alone would accept it.
    std::string compressed = std::string(1, '\x02') + bytesOf(64, 9);
    const std::string refused[] = {
        "",
        text + "\n",
        " " + text,
        text.substr(0, 87),
        encode(compressed),
        encode(point.substr(0, 33)),
        encode(point + "x"),
    };
    for (const std::string& bad : refused) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parsePublicKeyText(bad.data(), bad.size(), parsed));
    }
}

TEST(SignatureText, SignatureFileTakesOneFormAndItsLineEnds) {
    std::string sig = signature();
    std::string file = formatSignatureFile((const unsigned char*)sig.data());
    // The line without its newline, so that each case can add its own ending.
    std::string body = file.substr(0, file.size() - 1);
    EXPECT_EQ("velmora-signature-1 " + encode(sig) + "\n", file);
    // 20 characters of label and space, 88 of base64 for 64 bytes, and the newline.
    EXPECT_EQ(109u, file.size());

    const struct {
        std::string text;
        bool accepted;
    } cases[] = {
        {file, true},
        {body + "\r\n", true},
        {body, true},
        {"", false},
        {"\n", false},
        {body.substr(0, 60), false},
        {file.substr(0, 20), false},
        {body + "\n\n", false},
        {body + "\r", false},
        {body + "\n" + std::string(147, ' '), false},
        {"Velmora-signature-1 " + encode(sig) + "\n", false},
        {"velmora-signature-2 " + encode(sig) + "\n", false},
        {"velmora-signature-1  " + encode(sig) + "\n", false},
        {"velmora-signature-1 " + encode(sig + "x") + "\n", false},
        {"velmora-signature-1 " + encode(sig.substr(0, 63)) + "\n", false},
    };
    // One line feed, a carriage return with line feed, or no ending at all is accepted; a lone
    // carriage return or anything after the line is not. The signature with one byte more still
    // encodes to 88 characters, so that case has the right file length and differs only in what it
    // decodes to.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        unsigned char parsed[signatureBytes] = {};
        EXPECT_EQ(c.accepted, parseSignatureFile(c.text.data(), c.text.size(), parsed));
        if (c.accepted) {
            EXPECT_EQ(sig, std::string((const char*)parsed, sizeof(parsed)));
        }
    }
}

TEST(SignatureText, SignedMessageNamesTheResourceBetweenZeroBytes) {
    std::string prefix = signedMessagePrefix("launcher/config.txt");
    // The length is given because a string made from the bare literal would end at the first zero
    // byte. Each 19-character part is followed by one zero, which makes 40.
    EXPECT_EQ(std::string("Velmora signature 1\0launcher/config.txt\0", 40), prefix);
}
