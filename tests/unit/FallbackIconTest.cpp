/*
 * Checks the icon that the launcher paints for itself when the program carries no icon resource.
 * Two tests cover the arithmetic alone, the font height and the alpha pass. The other two paint
 * real icons, read them back through readIcon and compare a few telling pixels in
 * expectPaintedTile. The painting tests need resetForTest and then createFonts first, because they
 * compare the emblem font in the shared launcher record before and after painting.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Canvas.h"
#include "TestSupport.h"
#include "app/LauncherState.h"
#include "app/Startup.h"
#include "art/FallbackIcon.h"

namespace {

struct IconPixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, top-down
    // Rows lie one after another without padding, and nothing checks the range, so the image size
    // must be confirmed first.
    uint32_t at(int x, int y) const { return pixels[(size_t)y * width + x]; }
};

// The colour image of an icon with its alpha bytes.
IconPixels readIcon(HICON icon) {
    IconPixels out;
    ICONINFO info = {};
    // On failure the image stays 0 by 0, which the size checks in expectPaintedTile then reject.
    if (!GetIconInfo(icon, &info)) {
        return out;
    }
    BITMAP bm = {};
    GetObjectW(info.hbmColor, sizeof(bm), &bm);
    out.width = bm.bmWidth;
    out.height = bm.bmHeight;
    out.pixels.resize((size_t)bm.bmWidth * bm.bmHeight);
    BITMAPINFO request = {};
    request.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    request.bmiHeader.biWidth = bm.bmWidth;
    // A negative height asks for the top row first, as at() expects.
    request.bmiHeader.biHeight = -bm.bmHeight;
    request.bmiHeader.biPlanes = 1;
    request.bmiHeader.biBitCount = 32;
    request.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, info.hbmColor, 0, bm.bmHeight, out.pixels.data(), &request, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    // GetIconInfo hands out copies of both bitmaps, which the caller must delete.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return out;
}

void expectPaintedTile(HICON icon, int size) {
    ASSERT_NE(nullptr, icon);
    IconPixels image = readIcon(icon);
    ASSERT_EQ(size, image.width);
    ASSERT_EQ(size, image.height);
    // The inner border moves inwards with the size: k is 2 at 16 pixels, 4 at 32 and 6 at 48.
    int k = size / 9 + 1;
    // Rose fill, opaque, on the left edge between the outline and the
    // inner border; the inner border itself.
    EXPECT_EQ(0xFFD24A7Cu, image.at(1, size / 2));
    EXPECT_EQ(0xFF802248u, image.at(0, size / 2));
    EXPECT_EQ(0xFFECD6BEu, image.at(k, k));
    // The corner outside the rounded box stays transparent black.
    EXPECT_EQ(0u, image.at(0, 0));
    EXPECT_EQ(0u, image.at(size - 1, size - 1));
}

}  // namespace

TEST(FallbackIcon, EmblemFontHeightIsSevenTenthsCut) {
    const struct {
        unsigned size;
        int height;
    } cases[] = {{16, -11}, {20, -14}, {24, -16}, {32, -22}, {48, -33}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.height, fallbackEmblemHeight(c.size)) << c.size;
    }
}

TEST(FallbackIcon, OnlyColouredPixelsBecomeOpaque) {
    // A single step of blue is enough to count as coloured; only pure black stays transparent.
    uint32_t pixels[] = {0x00000000, 0x00000001, 0x00010000, 0x00D24A7C, 0x00FFFFFF};
    const uint32_t expected[] = {0x00000000, 0xFF000001, 0xFF010000, 0xFFD24A7C, 0xFFFFFFFF};
    applyIconAlpha(pixels, 5);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(expected[i], pixels[i]) << i;
    }
}

TEST(FallbackIcon, PaintsTheTileAndGivesTheEmblemFontBack) {
    resetForTest();
    createFonts();
    HFONT emblem = launcher.emblemFont;
    for (int size : {16, 32, 48}) {
        SCOPED_TRACE(size);
        HICON icon = makeFallbackIcon((unsigned)size);
        expectPaintedTile(icon, size);
        EXPECT_EQ(emblem, launcher.emblemFont);
        DestroyIcon(icon);
    }
    // Nothing but the icon itself outlives the call.
    DestroyIcon(makeFallbackIcon(32));
    // Counted after one full round, so that anything set up once on first use is not taken for a
    // leak.
    int headroom = gdiHeadroom();
    DestroyIcon(makeFallbackIcon(32));
    EXPECT_EQ(headroom, gdiHeadroom());
    // The window's own font is still a live font.
    LOGFONTW font = {};
    // An equal handle alone would not show this, since a deleted font leaves the same value in the
    // record.
    ASSERT_NE(0, GetObjectW(launcher.emblemFont, sizeof(font), &font));
    EXPECT_EQ(-20, font.lfHeight);
}

TEST(FallbackIcon, BothClassIconsArePaintedWhenTheResourceIsMissing) {
    resetForTest();
    createFonts();
    HFONT emblem = launcher.emblemFont;
    // The test program carries no icon resource.
    HICON largeIcon = nullptr;
    HICON smallIcon = nullptr;
    loadClassIcons(GetModuleHandleW(nullptr), &largeIcon, &smallIcon);
    expectPaintedTile(largeIcon, GetSystemMetrics(SM_CXICON));
    expectPaintedTile(smallIcon, GetSystemMetrics(SM_CXSMICON));
    EXPECT_EQ(emblem, launcher.emblemFont);
}
