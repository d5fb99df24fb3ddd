/*
 * Runs the artwork loader against a local HTTP server and checks what it leaves in the shared
 * launcher record. The fixture points the record at that server, a temporary game folder and a
 * message-counting window; a test then publishes pictures, calls the loader on its own thread and
 * reads the record, the posted messages and the requested paths. Reference counts show whether a
 * replaced picture was released once. Separate tests feed hand-built bytes to the JPEG size reader
 * and the decoder, which need no server. The later ones cover clean-up of old files, elevated
 * launchers and pictures bound to digests.
 */
#include <gtest/gtest.h>

#include <ole2.h>
#include <olectl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Canvas.h"
#include "MessageWindow.h"
#include "TestHttpServer.h"
#include "TestJpeg.h"
#include "TestSupport.h"
#include "app/LauncherState.h"
#include "art/ArtworkWorker.h"
#include "art/JpegSize.h"
#include "art/PictureBinding.h"
#include "art/Picture.h"
#include "net/TextHelpers.h"
#include "update/ReleaseCheck.h"
#include "ui/GameStart.h"

namespace {

// Pictures are told apart by their width in pixels.
std::string bannerOfWidth(int width) {
    // The height of 9 and the single colour are fixed, so a test that draws a banner can expect
    // 0xC0C000 in its middle.
    return makeJpeg(width, 9, [](int, int) { return 0xC0C000; });
}

// IPicture reports its width in hundredths of a millimetre, 2540 to the inch, and this converts it
// back at 96 pixels per inch. MulDiv rounds to the nearest: 20 pixels are stored as 529 units, and
// 529 * 96 / 2540 = 19.99 gives 20 where plain integer division would give 19.
long pixelWidth(IPicture* picture) {
    OLE_XSIZE_HIMETRIC width = 0;
    picture->get_Width(&width);
    return MulDiv(width, 96, 2540);
}

// COM, a fresh record served by a test server, and a window that counts
// what the loader posts.
struct ArtworkFixture : ::testing::Test {
    // The reset comes before the record is filled, since it would undo these settings. The server,
    // folder and window are members, so they already exist here and their addresses can be copied
    // in.
    void SetUp() override {
        CoInitialize(nullptr);
        resetForTest();
        copyWide(launcher.baseUrl, 1024, server.baseUrl().c_str());
        copyWide(launcher.gameDir, 260, game.path.c_str());
        launcher.mainWindow = window.handle;
        for (int i = 0; i < BannerSlots; i++) {
            // Slot i holds the link of banner i + 1, so a link found in the wrong place tells
            // which banner it came from.
            formatWide(launcher.bannerLinks[i], 600, L"https://example.com/banner%d", i + 1);
        }
    }
    // Pictures are COM objects, so the record lets go of them while COM is still initialized. The
    // members are destroyed only after this, so the window outlives the record's use of its
    // handle.
    void TearDown() override {
        resetLauncherState();  // releases what the record still holds
        CoUninitialize();
    }
    // Adds n references to every installed banner picture, so that the test
    // can see later how many the loader dropped.
    void holdBanners(int n) {
        // Call this while the set to be watched is still installed, and keep the raw pointers
        // first: the next load overwrites the slots. The test must release each reference added
        // here.
        for (int i = 0; i < launcher.bannerCount; i++) {
            for (int k = 0; k < n; k++) {
                launcher.bannerPictures[i]->AddRef();
            }
        }
    }
    // The list covers the server's whole life, not just the last load. A test that loads more than
    // once has to remember the earlier size and look only at what follows it.
    std::vector<std::string> targets() {
        std::vector<std::string> out;
        for (const TestHttpRequest& request : server.requests()) {
            out.push_back(request.target);
        }
        return out;
    }

    TestHttpServer server;
    TempFolder game;
    MessageWindow window;
};

}  // namespace

// With only banners 2 and 4 on the server, the pictures close up into slots 0 and 1, and the shown
// links must move with them.
TEST_F(ArtworkFixture, MissingBannersLeaveNoGapsAndKeepTheirOwnLinks) {
    server.setResource("/launcher/banner2.jpg", bannerOfWidth(20));
    server.setResource("/launcher/banner4.jpg", bannerOfWidth(40));
    // Index 3 would be past the end of a set of two, so the loader has to return it to 0 when it
    // installs the new set.
    launcher.bannerIndex = 3;
    loadBanners(nullptr);

    ASSERT_EQ(2, launcher.bannerCount);
    EXPECT_EQ(0, launcher.bannerIndex);
    EXPECT_EQ(20, pixelWidth(launcher.bannerPictures[0]));
    EXPECT_EQ(40, pixelWidth(launcher.bannerPictures[1]));
    EXPECT_STREQ(L"https://example.com/banner2", launcher.shownBannerLinks[0]);
    EXPECT_STREQ(L"https://example.com/banner4", launcher.shownBannerLinks[1]);
    for (int i = 2; i < BannerSlots; i++) {
        EXPECT_STREQ(L"", launcher.shownBannerLinks[i]) << i;
    }
    // The configured links stay by banner number.
    for (int i = 0; i < BannerSlots; i++) {
        EXPECT_EQ(L"https://example.com/banner" + std::to_wstring(i + 1),
                  std::wstring(launcher.bannerLinks[i]));
    }
    // One resize is posted for the whole set, not one per banner. The state message belongs to the
    // background and must not appear here.
    EXPECT_EQ(1, window.take(WM_SIZE));
    EXPECT_EQ(0, window.take(WM_STATE_CHANGED));
    // A missing banner does not end the search: all five numbers are asked for, in order.
    const std::vector<std::string> expected = {
        "/launcher/banner1.jpg", "/launcher/banner2.jpg", "/launcher/banner3.jpg",
        "/launcher/banner4.jpg", "/launcher/banner5.jpg"};
    EXPECT_EQ(expected, targets());
}

// The 206 and 404 replies carry complete, decodable JPEGs, so only their status can rule them out.
// Their widths, 30 and 31, would show which one slipped through.
TEST_F(ArtworkFixture, ShortPartialMissingAndUndecodableBannersAreSkipped) {
    TestHttpResponse partial;
    partial.body = bannerOfWidth(30);
    partial.status = 206;
    TestHttpResponse missing;
    missing.body = bannerOfWidth(31);
    missing.status = 404;
    // The length is given explicitly: three bytes that begin like a bitmap but are too short to be
    // a picture.
    server.setResource("/launcher/banner1.jpg", std::string("BM\x01", 3));
    server.setResource("/launcher/banner2.jpg", partial);
    server.setResource("/launcher/banner3.jpg", missing);
    server.setResource("/launcher/banner4.jpg", std::string("not a picture at all"));
    server.setResource("/launcher/banner5.jpg", bannerOfWidth(50));
    loadBanners(nullptr);
    ASSERT_EQ(1, launcher.bannerCount);
    EXPECT_EQ(50, pixelWidth(launcher.bannerPictures[0]));
    EXPECT_STREQ(L"https://example.com/banner5", launcher.shownBannerLinks[0]);
}

TEST(DecodePicture, TooShortIsNoneAndTheBytesCanGoAtOnce) {
    CoInitialize(nullptr);
    std::string bmp = makeBmp(12, 9, [](int, int) { return 0x806040; });
    // The same bytes decode further down at full length, so here the length alone makes the result
    // null.
    EXPECT_EQ(nullptr, decodePicture((const unsigned char*)bmp.data(), 0));
    EXPECT_EQ(nullptr, decodePicture((const unsigned char*)bmp.data(), 3));
    EXPECT_EQ(nullptr, decodePicture((const unsigned char*)"\0\0\0\0\0\0\0\0", 8));
    std::string copy = bmp;
    IPicture* picture = decodePicture((const unsigned char*)copy.data(), copy.size());
    ASSERT_NE(nullptr, picture);
    // The picture owns its pixels: the bytes may be overwritten and freed.
    std::fill(copy.begin(), copy.end(), '\xAB');
    copy.clear();
    copy.shrink_to_fit();
    EXPECT_EQ(12, pixelWidth(picture));
    Canvas canvas(12, 9);
    OLE_XSIZE_HIMETRIC w;
    OLE_YSIZE_HIMETRIC h;
    picture->get_Width(&w);
    picture->get_Height(&h);
    // The picture's vertical axis points up, so the source starts at h and runs for -h to come out
    // upright. Source sizes are in the picture's own units, target sizes in pixels.
    picture->Render(canvas.dc, 0, 0, 12, 9, 0, h, w, -h, nullptr);
    EXPECT_EQ(0x806040u, canvas.at(6, 4));
    // A count of 0 shows that the caller held the only reference. The release has to come before
    // COM is shut down.
    EXPECT_EQ(0u, picture->Release());
    CoUninitialize();
}

namespace {

// Taking int values lets bytes above 0x7F stand in braces without a narrowing error. Appending one
// character at a time keeps zero bytes, which a C string would end at.
std::string bytesOf(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values) {
        bytes += (char)v;
    }
    return bytes;
}

// A frame header (one component) declaring width x height, after marker.
std::string frameHeader(int marker, int width, int height) {
    // The segment length 0x000B is 11 and counts itself: 2 for the length, 1 for precision, 2 for
    // height, 2 for width, 1 for the component count and 3 for the component. Height comes before
    // width, high byte first, so 4097 becomes 0x10 0x01.
    return bytesOf({0xFF, marker, 0x00, 0x0B, 0x08, height >> 8, height & 0xFF, width >> 8,
                    width & 0xFF, 0x01, 0x01, 0x11, 0x00});
}

const std::string soi = bytesOf({0xFF, 0xD8});

// A 1 x 1 GIF, which the platform's loader decodes as readily as a JPEG.
const std::string gif = bytesOf({'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF,
                                 0xFF, 0, 0, 0, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 'D', 1, 0,
                                 ';'});

// A file that cannot be read is reported as a failure but does not stop the test; the caller goes
// on with whatever bytes are there.
std::string readTestData(const wchar_t* name) {
    std::string bytes;
    EXPECT_TRUE(readFileBytes(testDataPath(name), &bytes)) << narrow(name);
    return bytes;
}

}  // namespace

TEST(JpegSize, ReadsTheFirstFrameHeaderWithinTheBytes) {
    struct Case {
        std::string bytes;
        bool readable;
        uint32_t width, height;
    };
    // A segment the reader must step over: its length of 4 covers the length field and two data
    // bytes. The next marker must start right after it, though extra 0xFF fill bytes are allowed;
    // a 0x00 there makes the file unreadable.
    const std::string app0 = bytesOf({0xFF, 0xE0, 0x00, 0x04, 0xAA, 0xBB});
    const Case cases[] = {
        {makeJpeg(37, 21, [](int, int) { return 0x102030; }), true, 37, 21},
        {readTestData(L"declares-30000x30000.jpg"), true, 30000, 30000},
        {soi + frameHeader(0xC0, 32, 16), true, 32, 16},
        {soi + app0 + bytesOf({0xFF, 0xFF}) + frameHeader(0xC0, 32, 16), true, 32, 16},
        // DHT, JPG and DAC are not frame headers; SOF1, SOF2 and SOF15 are.
        {soi + bytesOf({0xFF, 0xC4, 0x00, 0x02}) + frameHeader(0xC2, 5, 6), true, 5, 6},
        {soi + bytesOf({0xFF, 0xC8, 0x00, 0x02, 0xFF, 0xCC, 0x00, 0x02}) +
             frameHeader(0xC1, 7, 8), true, 7, 8},
        {soi + frameHeader(0xCF, 9, 10), true, 9, 10},
        {soi + frameHeader(0xC0, 0, 16), false, 0, 0},
        {soi + frameHeader(0xC0, 16, 0), false, 0, 0},
        // Image data or the end before any frame header.
        {soi + bytesOf({0xFF, 0xDA, 0x00, 0x02}) + frameHeader(0xC0, 1, 1), false, 0, 0},
        {soi + bytesOf({0xFF, 0xD9}) + frameHeader(0xC0, 1, 1), false, 0, 0},
        // Lengths that run past the end or are too short to be lengths.
        {soi + bytesOf({0xFF, 0xE0, 0x01, 0x00, 0x00}), false, 0, 0},
        {soi + bytesOf({0xFF, 0xE0, 0x00, 0x01}) + frameHeader(0xC0, 1, 1), false, 0, 0},
        {soi + bytesOf({0xFF, 0xC0, 0x00, 0x05, 0x08, 0x00, 0x10}), false, 0, 0},
        {soi + app0 + bytesOf({0x00}) + frameHeader(0xC0, 1, 1), false, 0, 0},
        {soi + bytesOf({0xFF}), false, 0, 0},
        {gif, false, 0, 0},
        {makeBmp(8, 8, [](int, int) { return 0; }), false, 0, 0},
        {"\x89PNG\r\n\x1a\n", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        // The first 24 bytes are enough to identify a case without printing a whole JPEG.
        SCOPED_TRACE(::testing::PrintToString(c.bytes.substr(0, 24)));
        uint32_t width = 0, height = 0;
        EXPECT_EQ(c.readable, readJpegSize((const unsigned char*)c.bytes.data(), c.bytes.size(),
                                           &width, &height));
        // For an unreadable file only the return value counts; the zeros in those rows are never
        // compared.
        if (c.readable) {
            EXPECT_EQ(c.width, width);
            EXPECT_EQ(c.height, height);
        }
    }
    // Cut anywhere before the end of its frame header, a good file is not
    // readable; no read goes beyond the bytes given.
    std::string good = makeJpeg(16, 16, [](int, int) { return 0; });
    // The marker takes 2 bytes and a header with three components has a length of 17, that is 8 +
    // 3 * 3. The size itself ends 9 bytes after the marker starts, so the loop also proves that a
    // cut in the component list is refused.
    size_t frameEnd = good.find("\xFF\xC0") + 2 + 17;
    for (size_t length = 0; length < frameEnd; length++) {
        // The copy holds exactly length bytes, so a read past the end cannot quietly find the rest
        // of the good file. At length 0 the data pointer may be null.
        std::vector<unsigned char> cut(good.begin(), good.begin() + length);
        uint32_t width, height;
        EXPECT_FALSE(readJpegSize(cut.data(), cut.size(), &width, &height)) << length;
    }
}

// The limit applies to each side and includes 4096. A picture of 4097 x 1 is refused although it
// has few pixels, so the area is not what counts.
TEST(JpegSize, PicturesWithinBoundsAreJpegsOfAtMost4096Square) {
    const std::pair<std::string, bool> cases[] = {
        {soi + frameHeader(0xC0, 4096, 4096), true},
        {soi + frameHeader(0xC0, 4097, 1), false},
        {soi + frameHeader(0xC0, 1, 4097), false},
        {readTestData(L"declares-30000x30000.jpg"), false},
        {gif, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.second, isPictureWithinBounds((const unsigned char*)c.first.data(),
                                                  c.first.size()));
    }
}

// The platform decodes GIF and BMP too, and would try a picture of any
// declared size; the loader leaves all of them out before decoding.
TEST_F(ArtworkFixture, PicturesOverTheBoundOrNotJpegAreLeftOut) {
    std::string bmp = makeBmp(20, 9, [](int, int) { return 0x806040; });
    const std::string* others[] = {&gif, &bmp};
    // Decoding both directly first proves that the platform accepts them. Their absence after the
    // load is then the loader's choice and not a decoding failure.
    for (const std::string* other : others) {
        IPicture* decoded = decodePicture((const unsigned char*)other->data(), other->size());
        ASSERT_NE(nullptr, decoded);
        decoded->Release();
    }
    std::string huge = readTestData(L"declares-30000x30000.jpg");
    std::string good = bannerOfWidth(50);
    server.setResource("/launcher/bg.jpg", huge);
    server.setResource("/launcher/banner1.jpg", huge);
    server.setResource("/launcher/banner2.jpg", gif);
    server.setResource("/launcher/banner3.jpg", bmp);
    // The cut keeps 8 bytes from the marker on: marker, length, precision, height and the high
    // byte of the width. The low byte is missing, so the size cannot be read.
    server.setResource("/launcher/banner4.jpg", good.substr(0, good.find("\xFF\xC0") + 8));
    server.setResource("/launcher/banner5.jpg", good);
    ULONGLONG start = GetTickCount64();
    artworkWorker(nullptr);
    // Six small local fetches fit easily into five seconds, while decoding 30000 x 30000, or 900
    // million pixels, would put that at risk.
    EXPECT_LT(GetTickCount64() - start, 5000u);

    EXPECT_EQ(nullptr, launcher.backgroundPicture);
    ASSERT_EQ(1, launcher.bannerCount);
    EXPECT_EQ(50, pixelWidth(launcher.bannerPictures[0]));
    // Drawn as sent.
    Canvas canvas(50, 9);
    OLE_XSIZE_HIMETRIC w;
    OLE_YSIZE_HIMETRIC h;
    launcher.bannerPictures[0]->get_Width(&w);
    launcher.bannerPictures[0]->get_Height(&h);
    launcher.bannerPictures[0]->Render(canvas.dc, 0, 0, 50, 9, 0, h, w, -h, nullptr);
    EXPECT_EQ(0xC0C000u, canvas.at(25, 4));
}

TEST_F(ArtworkFixture, FewerBannersReleaseTheOldSetOnceAndEmptyTheSurplusLinks) {
    for (int n = 1; n <= 4; n++) {
        // The widths 10 to 40 follow the banner numbers. Banner 5 stays missing, so the first set
        // has four pictures.
        server.setResource("/launcher/banner" + std::to_string(n) + ".jpg", bannerOfWidth(10 * n));
    }
    loadBanners(nullptr);
    ASSERT_EQ(4, launcher.bannerCount);
    IPicture* old[4];
    for (int i = 0; i < 4; i++) {
        old[i] = launcher.bannerPictures[i];
    }
    holdBanners(2);  // the record's reference and two of ours

    // The next run: banner 3 only, and the configuration names it again.
    TestHttpServer next;
    next.setResource("/launcher/banner3.jpg", bannerOfWidth(33));
    copyWide(launcher.baseUrl, 1024, next.baseUrl().c_str());
    // Slot 2 belongs to banner 3. As the only banner found, it is shown in slot 0, and its new
    // link must arrive there too.
    copyWide(launcher.bannerLinks[2], 600, L"https://example.com/third");
    loadBanners(nullptr);

    ASSERT_EQ(1, launcher.bannerCount);
    EXPECT_EQ(33, pixelWidth(launcher.bannerPictures[0]));
    EXPECT_STREQ(L"https://example.com/third", launcher.shownBannerLinks[0]);
    for (int i = 1; i < BannerSlots; i++) {
        EXPECT_STREQ(L"", launcher.shownBannerLinks[i]) << i;
    }
    // Exactly one release by the loader: ours drop the count to 1, then 0.
    for (int i = 0; i < 4; i++) {
        // The count was 3 before the second load: one from the record and two from the test. A
        // loader that forgot to release would leave 2 here, and one that released twice would
        // leave 0.
        EXPECT_EQ(1u, old[i]->Release()) << i;
        EXPECT_EQ(0u, old[i]->Release()) << i;
    }
}

TEST_F(ArtworkFixture, StopBeforeTheBannersInstallsAnEmptySetAndStillResizes) {
    server.setResource("/launcher/banner1.jpg", bannerOfWidth(10));
    loadBanners(nullptr);
    ASSERT_EQ(1, launcher.bannerCount);
    IPicture* old = launcher.bannerPictures[0];
    holdBanners(1);
    // Clears the resize posted by the first load, so that the count below belongs to the stopped
    // one alone.
    window.take(WM_SIZE);

    size_t before = server.requestCount();
    CancelToken cancel;
    // The token is cancelled before the load begins, so no request may go out. The old set is
    // still taken down and not kept.
    cancelRun(&cancel);
    loadBanners(&cancel);
    EXPECT_EQ(0, launcher.bannerCount);
    EXPECT_EQ(0, launcher.bannerIndex);
    EXPECT_STREQ(L"", launcher.shownBannerLinks[0]);
    EXPECT_EQ(1, window.take(WM_SIZE));
    EXPECT_EQ(before, server.requestCount());
    // The test's reference must be the last one left, which shows that the stopped load released
    // the record's.
    EXPECT_EQ(0u, old->Release());
}

TEST_F(ArtworkFixture, BackgroundIsReplacedAndAFailedFetchRemovesIt) {
    server.setResource("/launcher/bg.jpg", bannerOfWidth(64));
    loadBackground(nullptr);
    ASSERT_NE(nullptr, launcher.backgroundPicture);
    EXPECT_EQ(64, pixelWidth(launcher.backgroundPicture));
    EXPECT_EQ(1, window.take(WM_STATE_CHANGED));
    IPicture* first = launcher.backgroundPicture;
    // Without this extra reference the picture could be destroyed by the next load, and the
    // release count could not be read afterwards.
    first->AddRef();

    server.setResource("/launcher/bg.jpg", bannerOfWidth(65));
    loadBackground(nullptr);
    ASSERT_NE(nullptr, launcher.backgroundPicture);
    EXPECT_EQ(65, pixelWidth(launcher.backgroundPicture));
    EXPECT_EQ(0u, first->Release());  // the loader dropped the record's one
    IPicture* second = launcher.backgroundPicture;
    second->AddRef();
    EXPECT_EQ(1, window.take(WM_STATE_CHANGED));

    TestHttpResponse gone;
    gone.status = 404;
    server.setResource("/launcher/bg.jpg", gone);
    // A failed fetch does not keep the previous picture. The window is still told, since it has to
    // redraw without a background.
    loadBackground(nullptr);
    EXPECT_EQ(nullptr, launcher.backgroundPicture);
    EXPECT_EQ(0u, second->Release());
    EXPECT_EQ(1, window.take(WM_STATE_CHANGED));
}

namespace {

// Restores the variable when the scope ends, also when a failed assertion leaves the test early.
// The name is kept as a pointer, so it must outlive the object, as a literal does.
struct SavedVariable {
    explicit SavedVariable(const wchar_t* variableName) : name(variableName) {
        wchar_t value[1024];
        DWORD length = GetEnvironmentVariableW(name, value, 1024);
        // The call returns 0 for an unset or empty variable, and the needed size when the buffer
        // is too small. Only a length below 1024 means that value was filled in.
        had = length > 0 && length < 1024;
        if (had) {
            saved = value;
        }
    }
    // A null value deletes the variable, which is how one that was unset before is put back.
    ~SavedVariable() { SetEnvironmentVariableW(name, had ? saved.c_str() : nullptr); }
    const wchar_t* name;
    bool had;
    std::wstring saved;
};

void writeLegacyFiles(const TempFolder& game) {
    writeFileBytes(game.file(L"Velmora_bg.jpg"), "old");
    for (int n = 1; n <= 5; n++) {
        writeFileBytes(game.file(L"Velmora_banner" + std::to_wstring(n) + L".jpg"), "old");
    }
    writeFileBytes(game.file(L"Velmora.dat"), "cache");
}

}  // namespace

// The clean-up happens inside loadBackground, although no background is served. The old pictures
// go in any case, while the data file goes only when LOCALAPPDATA names another place for the
// cache.
TEST_F(ArtworkFixture, LegacyFilesGoButTheLiveCacheStays) {
    SavedVariable saved(L"LOCALAPPDATA");
    TempFolder local;

    // Without LOCALAPPDATA the game folder's Velmora.dat is the live cache.
    SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
    writeLegacyFiles(game);
    loadBackground(nullptr);
    EXPECT_FALSE(fileExists(game.file(L"Velmora_bg.jpg")));
    for (int n = 1; n <= 5; n++) {
        EXPECT_FALSE(fileExists(game.file(L"Velmora_banner" + std::to_wstring(n) + L".jpg")));
    }
    EXPECT_TRUE(fileExists(game.file(L"Velmora.dat")));

    // Empty counts as unset.
    SetEnvironmentVariableW(L"LOCALAPPDATA", L"");
    // The files are not written again: the data file checked here is the one that survived the
    // first load.
    loadBackground(nullptr);
    EXPECT_TRUE(fileExists(game.file(L"Velmora.dat")));

    // With the cache under LOCALAPPDATA the old one in the game folder goes.
    SetEnvironmentVariableW(L"LOCALAPPDATA", local.path.c_str());
    // The first load already removed the pictures, so they are written again to show that this
    // load removes them too.
    writeLegacyFiles(game);
    loadBackground(nullptr);
    EXPECT_FALSE(fileExists(game.file(L"Velmora.dat")));
    EXPECT_FALSE(fileExists(game.file(L"Velmora_banner5.jpg")));
}

TEST_F(ArtworkFixture, TheThreadFetchesBackgroundThenBannersInOrder) {
    server.setResource("/launcher/bg.jpg", bannerOfWidth(64));
    server.setResource("/launcher/banner1.jpg", bannerOfWidth(11));
    // The thread's function is called directly, so everything has been fetched and posted by the
    // time it returns.
    artworkWorker(nullptr);
    EXPECT_NE(nullptr, launcher.backgroundPicture);
    EXPECT_EQ(1, launcher.bannerCount);
    const std::vector<std::string> expected = {
        "/launcher/bg.jpg",      "/launcher/banner1.jpg", "/launcher/banner2.jpg",
        "/launcher/banner3.jpg", "/launcher/banner4.jpg", "/launcher/banner5.jpg"};
    EXPECT_EQ(expected, targets());
    EXPECT_EQ(1, window.take(WM_STATE_CHANGED));
    EXPECT_EQ(1, window.take(WM_SIZE));
}

// A launcher with rights above the player's neither fetches nor decodes a
// picture from the server: the background stays empty and no banner shows.
// Where the desktop shell runs elevated too, no lesser rights exist.
TEST_F(ArtworkFixture, ElevatedLauncherDecodesNoServerPictures) {
    // The record is not reset between rows. The first row installs pictures, so the second also
    // shows that an elevated launcher drops those already there.
    struct Case {
        bool elevated;
        ShellRights shell;
        bool pictures;
    } cases[] = {
        {false, ShellOrdinary, true},
        {true, ShellOrdinary, false},
        {true, NoShell, false},
        {true, ShellElevated, true},
    };
    server.setResource("/launcher/bg.jpg", bannerOfWidth(30));
    server.setResource("/launcher/banner1.jpg", bannerOfWidth(40));
    server.setResource("/launcher/banner2.jpg", bannerOfWidth(50));
    // Static storage lets the lambdas below read the current row without capturing anything.
    static Case now;
    GameStarters original = gameStarters;
    gameStarters.elevated = [] { return now.elevated; };
    gameStarters.shellRights = [] { return now.shell; };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.elevated << " " << c.shell);
        now = c;
        // The server's log grows over all rows, so only requests from this position on belong to
        // the current one.
        size_t before = targets().size();
        artworkWorker(nullptr);
        EXPECT_EQ(c.pictures, launcher.backgroundPicture != nullptr);
        EXPECT_EQ(c.pictures ? 2 : 0, launcher.bannerCount);
        std::vector<std::string> sent = targets();
        size_t pictureRequests = 0;
        for (size_t i = before; i < sent.size(); i++) {
            pictureRequests += sent[i].find(".jpg") != std::string::npos ? 1 : 0;
        }
        // Six requests are the background and five banner numbers; banners 3 to 5 are asked for
        // although the server has none of them.
        EXPECT_EQ(c.pictures ? 6u : 0u, pictureRequests);
    }
    // The replaced functions are shared with other code. The loop uses only non-fatal checks, so a
    // failing row still reaches this line.
    gameStarters = original;
}

// With a binding (a launcher with keys, after its manifest was verified) a
// picture shows only when its bytes are the ones the manifest names; a
// picture the manifest names nothing for is not shown.
TEST_F(ArtworkFixture, BoundPicturesShowOnlyWithTheirManifestDigest) {
    const std::string bg = bannerOfWidth(64);
    const std::string second = bannerOfWidth(20);
    const std::string fourth = bannerOfWidth(40);
    server.setResource("/launcher/bg.jpg", bg);
    server.setResource("/launcher/banner2.jpg", second);
    server.setResource("/launcher/banner4.jpg", fourth);
    server.setResource("/launcher/banner5.jpg", bannerOfWidth(50));
    PictureDigests digests;
    // Entry 0 is the background and entry n is banner n. Banner 4 gets the digest of banner 2 and
    // so fails to match, and banner 5 has no entry, which leaves banner 2 as the only one shown.
    digests.sha256[0] = sha256Hex(bg.data(), bg.size());
    digests.sha256[2] = sha256Hex(second.data(), second.size());
    digests.sha256[4] = sha256Hex(second.data(), second.size());  // another picture's
    bindPictures(digests);
    loadBackground(nullptr);
    loadBanners(nullptr);
    ASSERT_NE(nullptr, launcher.backgroundPicture);
    EXPECT_EQ(64, pixelWidth(launcher.backgroundPicture));
    ASSERT_EQ(1, launcher.bannerCount);
    EXPECT_EQ(20, pixelWidth(launcher.bannerPictures[0]));
    EXPECT_STREQ(L"https://example.com/banner2", launcher.shownBannerLinks[0]);

    // Nothing bound: nothing shown. No binding at all: everything, as ever.
    bindPictures(PictureDigests());
    loadBackground(nullptr);
    loadBanners(nullptr);
    EXPECT_EQ(nullptr, launcher.backgroundPicture);
    EXPECT_EQ(0, launcher.bannerCount);
    unbindPictures();
    loadBanners(nullptr);
    // Without a binding, the three banners on the server, 2, 4 and 5, are all shown, including the
    // two refused before.
    EXPECT_EQ(3, launcher.bannerCount);
}
