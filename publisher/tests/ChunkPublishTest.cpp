#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ChunkRecords.h"
#include "Digest.h"
#include "ManifestText.h"
#include "Options.h"
#include "Publish.h"
#include "PublishTestSupport.h"
#include "Verify.h"
#include "protocol/ChunkList.h"
#include "protocol/Chunker.h"

namespace {

const size_t mib = 1024 * 1024;

int publishTree(const TempTree& tree, std::vector<std::string> extra = {},
                std::string* report = nullptr) {
    std::vector<std::string> args = {tree.arg("build"), tree.arg("out")};
    args.insert(args.end(), extra.begin(), extra.end());
    PublishOptions options;
    std::string error;
    EXPECT_TRUE(parseOptions(args, options, error)) << error;
    std::ostringstream out;
    int status = publish(options, out, out);
    if (report) {
        *report = out.str();
    }
    EXPECT_EQ(0, status) << out.str();
    return status;
}

int verifyTree(const fs::path& outDir, std::string& report) {
    std::ostringstream out;
    int status = verifyPublished(shownPath(outDir), out);
    report = out.str();
    return status;
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code code;
    for (fs::directory_iterator it(folder, code); !code && it != fs::directory_iterator();
         it.increment(code)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What a launcher would assemble from the list of the file with `md5`.
std::string rebuild(const fs::path& outDir, const std::string& md5, ChunkList* listOut = nullptr) {
    ChunkList list;
    std::string bytes = readBytes(outDir / "chunks" / "lists" / (md5 + ".bin"));
    if (!parseChunkList((const unsigned char*)bytes.data(), bytes.size(), list)) {
        return "(no valid list)";
    }
    std::vector<std::string> packs;
    for (const std::string& name : list.packs) {
        packs.push_back(readBytes(outDir / "chunks" / "packs" / (name + ".pack")));
    }
    std::string file;
    for (const ListedChunk& chunk : list.chunks) {
        std::string piece = packs[chunk.pack].substr((size_t)chunk.packOffset, chunk.size);
        if (sha256Hex(piece) != lowerHex(chunk.sha256, 32)) {
            return "(chunk does not match its SHA-256)";
        }
        file += piece;
    }
    if (listOut) {
        *listOut = list;
    }
    return file;
}

// A pack's name as anyone can check it: its bytes cut where the lists say
// its chunks lie, and the SHA-256 of each chunk's SHA-256 and u32 size
// (little-endian) in pack order; "" when the lists do not cover the pack
// exactly.
std::string nameFromTable(const fs::path& outDir, const std::string& packName) {
    std::string pack = readBytes(outDir / "chunks" / "packs" / (packName + ".pack"));
    std::map<uint64_t, uint32_t> sizes;  // by offset
    for (const std::string& name : namesIn(outDir / "chunks" / "lists")) {
        std::string bytes = readBytes(outDir / "chunks" / "lists" / name);
        ChunkList list;
        if (!parseChunkList((const unsigned char*)bytes.data(), bytes.size(), list)) {
            return "";
        }
        for (const ListedChunk& chunk : list.chunks) {
            if (list.packs[chunk.pack] == packName) {
                sizes[chunk.packOffset] = chunk.size;
            }
        }
    }
    std::string table;
    uint64_t at = 0;
    for (const auto& chunk : sizes) {
        if (chunk.first != at || at + chunk.second > pack.size()) {
            return "";
        }
        Digest digest;
        unsigned char sha256[32];
        digestBegin(digest, DigestSha256);
        digestAdd(digest, pack.data() + at, chunk.second);
        digestFinish(digest, sha256);
        table.append((const char*)sha256, 32);
        for (int k = 0; k < 4; k++) {
            table += (char)(chunk.second >> (8 * k));
        }
        at += chunk.second;
    }
    return at == pack.size() ? sha256Hex(table) : "";
}

uint64_t packBytes(const fs::path& outDir) {
    uint64_t total = 0;
    for (const std::string& name : namesIn(outDir / "chunks" / "packs")) {
        total += fs::file_size(outDir / "chunks" / "packs" / name);
    }
    return total;
}

}  // namespace

// The tests below pin the plain layout exactly, as --no-compress keeps it;
// what compression adds beside it: CompressedPublishTest.
TEST(ChunkPublish, BigFilesGetListsAndPacksThatRebuildThem) {
    TempTree tree;
    const std::string big = randomBytes(6 * mib + 12345, 1);
    const std::string edge = randomBytes(4 * mib, 2);
    const std::string under = randomBytes(4 * mib - 1, 3);
    tree.write("build/data/big.pak", big);
    tree.write("build/data/again.pak", big);
    tree.write("build/edge.pak", edge);
    tree.write("build/under.pak", under);
    tree.write("build/readme.txt", "small");
    std::string report;
    publishTree(tree, {"--version", "5", "--no-compress"}, &report);
    // Each new file is a pack of its own, a link to its copy.
    const std::string bytes = std::to_string(big.size() + edge.size());
    EXPECT_NE(std::string::npos,
              report.find("chunks: 3 files of 4 MiB or more, 2 new lists, 2 new packs (" + bytes +
                          " bytes, " + bytes + " of them links to their files in client/)"))
        << report;

    EXPECT_EQ(big, rebuild(tree.at("out"), md5Hex(big)));
    EXPECT_EQ(edge, rebuild(tree.at("out"), md5Hex(edge)));
    std::vector<std::string> lists = {md5Hex(big), md5Hex(edge)};
    std::sort(lists.begin(), lists.end());
    EXPECT_EQ((std::vector<std::string>{lists[0] + ".bin", lists[1] + ".bin"}),
              namesIn(tree.at("out/chunks/lists")));
    std::vector<std::string> packs = namesIn(tree.at("out/chunks/packs"));
    ASSERT_EQ(2u, packs.size());
    std::vector<std::string> packNames;
    std::vector<std::string> packed;
    for (const std::string& pack : packs) {
        packNames.push_back(nameFromTable(tree.at("out"), pack.substr(0, 64)));
        EXPECT_EQ(packNames.back() + ".pack", pack);
        packed.push_back(tree.read("out/chunks/packs/" + pack));
    }
    // The same chunks of two files are stored once.
    std::sort(packed.begin(), packed.end());
    std::vector<std::string> files = {big, edge};
    std::sort(files.begin(), files.end());
    EXPECT_TRUE(files == packed);

    PublishRecord record;
    ASSERT_TRUE(parseRecord(tree.read("out/chunks/publishes/5.txt"), record));
    EXPECT_EQ(1u, record.sequence);
    EXPECT_EQ(lists, record.lists);
    EXPECT_EQ(packNames, record.packs);
    ASSERT_EQ(0, verifyTree(tree.at("out"), report)) << report;

    // Older launchers see exactly what a publish without chunks gives.
    TempTree plain;
    fs::copy(tree.at("build"), plain.at("build"), fs::copy_options::recursive);
    publishTree(plain, {"--version", "5", "--no-chunks", "--no-compress"});
    EXPECT_FALSE(plain.exists("out/chunks"));
    EXPECT_EQ(plain.read("out/manifest.txt"), tree.read("out/manifest.txt"));
    for (const ManifestFile& file : parseManifestText(plain.read("out/manifest.txt")).files) {
        EXPECT_EQ(plain.read("out/client/" + file.path), tree.read("out/client/" + file.path))
            << file.path;
    }
    EXPECT_EQ(namesIn(plain.at("out/client")), namesIn(tree.at("out/client")));

    // A build without big files gets no chunks/ at all.
    TempTree small;
    small.write("build/under.pak", under);
    publishTree(small);
    EXPECT_FALSE(small.exists("out/chunks"));
}

TEST(ChunkPublish, ASmallChangeAddsASmallPack) {
    TempTree tree;
    std::string archive = randomBytes(12 * mib, 4);
    std::string sameSize = randomBytes(5 * mib, 5);
    const std::string steady = randomBytes(5 * mib, 6);
    tree.write("build/archive.pak", archive);
    tree.write("build/same-size.pak", sameSize);
    tree.write("build/steady.pak", steady);
    publishTree(tree, {"--no-compress"});
    uint64_t firstPacks = packBytes(tree.at("out"));

    archive.insert(1 * mib, randomBytes(1000, 7));
    archive.replace(9 * mib, 100, randomBytes(100, 8));
    tree.write("build/archive.pak", archive);
    // Changed in place: the same path and size as before, another digest.
    sameSize.replace(2 * mib, 10, "0123456789");
    tree.write("build/same-size.pak", sameSize);
    std::string report;
    publishTree(tree, {"--no-compress"}, &report);
    EXPECT_NE(std::string::npos,
              report.find("chunks: 3 files of 4 MiB or more, 2 new lists, 1 new pack")) << report;
    uint64_t added = packBytes(tree.at("out")) - firstPacks;
    // Two edits in one file and one in the other: a few chunks each.
    EXPECT_GT(added, 1000u);
    EXPECT_LT(added, 6u * chunkMaxSize) << added;

    ChunkList list;
    EXPECT_EQ(archive, rebuild(tree.at("out"), md5Hex(archive), &list));
    EXPECT_EQ(2u, list.packs.size());
    EXPECT_EQ(sameSize, rebuild(tree.at("out"), md5Hex(sameSize)));
    EXPECT_EQ(steady, rebuild(tree.at("out"), md5Hex(steady)));
    for (const std::string& pack : namesIn(tree.at("out/chunks/packs"))) {
        EXPECT_EQ(pack, nameFromTable(tree.at("out"), pack.substr(0, 64)) + ".pack");
    }
    EXPECT_EQ(0, verifyTree(tree.at("out"), report)) << report;
}

TEST(ChunkPublish, KeepRemovesWhatNoKeptPublishUses) {
    TempTree tree;
    std::vector<std::string> versions;
    for (uint64_t seed = 10; seed < 13; seed++) {
        versions.push_back(randomBytes(5 * mib, seed));
    }
    // Three publishes of wholly different content: three packs, three lists.
    for (const std::string& content : versions) {
        tree.write("build/world.pak", content);
        publishTree(tree, {"--no-compress"});
    }
    EXPECT_EQ((std::vector<std::string>{"1.txt", "2.txt", "3.txt"}),
              namesIn(tree.at("out/chunks/publishes")));
    EXPECT_EQ(3u, namesIn(tree.at("out/chunks/packs")).size());
    tree.write("out/chunks/packs/README.txt", "not ours: stays");
    tree.write("out/chunks/publishes/notes.txt", "not a record: stays");

    // Back to the first content, keeping one publish beside the new one.
    // Its chunks are packed again, into the same bytes under the same name
    // as the first pack; the second publish's go.
    tree.write("build/world.pak", versions[0]);
    std::string report;
    publishTree(tree, {"--keep", "1", "--no-compress"}, &report);
    EXPECT_NE(std::string::npos, report.find("removed 2 old publish records, 1 list, 1 pack"))
        << report;
    EXPECT_EQ((std::vector<std::string>{"3.txt", "4.txt", "notes.txt"}),
              namesIn(tree.at("out/chunks/publishes")));
    std::vector<std::string> lists = {md5Hex(versions[0]) + ".bin", md5Hex(versions[2]) + ".bin"};
    std::sort(lists.begin(), lists.end());
    EXPECT_EQ(lists, namesIn(tree.at("out/chunks/lists")));
    EXPECT_EQ(3u, namesIn(tree.at("out/chunks/packs")).size());
    EXPECT_TRUE(tree.exists("out/chunks/packs/README.txt"));
    EXPECT_EQ(versions[0], rebuild(tree.at("out"), md5Hex(versions[0])));
    EXPECT_EQ(versions[2], rebuild(tree.at("out"), md5Hex(versions[2])));
    EXPECT_EQ(0, verifyTree(tree.at("out"), report)) << report;

    // A record that cannot be read might use anything: nothing goes.
    tree.write("out/chunks/publishes/77.txt", "sequence\t1\nlist\tnot-a-digest\n");
    publishTree(tree, {"--keep", "0", "--no-compress"}, &report);
    EXPECT_NE(std::string::npos, report.find("77.txt: not a publish record")) << report;
    EXPECT_NE(std::string::npos, report.find("was removed while a record cannot be read"))
        << report;
    EXPECT_EQ(3u, namesIn(tree.at("out/chunks/packs")).size());
    fs::remove(tree.at("out/chunks/publishes/77.txt"));
    publishTree(tree, {"--keep", "0", "--no-compress"}, &report);
    EXPECT_EQ((std::vector<std::string>{"6.txt", "notes.txt"}),
              namesIn(tree.at("out/chunks/publishes")));
    EXPECT_EQ((std::vector<std::string>{md5Hex(versions[0]) + ".bin"}),
              namesIn(tree.at("out/chunks/lists")));
    EXPECT_EQ(2u, namesIn(tree.at("out/chunks/packs")).size());
    EXPECT_EQ(0, verifyTree(tree.at("out"), report)) << report;
}

TEST(ChunkPublish, VerifyFindsBrokenPacksListsAndRecords) {
    TempTree tree;
    const std::string content = randomBytes(6 * mib, 20);
    tree.write("build/a.pak", content);
    publishTree(tree, {"--version", "9"});
    const std::string md5 = md5Hex(content);
    const std::string pack = "out/chunks/packs/" + namesIn(tree.at("out/chunks/packs"))[0];
    const std::string list = "out/chunks/lists/" + md5 + ".bin";
    const std::string record = "out/chunks/publishes/9.txt";
    struct Case {
        const char* name;
        std::function<void(const TempTree&)> breakIt;
        const char* expected;
    } cases[] = {
        {"a flipped byte in a pack",
         [&](const TempTree& t) {
             std::string bytes = t.read(pack);
             bytes[3 * mib] ^= 1;
             t.write(pack, bytes);
         },
         "does not match its SHA-256"},
        {"a pack cut short",
         [&](const TempTree& t) { t.write(pack, t.read(pack).substr(0, 5 * mib)); },
         "shorter than its chunks"},
        {"a pack gone", [&](const TempTree& t) { fs::remove(t.at(pack)); }, ".pack: missing"},
        {"a flipped byte in a list",
         [&](const TempTree& t) {
             std::string bytes = t.read(list);
             bytes[5] ^= 1;
             t.write(list, bytes);
         },
         "not a valid chunk list"},
        {"a list naming other bytes",
         [&](const TempTree& t) {
             std::string bytes = t.read(list);
             bytes[bytes.size() - 30] ^= 1;  // the last chunk's SHA-256
             t.write(list, bytes);
         },
         "does not match its SHA-256"},
        {"a list gone", [&](const TempTree& t) { fs::remove(t.at(list)); }, ".bin (client/a.pak): missing"},
        {"a record without the list",
         [&](const TempTree& t) {
             std::string text = t.read(record);
             text.erase(text.find("list\t"), 38);
             t.write(record, text);
         },
         "not in the record of this publish"},
        {"a record that cannot be read",
         [&](const TempTree& t) { t.write(record, t.read(record) + "extra\n"); },
         "9.txt: not a publish record"},
    };
    for (const Case& c : cases) {
        TempTree broken;
        fs::copy(tree.at("out"), broken.at("out"), fs::copy_options::recursive);
        c.breakIt(broken);
        std::string report;
        EXPECT_EQ(1, verifyTree(broken.at("out"), report)) << c.name;
        EXPECT_NE(std::string::npos, report.find(c.expected)) << c.name << "\n" << report;
    }
}
