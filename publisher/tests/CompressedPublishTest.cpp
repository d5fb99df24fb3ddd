// Objects and chunks published compressed beside the plain ones: what a
// launcher that reads zstd lines and the zstd-chunks line fetches gives
// back every byte, what older launchers fetch stays as it was, and
// --verify finds damage.
#include <gtest/gtest.h>

#include <zstd.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ChunkRecords.h"
#include "Digest.h"
#include "ManifestText.h"
#include "PublishTestSupport.h"
#include "Verify.h"
#include "protocol/ChunkList.h"
#include "protocol/SeekTable.h"
#include "protocol/ServerLayout.h"

namespace {

const size_t mib = 1024 * 1024;

// Text that compresses about as game scripts do.
std::string textBytes(size_t count, uint32_t seed) {
    static const char* const words[] = {"local ", "function ", "end\n", "return ", "self.",
                                        "health ", "= ", "0.5", "if ", "then\n", "-- ", "spawn(",
                                        "\"enemy_", "\")\n", "for i = 1, 10 do\n", "x, y "};
    std::string text;
    uint32_t state = seed;
    while (text.size() < count) {
        state = state * 1664525u + 1013904223u;
        text += words[(state >> 24) % 16];
        if ((state & 0xff) < 8) {
            text += std::to_string(state % 100000);
        }
    }
    text.resize(count);
    return text;
}

// The bytes with four regions of 64 KiB rewritten, far less than half: a
// patch, whose new chunks go to a shared pack and get compressed there (a
// file published whole keeps its chunks raw in its own pack).
std::string patched(std::string bytes, uint32_t seed, bool noise = false) {
    for (size_t i = 0; i < 4; i++) {
        std::string region = noise ? randomBytes(65536, seed + i) : textBytes(65536, seed + i);
        bytes.replace(mib / 2 + i * mib, region.size(), region);
    }
    return bytes;
}

int verify(const TempTree& tree, std::string& report) {
    std::ostringstream out;
    int status = verifyPublished(tree.arg("out"), out);
    report = out.str();
    return status;
}

void publishOk(const TempTree& tree, std::vector<std::string> extra = {},
               const std::string& out = "out") {
    std::vector<std::string> args = {tree.arg("build"), tree.arg(out)};
    args.insert(args.end(), extra.begin(), extra.end());
    PublishRun run = runPublish(args);
    ASSERT_EQ(0, run.status) << run.err;
}

std::string zstdObject(const std::string& bytes) {
    return "out/" + objectName(md5Hex(bytes), bytes.size()) + ".zst";
}

// A standard decoder's reading of a whole object: every frame, the seek
// table skipped.
std::string decompressAll(const std::string& object, size_t size) {
    std::string raw(size + 1, '\0');
    size_t got = ZSTD_decompress(&raw[0], raw.size(), object.data(), object.size());
    return ZSTD_isError(got) ? "(not zstd)" : raw.substr(0, got);
}

std::string zstdOf(const std::string& bytes) {
    std::string frame(ZSTD_compressBound(bytes.size()), '\0');
    frame.resize(ZSTD_compress(&frame[0], frame.size(), bytes.data(), bytes.size(), 19));
    return frame;
}

ChunkList compressedListOf(const TempTree& tree, const std::string& bytes) {
    std::string text = tree.read("out/chunks/lists/" + md5Hex(bytes) + ".z.bin");
    ChunkList list;
    EXPECT_TRUE(
        parseCutCompressedChunkList((const unsigned char*)text.data(), text.size(), list));
    return list;
}

ChunkList plainListOf(const TempTree& tree, const std::string& bytes) {
    std::string text = tree.read("out/chunks/lists/" + md5Hex(bytes) + ".bin");
    ChunkList list;
    EXPECT_TRUE(parseChunkList((const unsigned char*)text.data(), text.size(), list));
    return list;
}

size_t packCount(const TempTree& tree) {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(tree.at("out/chunks/packs"))) {
        count += entry.is_regular_file();
    }
    return count;
}

// What a launcher assembles from a compressed list, checking each chunk's
// SHA-256 on its decompressed bytes; counts the chunks stored compressed.
std::string rebuildCompressed(const TempTree& tree, const ChunkList& list, size_t& compressed) {
    std::string file;
    compressed = 0;
    for (const ListedChunk& chunk : list.chunks) {
        std::string pack = tree.read("out/chunks/packs/" + list.packs[chunk.pack] + ".pack");
        std::string piece = pack.substr((size_t)chunk.packOffset, chunk.stored);
        if (chunk.stored < chunk.size) {
            compressed++;
            piece = decompressAll(piece, chunk.size);
        }
        if (piece.size() != chunk.size || sha256Hex(piece) != lowerHex(chunk.sha256, 32)) {
            return "(chunk " + std::to_string(chunk.packOffset) + " does not match)";
        }
        file += piece;
    }
    return file;
}

void putU32(std::string& bytes, uint32_t value) {
    for (int i = 0; i < 4; i++) {
        bytes += (char)(value >> (8 * i));
    }
}

// A compressed pack's name as anyone can work it out from the lists.
std::string compressedPackName(const TempTree& tree, const std::vector<ChunkList>& lists,
                               const std::string& pack) {
    std::map<uint64_t, const ListedChunk*> chunks;  // by offset
    for (const ChunkList& list : lists) {
        for (const ListedChunk& chunk : list.chunks) {
            if (list.packs[chunk.pack] == pack) {
                chunks[chunk.packOffset] = &chunk;
            }
        }
    }
    std::string table = "zstd";
    uint64_t at = 0;
    for (const auto& chunk : chunks) {
        if (chunk.first != at) {
            return "(a gap in the pack)";
        }
        table.append((const char*)chunk.second->sha256, 32);
        putU32(table, chunk.second->size);
        putU32(table, chunk.second->stored);
        at += chunk.second->stored;
    }
    if (at != tree.read("out/chunks/packs/" + pack + ".pack").size()) {
        return "(bytes past the chunks)";
    }
    return sha256Hex(table);
}

}  // namespace

// Compressed chunks come with a patch: a later publish's new chunks of a
// big file most of which a kept publish holds.
TEST(CompressedPublish, EveryCompressedObjectAndChunkDecompressesToItsBytes) {
    TempTree tree;
    const std::string oldScript = textBytes(6 * mib + 12345, 1);
    const std::string oldLevel = textBytes(5 * mib, 2) + randomBytes(mib, 3);
    const std::string oldNoise = randomBytes(5 * mib, 4);
    const std::string small = textBytes(5000, 5);
    tree.write("build/scripts/main.lua", oldScript);
    tree.write("build/level.dat", oldLevel);
    tree.write("build/noise.bin", oldNoise);
    tree.write("build/small.lua", small);
    publishOk(tree, {"--version", "1"});
    std::set<std::string> oldChunks;
    for (const std::string* file : {&oldScript, &oldLevel, &oldNoise}) {
        for (const ListedChunk& chunk : plainListOf(tree, *file).chunks) {
            oldChunks.insert(lowerHex(chunk.sha256, 32));
        }
    }

    const std::string script = patched(oldScript, 100);
    const std::string level = patched(oldLevel, 200);
    const std::string noise = patched(oldNoise, 300, true);
    tree.write("build/scripts/main.lua", script);
    tree.write("build/level.dat", level);
    tree.write("build/noise.bin", noise);
    publishOk(tree, {"--version", "2"});

    std::string manifest = tree.read("out/manifest.txt");
    EXPECT_EQ(0u, manifest.find("version\t2\nobjects\t1\nzstd-chunks\t1\n")) << manifest;
    for (const std::string* file : {&script, &level, &small}) {
        std::string object = tree.read(zstdObject(*file));
        SCOPED_TRACE(file->size());
        EXPECT_EQ(*file, decompressAll(object, file->size()));
        EXPECT_LE(object.size(), file->size() * 95 / 100);

        // Each frame 1 MiB but the last, with its size in its header and no
        // checksum; the seek table at the end says where each lies.
        uint64_t frames = seekFrameCount(file->size());
        size_t tableBytes = (size_t)seekTableBytes(frames);
        std::vector<SeekFrame> table;
        ASSERT_TRUE(parseSeekTable((const unsigned char*)object.data() + object.size() - tableBytes,
                                   tableBytes, file->size(), object.size(), table));
        size_t at = 0;
        for (const SeekFrame& frame : table) {
            EXPECT_EQ(frame.raw, ZSTD_getFrameContentSize(object.data() + at, frame.compressed));
            // The frame header descriptor's Content_Checksum_flag.
            EXPECT_EQ(0, object[at + 4] & 0x04);
            EXPECT_EQ(frame.compressed, ZSTD_findFrameCompressedSize(object.data() + at,
                                                                    frame.compressed));
            at += frame.compressed;
        }
        // Its zstd line follows its sha256 line.
        std::string path = file == &script ? "scripts/main.lua" : file == &level ? "level.dat"
                                                                                 : "small.lua";
        EXPECT_NE(std::string::npos,
                  manifest.find(sha256Hex(*file) + "\t" + path + "\nzstd\t" +
                                std::to_string(object.size()) + "\t" + path + "\n"))
            << manifest;
    }

    // Big files: compressed chunks where that pays, the others where the
    // plain packs hold them.
    std::vector<ChunkList> lists;
    for (const std::string* file : {&script, &level, &noise}) {
        lists.push_back(compressedListOf(tree, *file));
        size_t compressed = 0;
        EXPECT_EQ(*file, rebuildCompressed(tree, lists.back(), compressed));
        ChunkList plain = plainListOf(tree, *file);
        ASSERT_EQ(plain.chunks.size(), lists.back().chunks.size());
        for (size_t i = 0; i < plain.chunks.size(); i++) {
            const ListedChunk& raw = plain.chunks[i];
            const ListedChunk& listed = lists.back().chunks[i];
            if (listed.stored == listed.size) {
                EXPECT_EQ(plain.packs[raw.pack], lists.back().packs[listed.pack]);
                EXPECT_EQ(raw.packOffset, listed.packOffset);
            }
        }
        // The chunks the first publish holds stay where it put them; the
        // new ones are compressed where that pays.
        size_t fresh = 0;
        for (const ListedChunk& listed : lists.back().chunks) {
            bool isNew = !oldChunks.count(lowerHex(listed.sha256, 32));
            fresh += isNew;
            EXPECT_EQ(isNew && file != &noise, listed.stored < listed.size);
        }
        EXPECT_GT(fresh, 0u);
        EXPECT_LT(fresh, lists.back().chunks.size() / 2);
        if (file == &noise) {
            EXPECT_EQ(0u, compressed);
        } else {
            EXPECT_GT(compressed, 0u);
        }
    }
    std::set<std::string> compressedPacks;
    for (const ChunkList& list : lists) {
        for (const ListedChunk& chunk : list.chunks) {
            if (chunk.stored < chunk.size) {
                compressedPacks.insert(list.packs[chunk.pack]);
            }
        }
    }
    ASSERT_FALSE(compressedPacks.empty());
    for (const std::string& pack : compressedPacks) {
        EXPECT_EQ(pack, compressedPackName(tree, lists, pack));
    }
    std::string report;
    EXPECT_EQ(0, verify(tree, report)) << report;
}

// A file published whole is a pack of its own, and a launcher that lacks
// most of it takes its compressed object: its chunks stay raw in that pack,
// the .z.bin list names them there, and no compressed pack is written.
TEST(CompressedPublish, AFilePublishedWholeKeepsItsChunksRawInItsOwnPack) {
    const std::string first = textBytes(5 * mib, 50);
    const struct {
        const char* name;
        std::vector<std::string> releases;
    } cases[] = {
        {"a first publish", {first}},
        {"a file more than half new", {first, textBytes(3 * mib, 51) + first.substr(3 * mib)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        for (const std::string& release : c.releases) {
            tree.write("build/big.pak", release);
            publishOk(tree);
        }
        const std::string& file = c.releases.back();
        EXPECT_TRUE(tree.exists(zstdObject(file)));
        ChunkList plain = plainListOf(tree, file);
        ChunkList list = compressedListOf(tree, file);
        ASSERT_EQ(1u, plain.packs.size());
        EXPECT_EQ(plain.packs, list.packs);
        ASSERT_EQ(plain.chunks.size(), list.chunks.size());
        uint64_t offset = 0;
        for (size_t i = 0; i < list.chunks.size(); i++) {
            EXPECT_EQ(list.chunks[i].size, list.chunks[i].stored) << i;
            EXPECT_EQ(offset, list.chunks[i].packOffset) << i;
            EXPECT_EQ(plain.chunks[i].packOffset, list.chunks[i].packOffset) << i;
            offset += list.chunks[i].size;
        }
        EXPECT_EQ(file.size(), tree.read("out/chunks/packs/" + list.packs[0] + ".pack").size());
        // One pack per release, each its file whole.
        EXPECT_EQ(c.releases.size(), packCount(tree));
        std::string report;
        EXPECT_EQ(0, verify(tree, report)) << report;
    }
}

// An object is compressed only where that saves 5 %: files that do not
// compress, and empty ones, are fetched as they are.
TEST(CompressedPublish, OnlyFilesThatSaveFivePercentGetACompressedObject) {
    const std::string text = textBytes(300000, 6);
    const struct {
        const char* name;
        std::string bytes;
        bool compressed;
    } cases[] = {
        {"text.lua", text, true},
        {"two-frames.lua", textBytes(mib + 1, 7), true},
        {"noise.bin", randomBytes(3 * mib, 8), false},
        // An archive: nothing left to save.
        {"packed.zst", zstdOf(textBytes(2 * mib, 11)), false},
        {"one.txt", "a", false},
        {"empty.dat", "", false},
        // 5 % of noise compressible is not enough.
        {"mostly-noise.bin", randomBytes(mib, 9) + std::string(40000, 'z'), false},
        {"half-noise.bin", randomBytes(mib / 2, 10) + std::string(mib / 2, 'z'), true},
    };
    TempTree tree;
    for (const auto& c : cases) {
        tree.write(std::string("build/") + c.name, c.bytes);
    }
    publishOk(tree);
    ParsedManifest manifest = parseManifestText(tree.read("out/manifest.txt"));
    EXPECT_TRUE(manifest.problems.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool line = false;
        for (const ManifestFile& file : manifest.files) {
            if (file.path == c.name) {
                line = file.zstdSize > 0;
            }
        }
        EXPECT_EQ(c.compressed, line);
        EXPECT_EQ(c.compressed, tree.exists(zstdObject(c.bytes)));
    }
    std::string report;
    EXPECT_EQ(0, verify(tree, report)) << report;
}

namespace {

void flipByte(const TempTree& tree, const std::string& name, size_t at) {
    std::string bytes = tree.read(name);
    bytes[at] ^= 0x20;
    fs::remove(tree.at(name));  // not through a link
    tree.write(name, bytes);
}

// The object's seek table entries of frames 1 and 2 swapped: the sizes
// still add up, the frames no longer lie where it says.
void swapFrames(const TempTree& tree, const std::string& name) {
    std::string bytes = tree.read(name);
    size_t entries = bytes.size() - (size_t)seekTableBytes(3) + 8;
    std::string first = bytes.substr(entries, 8);
    bytes.replace(entries, 8, bytes.substr(entries + 8, 8));
    bytes.replace(entries + 8, 8, first);
    tree.write(name, bytes);
}

// The first chunk of the file's compressed list that is stored compressed:
// its number (from 1) and its pack; 0 and "" when none.
size_t firstCompressedChunk(const TempTree& tree, const std::string& file, std::string& pack) {
    ChunkList list = compressedListOf(tree, file);
    for (size_t i = 0; i < list.chunks.size(); i++) {
        if (list.chunks[i].stored < list.chunks[i].size) {
            pack = "out/chunks/packs/" + list.packs[list.chunks[i].pack] + ".pack";
            return i + 1;
        }
    }
    pack.clear();
    return 0;
}

std::string firstCompressedPack(const TempTree& tree, const std::string& file) {
    std::string pack;
    firstCompressedChunk(tree, file, pack);
    return pack;
}

// A first publish, then a patch of big.pak: its compressed chunks.
void publishPatched(const TempTree& tree, const std::string& script, const std::string& oldBig,
                    const std::string& big) {
    tree.write("build/script.lua", script);
    tree.write("build/big.pak", oldBig);
    publishOk(tree);
    tree.write("build/big.pak", big);
    publishOk(tree);
}

}  // namespace

TEST(CompressedPublish, VerifyReportsDamagedCompressedObjectsTablesAndChunks) {
    const std::string script = textBytes(2 * mib + 1000, 12);
    const std::string oldBig = textBytes(5 * mib, 13);
    const std::string big = patched(oldBig, 14);
    std::string damagedChunk;
    {
        TempTree tree;
        publishPatched(tree, script, oldBig, big);
        std::string pack;
        damagedChunk = ".z.bin (client/big.pak): chunk " +
                       std::to_string(firstCompressedChunk(tree, big, pack)) + " in ";
        ASSERT_NE("", pack);
    }
    const struct {
        const char* name;
        std::function<void(const TempTree&)> damage;
        const char* expected;
    } cases[] = {
        {"a byte of a frame", [&](const TempTree& t) { flipByte(t, zstdObject(script), 100); },
         ".zst: "},
        {"frames swapped in the seek table", [&](const TempTree& t) {
             swapFrames(t, zstdObject(script));
         }, "frame 1 does not decompress"},
        {"a byte of the seek table's magic", [&](const TempTree& t) {
             std::string name = zstdObject(script);
             flipByte(t, name, t.read(name).size() - 1);
         }, "no seek table of 3 frames"},
        {"an object longer than its zstd line", [&](const TempTree& t) {
             t.write(zstdObject(script), t.read(zstdObject(script)) + "x");
         }, ", the zstd line says "},
        {"a compressed object missing", [&](const TempTree& t) {
             fs::remove(t.at(zstdObject(script)));
         }, ".zst: missing"},
        {"a byte of a compressed chunk", [&](const TempTree& t) {
             flipByte(t, firstCompressedPack(t, big), 50);
         }, damagedChunk.c_str()},
        {"a compressed list missing", [&](const TempTree& t) {
             fs::remove(t.at("out/chunks/lists/" + md5Hex(big) + ".z.bin"));
         }, ".z.bin (client/big.pak): missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        publishPatched(tree, script, oldBig, big);
        std::string report;
        ASSERT_EQ(0, verify(tree, report)) << report;
        c.damage(tree);
        EXPECT_EQ(1, verify(tree, report));
        EXPECT_NE(std::string::npos, report.find(c.expected)) << report;
        // The plain copies are untouched, and nothing else is reported.
        EXPECT_NE(std::string::npos, report.find("1 problem\n")) << report;
    }
}

// A player who read an earlier manifest still finds its compressed objects
// and chunks while that publish is kept; older ones go.
TEST(CompressedPublish, KeepsTheCompressedFilesOfTheKeptPublishesOnly) {
    TempTree tree;
    // A first publish, then patches of the same regions: each patch's
    // compressed chunks are its own, none used by the next.
    const std::string first = textBytes(4 * mib + 1000, 20);
    std::vector<std::string> releases;
    std::vector<std::string> packs;  // each release's compressed pack
    for (uint32_t i = 0; i < 4; i++) {
        releases.push_back(i == 0 ? first : patched(first, 1000 * i));
        tree.write("build/game.pak", releases.back());
        tree.write("build/same.lua", textBytes(100000, 30));
        publishOk(tree, {"--keep", "1"});
        packs.push_back(firstCompressedPack(tree, releases.back()));
        EXPECT_EQ(i > 0, !packs.back().empty()) << i;
    }
    for (size_t i = 0; i < releases.size(); i++) {
        SCOPED_TRACE(i);
        bool kept = i > 1;
        EXPECT_EQ(kept, tree.exists(zstdObject(releases[i])));
        EXPECT_EQ(kept, tree.exists("out/chunks/lists/" + md5Hex(releases[i]) + ".z.bin"));
        if (i > 0) {
            EXPECT_EQ(kept, tree.exists(packs[i]));
        }
    }
    EXPECT_TRUE(tree.exists(zstdObject(textBytes(100000, 30))));
    EXPECT_NE(packs[2], packs[3]);
    // Release 1's compressed pack went with it: only the kept ones are left
    // beside the plain packs the .bin lists name.
    EXPECT_EQ(5u, packCount(tree));  // the first's whole file, two patches, two compressed
    std::string report;
    EXPECT_EQ(0, verify(tree, report)) << report;

    // A publish without compression keeps the kept publish's compressed
    // files, and names none of its own.
    publishOk(tree, {"--keep", "1", "--no-compress"});
    EXPECT_TRUE(tree.exists(zstdObject(releases[3])));
    EXPECT_TRUE(tree.exists(packs[3]));
    EXPECT_EQ(std::string::npos, tree.read("out/manifest.txt").find("zstd"));
    EXPECT_EQ(0, verify(tree, report)) << report;
    publishOk(tree, {"--keep", "0", "--no-compress"});
    EXPECT_FALSE(tree.exists(zstdObject(releases[3])));
    EXPECT_FALSE(tree.exists(packs[3]));
    EXPECT_EQ(0, verify(tree, report)) << report;
}

// What older launchers fetch (client/, plain objects, .bin lists, plain
// packs, the manifest's file and sha256 lines) is the same byte for byte
// with compression or without; --no-compress writes nothing more.
TEST(CompressedPublish, PlainFilesAreTheSameAndNoCompressWritesNoneOfIt) {
    TempTree tree;
    const std::string game = textBytes(6 * mib, 40) + randomBytes(mib, 41);
    tree.write("build/game.pak", game);
    tree.write("build/noise.bin", randomBytes(5 * mib, 42));
    tree.write("build/text/intro.txt", textBytes(20000, 43));
    publishOk(tree, {"--version", "8"}, "compressed");
    publishOk(tree, {"--version", "8", "--no-compress"}, "plain");
    // A patch, so that chunks are compressed too.
    tree.write("build/game.pak", patched(game, 44));
    publishOk(tree, {"--version", "9"}, "compressed");
    publishOk(tree, {"--version", "9", "--no-compress"}, "plain");

    std::set<std::string> plainFiles;
    for (const auto& entry : fs::recursive_directory_iterator(tree.at("plain"))) {
        if (!entry.is_regular_file()) {
            continue;
        }
        std::string name = fs::relative(entry.path(), tree.at("plain")).generic_string();
        plainFiles.insert(name);
        EXPECT_EQ(std::string::npos, name.find(".zst")) << name;
        EXPECT_EQ(std::string::npos, name.find(".z.bin")) << name;
        // The publishers' own records name what each keeps.
        if (name.find("publishes/") != std::string::npos || name == "manifest.txt") {
            continue;
        }
        EXPECT_EQ(readBytes(entry.path()), tree.read("compressed/" + name)) << name;
    }
    std::string plainManifest = tree.read("plain/manifest.txt");
    EXPECT_EQ(std::string::npos, plainManifest.find("zstd")) << plainManifest;

    // The compressed manifest is the plain one with its zstd lines.
    std::string kept;
    std::istringstream lines(tree.read("compressed/manifest.txt"));
    std::string line;
    size_t zstdLines = 0;
    while (std::getline(lines, line)) {
        if (line.compare(0, 5, "zstd\t") == 0 || line == "zstd-chunks\t1") {
            zstdLines++;
            continue;
        }
        kept += line + "\n";
    }
    EXPECT_EQ(plainManifest, kept);
    EXPECT_EQ(3u, zstdLines);  // game.pak, intro.txt and zstd-chunks

    // Beside the plain files: only compressed objects, lists and packs.
    size_t extra = 0;
    for (const auto& entry : fs::recursive_directory_iterator(tree.at("compressed"))) {
        std::string name = fs::relative(entry.path(), tree.at("compressed")).generic_string();
        if (entry.is_regular_file() && !plainFiles.count(name)) {
            extra++;
            bool compressedFile = name.find(".zst") != std::string::npos ||
                                  name.find(".z.bin") != std::string::npos ||
                                  name.compare(0, 13, "chunks/packs/") == 0;
            EXPECT_TRUE(compressedFile) << name;
        }
    }
    // Objects and lists of both game.pak releases, intro.txt's object and
    // noise.bin's list, the patch's compressed pack.
    EXPECT_EQ(3u + 3u + 1u, extra);
}

// The zstd lines as --verify reads them: the launcher takes one only for a
// listed file in a manifest with the objects line.
TEST(CompressedPublish, ManifestReadingFlagsZstdLinesTheLauncherIgnores) {
    const std::string md5 = "900150983cd24fb0d6963f7d28e17f72";
    const std::string file = md5 + "\t3000\ta.txt\n";
    const struct {
        std::string text;
        const char* problem;  // "" when none
        uint64_t zstdSize;
    } cases[] = {
        {"objects\t1\n" + file + "zstd\t900\ta.txt\n", "", 900},
        {"objects\t1\n" + file + "zstd\t900\ta.txt\nzstd\t900\ta.txt\n", "", 900},
        {"objects\t1\n" + file + "zstd\t900\ta.txt\nzstd\t901\ta.txt\n",
         "another zstd line for \"a.txt\"", 900},
        {file + "zstd\t900\ta.txt\n", "a zstd line without the objects line", 0},
        {"objects\t1\n" + file + "zstd\t900\tb.txt\n", "which no file line lists", 0},
        {"objects\t1\n" + file + "zstd\t9x\ta.txt\n", "not a plain number above 0", 0},
        {"objects\t1\n" + file + "zstd\t0\ta.txt\n", "not a plain number above 0", 0},
        {"objects\t1\nzstd-chunks\t1\n" + file, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ParsedManifest parsed = parseManifestText("version\t1\n" + c.text);
        ASSERT_EQ(1u, parsed.files.size());
        EXPECT_EQ(c.zstdSize, parsed.files[0].zstdSize);
        if (std::string(c.problem).empty()) {
            EXPECT_TRUE(parsed.problems.empty()) << parsed.problems[0];
        } else {
            ASSERT_EQ(1u, parsed.problems.size());
            EXPECT_NE(std::string::npos, parsed.problems[0].find(c.problem)) << parsed.problems[0];
        }
    }
    EXPECT_TRUE(parseManifestText("version\t1\nzstd-chunks\t1\n").hasZstdChunks);
    EXPECT_FALSE(parseManifestText("version\t1\n").hasZstdChunks);
}
