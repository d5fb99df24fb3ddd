/*
 * Draws with the launcher's GDI painting helpers into an off-screen Canvas and reads single pixels
 * back as 0xRRGGBB, while the sizes, crops and bounds behind the drawing are checked as plain
 * numbers. Drawing tests call resetForTest first; those that need a picture then open a COM
 * apartment, and those that draw the emblem tile put a font into the shared launcher state.
 * Expected pixels sit just inside and just outside an edge, so an error of one pixel in a
 * rectangle shows. The last test runs the helpers together on one device context and checks that
 * they restore it and leak no GDI objects.
 */
#include <gtest/gtest.h>

#include <ole2.h>
#include <olectl.h>

#include "Canvas.h"
#include "TestSupport.h"
#include "app/LauncherState.h"
#include "ui/Primitives.h"

namespace {

// These are in the byte order that Canvas::at returns, not COLORREF, which keeps red in the low
// byte. Shade would change colour if it were handed to a GDI call as it stands.
const uint32_t White = 0xFFFFFF;
const uint32_t Shade = 0x0A0A0C;

// Channels of 0xRRGGBB.
int red(uint32_t c) { return (c >> 16) & 0xFF; }
int green(uint32_t c) { return (c >> 8) & 0xFF; }
int blue(uint32_t c) { return c & 0xFF; }

// The tile's glyph would cover its middle; a tiny font keeps it out of the
// way of the pixels under test.
struct TinyEmblemFont {
    TinyEmblemFont() {
        // A negative height asks for the character height itself, here 2 pixels. Without
        // antialiasing the glyph adds no blended shades around it.
        launcher.emblemFont = CreateFontW(-2, 0, 0, 0, 700, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                          NONANTIALIASED_QUALITY, DEFAULT_PITCH, L"KaiTi");
    }
    ~TinyEmblemFont() { DeleteObject(launcher.emblemFont); }
};

// Scoped, so that CoUninitialize still balances CoInitialize when an ASSERT returns early. Tests
// release their picture before this object goes out of scope, while COM is still up.
struct ComApartment {
    ComApartment() { CoInitialize(nullptr); }
    ~ComApartment() { CoUninitialize(); }
};

// Vertical bands of 100 pixels: red, green, yellow, blue from the left (or
// from the top when horizontal).
uint32_t bandColour(int index) {
    // The index is not checked: callers divide a coordinate of 0 to 399 by 100, which gives 0 to
    // 3.
    const uint32_t colours[] = {0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF};
    return colours[index];
}

}  // namespace

// The width is width * done / total rounded down: 640 * 1 / 100 is 6.4 and gives 6. A total of 0
// gives 0 instead of a division by zero. In the last row width * done does not fit in 64 bits, so
// a plain product would wrap and lose the full bar.
TEST(ProgressBar, FillWidthTable) {
    struct Case {
        int width;
        uint64_t done, total;
        int fill;
    } cases[] = {
        {300, 3, 100, 9},
        {300, 4, 100, 12},
        {300, 150, 100, 300},  // done above total fills the track
        {300, 0, 100, 0},
        {300, 5, 0, 0},
        {300, 0, 0, 0},
        {640, 512 * 1024, 2 * 1024 * 1024, 160},
        {640, 1, 100, 6},
        // Counts beyond 32 bits keep their ratio.
        {640, 0x180000000ull, 0x300000000ull, 320},
        {640, UINT64_MAX, UINT64_MAX, 640},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.fill, progressFillWidth(c.width, c.done, c.total))
            << c.done << " of " << c.total << " on " << c.width;
    }
}

TEST(ProgressBar, FillOnlyWhenAtLeastAsWideAsTheBarIsHigh) {
    resetForTest();
    // Right and bottom are exclusive, so the track is 300 wide and 10 high, with its last row at y
    // = 19. 3 of 100 makes 9 pixels, less than the height, and nothing is filled; 4 of 100 makes
    // 12 and is drawn.
    const RECT track = {10, 10, 310, 20};
    struct Case {
        uint64_t done, total;
        bool filled;
    } cases[] = {{3, 100, false}, {4, 100, true}, {0, 100, false}, {50, 0, false}, {200, 100, true}};
    for (const Case& c : cases) {
        Canvas canvas(320, 30);
        canvas.fill(0);
        drawProgressBar(canvas.dc, &track, c.done, c.total);
        SCOPED_TRACE(testing::Message() << c.done << " of " << c.total);
        // Five pixels in from the left at mid-height: inside even the shortest fill drawn here,
        // which covers x = 10 to 21.
        uint32_t start = canvas.at(15, 15);
        if (!c.filled) {
            // The track alone: dark inside, bronze outline.
            EXPECT_EQ(0x060608u, start) << hexColour(start);
            EXPECT_EQ(0x604E2Eu, canvas.at(160, 10));
            EXPECT_EQ(0x604E2Eu, canvas.at(160, 19));
            continue;
        }
        // Deep red at the left end.
        EXPECT_GE(red(start), 0x9E) << hexColour(start);
        EXPECT_LT(green(start), 0x60) << hexColour(start);
        // Fully rounded: the fill's own corner stays out.
        EXPECT_LT(red(canvas.at(10, 10)), 0x9E);
    }
}

// The fill covers x = 10 to 159, so x = 157 lies just before its end and x = 200 on the bare
// track. A gradient stretched over the whole track would be only halfway to gold at 157.
TEST(ProgressBar, FillEndsInGoldWhereverItStops) {
    resetForTest();
    const RECT track = {10, 10, 310, 20};
    Canvas canvas(320, 30);
    canvas.fill(0);
    drawProgressBar(canvas.dc, &track, 1, 2);
    // Half of 300: the gradient spans only the filled part.
    uint32_t end = canvas.at(157, 15);
    EXPECT_GE(red(end), 0xC0) << hexColour(end);
    EXPECT_GE(green(end), 0x98) << hexColour(end);
    EXPECT_EQ(0x060608u, canvas.at(200, 15));
}

// The crop is in picture units with y counted from the bottom, as IPicture::Render takes it, hence
// the start at the top edge and the negative height. For 400 x 200 in 300 x 300 the larger scale,
// 300 / 200 = 1.5, covers the box; 300 / 1.5 = 200 units of width stay visible, starting at (400 -
// 200) / 2 = 100. For 200 x 400 the top 100 units go, so y starts at 300.
TEST(PictureCrop, CoverAndCentreTable) {
    struct Case {
        long pw, ph;
        PictureCrop crop;
    } cases[] = {
        {400, 200, {100, 200, 200, -200}},  // sides cropped
        {200, 400, {0, 300, 200, -200}},    // top and bottom cropped
        {200, 200, {0, 200, 200, -200}},    // shown whole
    };
    for (const Case& c : cases) {
        PictureCrop crop = pictureCrop(c.pw, c.ph, 300, 300);
        SCOPED_TRACE(testing::Message() << c.pw << " x " << c.ph);
        EXPECT_EQ(c.crop.x, crop.x);
        EXPECT_EQ(c.crop.y, crop.y);
        EXPECT_EQ(c.crop.width, crop.width);
        EXPECT_EQ(c.crop.height, crop.height);
    }
}

TEST(PictureCrop, NoAreaToCoverTakesTheWholePicture) {
    // A box not laid out yet is 0 x 0; 0 / 0 must not reach a conversion.
    for (SIZE box : {SIZE{0, 0}, SIZE{0, 300}, SIZE{300, 0}, SIZE{-4, 300}}) {
        SCOPED_TRACE(testing::Message() << box.cx << " x " << box.cy);
        // The whole picture in the same bottom-up form: from y = 200 down by 200. A negative side
        // counts as no area, just like zero.
        PictureCrop crop = pictureCrop(400, 200, box.cx, box.cy);
        EXPECT_EQ(0, crop.x);
        EXPECT_EQ(200, crop.y);
        EXPECT_EQ(400, crop.width);
        EXPECT_EQ(-200, crop.height);
    }
}

TEST(PictureRounded, WidePictureLosesItsSidesNotItsShape) {
    resetForTest();
    ComApartment com;
    IPicture* picture = makePicture(400, 200, [](int x, int) { return bandColour(x / 100); });
    ASSERT_NE(nullptr, picture);
    Canvas canvas(300, 300);
    canvas.fill(White);
    RECT area = {0, 0, 300, 300};
    // With 0 as the last argument the corners stay square, so pixels right beside them can be
    // tested.
    drawPictureRounded(canvas.dc, picture, &area, 0);
    picture->Release();
    // The middle two bands, each now 150 pixels wide, over the full height.
    for (int y : {1, 150, 298}) {
        // The bands meet at x = 150. The samples keep 5 pixels away from it, because a smoothing
        // stretch may mix the two colours at the seam.
        EXPECT_EQ(0x00FF00u, canvas.at(2, y)) << y;
        EXPECT_EQ(0x00FF00u, canvas.at(145, y)) << y;
        EXPECT_EQ(0xFFFF00u, canvas.at(155, y)) << y;
        EXPECT_EQ(0xFFFF00u, canvas.at(297, y)) << y;
    }
}

// The crop is centred, so a picture drawn upside down would still show the two middle bands. Only
// their order, green above yellow, tells that the bottom-up source coordinates were turned the
// right way.
TEST(PictureRounded, TallPictureLosesTopAndBottomTheRightWayUp) {
    resetForTest();
    ComApartment com;
    IPicture* picture = makePicture(200, 400, [](int, int y) { return bandColour(y / 100); });
    ASSERT_NE(nullptr, picture);
    Canvas canvas(300, 300);
    canvas.fill(White);
    RECT area = {0, 0, 300, 300};
    drawPictureRounded(canvas.dc, picture, &area, 0);
    picture->Release();
    for (int x : {1, 150, 298}) {
        EXPECT_EQ(0x00FF00u, canvas.at(x, 2)) << x;
        EXPECT_EQ(0x00FF00u, canvas.at(x, 145)) << x;
        EXPECT_EQ(0xFFFF00u, canvas.at(x, 155)) << x;
        EXPECT_EQ(0xFFFF00u, canvas.at(x, 297)) << x;
    }
}

TEST(PictureRounded, CornersClipAndTheClipIsGoneAfterwards) {
    resetForTest();
    ComApartment com;
    IPicture* picture = makePicture(16, 16, [](int, int) { return 0x2040C0u; });
    ASSERT_NE(nullptr, picture);
    Canvas canvas(120, 120);
    canvas.fill(White);
    RECT area = {10, 10, 110, 110};
    drawPictureRounded(canvas.dc, picture, &area, 40);
    picture->Release();
    EXPECT_EQ(White, canvas.at(10, 10));    // cut corner
    EXPECT_EQ(White, canvas.at(109, 109));  // cut corner
    EXPECT_EQ(0x2040C0u, canvas.at(60, 60));
    EXPECT_EQ(0x2040C0u, canvas.at(60, 10));
    EXPECT_EQ(White, canvas.at(60, 110));   // nothing outside the rectangle
    // The helper leaves this stretch mode set on the device context; unlike the clip region, it is
    // not put back.
    EXPECT_EQ(HALFTONE, GetStretchBltMode(canvas.dc));
    // GetClipRgn needs an existing region to copy into, and returns 0 when the device context has
    // no clip region. A clip left behind would cut off whatever is drawn next.
    HRGN probe = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(0, GetClipRgn(canvas.dc, probe));
    DeleteObject(probe);
}

// The insets fit an eighth of the size, rounded: 28 / 8 = 3.5 gives 4. For size 16 the tile covers
// 10 to 25 and the inner border runs from 12 to 23, which leaves x = 11 as the one column of fill
// between outline and border.
TEST(EmblemTile, InnerBorderInsetTable) {
    resetForTest();
    TinyEmblemFont font;
    struct Case {
        int size, inset;
    } cases[] = {{16, 2}, {28, 4}, {48, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size);
        EXPECT_EQ(c.inset, emblemTileInset(c.size));
        Canvas canvas(c.size + 20, c.size + 20);
        canvas.fill(0);
        RECT tile = {10, 10, 10 + c.size, 10 + c.size};
        drawEmblemTile(canvas.dc, &tile);
        int k = c.inset;
        int mid = 10 + c.size / 2;
        EXPECT_EQ(0x802248u, canvas.at(10, mid));               // outline
        EXPECT_EQ(0xD24A7Cu, canvas.at(10 + k - 1, mid));       // fill
        // The corner pixels themselves carry the border colour, so the inner border has square
        // corners.
        EXPECT_EQ(0xECD6BEu, canvas.at(10 + k, 10 + k));        // inner border corners
        EXPECT_EQ(0xECD6BEu, canvas.at(9 + c.size - k, 9 + c.size - k));
        EXPECT_EQ(0xD24A7Cu, canvas.at(10 + c.size - k, mid));  // just outside it
        EXPECT_EQ(0u, canvas.at(9, mid));                       // nothing outside the tile
        // The tile leaves its text settings on the device context, so text drawn afterwards starts
        // with them.
        EXPECT_EQ(TRANSPARENT, GetBkMode(canvas.dc));
        EXPECT_EQ(RGB(0xF4, 0xE4, 0xCE), GetTextColor(canvas.dc));
    }
}

// The area covers pixels 10 to 49; 9 and 50 must stay white at either alpha.
TEST(ShadeRect, OpaqueAtFullAlphaUntouchedAtZero) {
    resetForTest();
    const RECT area = {10, 10, 50, 50};
    struct Case {
        int alpha;
        uint32_t inside;
    } cases[] = {{255, Shade}, {0, White}};
    for (const Case& c : cases) {
        Canvas canvas(60, 60);
        canvas.fill(White);
        shadeRect(canvas.dc, &area, c.alpha);
        SCOPED_TRACE(c.alpha);
        EXPECT_EQ(c.inside, canvas.at(10, 10));
        EXPECT_EQ(c.inside, canvas.at(30, 30));
        EXPECT_EQ(c.inside, canvas.at(49, 49));
        EXPECT_EQ(White, canvas.at(9, 30));
        EXPECT_EQ(White, canvas.at(50, 30));
        EXPECT_EQ(White, canvas.at(30, 50));
    }
    // In between it darkens without covering.
    Canvas canvas(60, 60);
    canvas.fill(White);
    shadeRect(canvas.dc, &area, 128);
    // Red is 0x0A * 128 / 255 + 0xFF * 127 / 255, about 5 + 127 = 132 = 0x84. The margin of 3
    // allows for rounding in the blend.
    EXPECT_NEAR(0x84, red(canvas.at(30, 30)), 3) << hexColour(canvas.at(30, 30));
}

static void drawNothing(HDC, const RECT*, int) {}

// The layer has to start as a copy of the scene: blending the scene over itself changes nothing,
// while a blank layer at 170 of 255 would wipe most of it out.
TEST(BlendLayer, PainterThatDrawsNothingLeavesTheScene) {
    resetForTest();
    Canvas canvas(64, 48);
    for (int y = 0; y < 48; y++) {
        for (int x = 0; x < 64; x++) {
            // Every pixel has its own colour, so a shifted or flipped copy would show. The largest
            // values, 63 * 4 = 252 and 47 * 5 = 235, still fit in a byte.
            canvas.bits[y * 64 + x] = (uint32_t)(x * 4) << 16 | (uint32_t)(y * 5) << 8 | 0x33;
        }
    }
    RECT client = {0, 0, 64, 48};
    blendLayer(canvas.dc, &client, 170, drawNothing, 0);
    for (int y = 0; y < 48; y += 7) {
        for (int x = 0; x < 64; x += 9) {
            uint32_t want = (uint32_t)(x * 4) << 16 | (uint32_t)(y * 5) << 8 | 0x33;
            uint32_t got = canvas.at(x, y);
            EXPECT_NEAR(red(want), red(got), 1);
            EXPECT_NEAR(green(want), green(got), 1);
            EXPECT_NEAR(blue(want), blue(got), 1);
        }
    }
}

// Blended only where the painter draws, every layer of the landscape leaves
// the same scene as blended over the whole of it; sizes where the glow
// rings reach past the edges included.
TEST(BlendLayer, WithinThePaintersBoundsGivesTheSameScene) {
    resetForTest();
    struct Layer {
        LayerPainter painter;
        int argument;
        int alpha;
        // Selects the bounds function that belongs to the painter. If a painter drew outside those
        // bounds, the bounded blend would cut it off and the two scenes would differ.
        bool mist;
    } layers[] = {{paintSunDisc, 0, 170, false}, {paintSunDisc, 31, 12, false},
                  {paintMistBands, 0, 26, true},  {paintMistBands, 2, 26, true}};
    for (SIZE size : {SIZE{1000, 620}, SIZE{333, 201}, SIZE{120, 500}}) {
        for (const Layer& layer : layers) {
            SCOPED_TRACE(testing::Message() << size.cx << " x " << size.cy << ", argument "
                                            << layer.argument << (layer.mist ? " mist" : " sun"));
            RECT client = {0, 0, size.cx, size.cy};
            Canvas whole(size.cx, size.cy);
            Canvas within(size.cx, size.cy);
            for (Canvas* canvas : {&whole, &within}) {
                // Both canvases need the same starting scene, since the blend mixes with what is
                // already there.
                fillGradientV(canvas->dc, &client, 0x26211E, 0x0C0A0A);
            }
            blendLayer(whole.dc, &client, layer.alpha, layer.painter, layer.argument);
            RECT bounds = layer.mist ? mistBandBounds(size.cx, size.cy, layer.argument)
                                     : sunDiscBounds(size.cx, size.cy, layer.argument);
            blendLayerWithin(within.dc, &client, &bounds, layer.alpha, layer.painter,
                             layer.argument);
            // GDI may still hold drawing calls in its batch, and the loop below reads the bitmap
            // memory directly.
            GdiFlush();
            int differing = 0;
            for (int i = 0; i < size.cx * size.cy; i++) {
                // The top byte is no part of the colour, and GDI calls may leave different values
                // in it.
                differing += (whole.bits[i] & 0xFFFFFF) != (within.bits[i] & 0xFFFFFF);
            }
            EXPECT_EQ(0, differing);
        }
    }
}

TEST(SunDisc, BoundsAndColoursOfDiscAndRing) {
    resetForTest();
    // W = 1000, H = 620: r = 56, centre (740, 161); no +1 on the far edges.
    RECT disc = sunDiscBounds(1000, 620, 0);
    EXPECT_EQ(684, disc.left);
    EXPECT_EQ(105, disc.top);
    EXPECT_EQ(796, disc.right);
    EXPECT_EQ(217, disc.bottom);
    RECT ring = sunDiscBounds(1000, 620, 20);
    EXPECT_EQ(664, ring.left);
    EXPECT_EQ(816, ring.right);

    RECT client = {0, 0, 1000, 620};
    Canvas canvas(1000, 620);
    canvas.fill(0);
    paintSunDisc(canvas.dc, &client, 0);
    EXPECT_EQ(0xD6D0BEu, canvas.at(740, 161));
    EXPECT_EQ(0xD6D0BEu, canvas.at(740, 106));
    // Row 217 is the exclusive bottom edge and row 104 lies one above the top, so both stay black.
    EXPECT_EQ(0u, canvas.at(740, 217));
    EXPECT_EQ(0u, canvas.at(740, 104));
    canvas.fill(0);
    paintSunDisc(canvas.dc, &client, 20);
    // The ring is a filled disc in its own colour, centre included. Its top edge is at 161 - 76 =
    // 85, so row 86 is painted and row 84 is not.
    EXPECT_EQ(0x787468u, canvas.at(740, 161));
    EXPECT_EQ(0x787468u, canvas.at(740, 86));
    EXPECT_EQ(0u, canvas.at(740, 84));
}

TEST(SunDisc, BlendedAtConstantOpacity) {
    resetForTest();
    RECT client = {0, 0, 200, 110};
    Canvas canvas(200, 110);
    canvas.fill(0);
    blendLayer(canvas.dc, &client, 170, paintSunDisc, 0);
    // 170/255 of the pale disc over black; the sky beside it unchanged.
    uint32_t centre = canvas.at(148, 28);
    // 0xD6 is 214, and 214 * 170 / 255 gives 142 in whole numbers; blue goes from 190 to 126 the
    // same way.
    EXPECT_NEAR(0xD6 * 170 / 255, red(centre), 2) << hexColour(centre);
    EXPECT_NEAR(0xBE * 170 / 255, blue(centre), 2) << hexColour(centre);
    EXPECT_EQ(0u, canvas.at(20, 80));
}

TEST(MistBands, HazePeaksAtTheMiddleRow) {
    resetForTest();
    RECT client = {0, 0, 100, 200};
    Canvas canvas(100, 200);
    canvas.fill(0x101010);
    // Painted directly, without blendLayer, so the haze shows at its full strength.
    paintMistBands(canvas.dc, &client, 0);
    MistRows rows = mistRows(0, 200);
    EXPECT_EQ(80, rows.yA);
    EXPECT_EQ(100, rows.yB);
    EXPECT_EQ(128, rows.yC);
    // The band covers yA up to but not including yC: the row above yA and the row yC itself keep
    // the background.
    EXPECT_EQ(0x101010u, canvas.at(50, rows.yA - 1));
    EXPECT_EQ(0x101010u, canvas.at(50, rows.yC));
    uint32_t peak = canvas.at(50, rows.yB);
    EXPECT_NEAR(0x78, red(peak), 4) << hexColour(peak);
    EXPECT_NEAR(0x7C, blue(peak), 4) << hexColour(peak);
}

// An object still selected into a device context cannot properly be deleted, so a helper that
// fails to select the old one back both changes later drawing and leaks. The handles noted here
// are compared again at the end.
TEST(Primitives, PutBackEverySelectedObjectAndLeaveNothingBehind) {
    resetForTest();
    ComApartment com;
    TinyEmblemFont font;
    IPicture* picture = makePicture(8, 8, [](int, int) { return 0x808080u; });
    ASSERT_NE(nullptr, picture);
    Canvas canvas(200, 200);
    HDC dc = canvas.dc;
    HGDIOBJ pen = GetCurrentObject(dc, OBJ_PEN);
    HGDIOBJ brush = GetCurrentObject(dc, OBJ_BRUSH);
    HGDIOBJ dcFont = GetCurrentObject(dc, OBJ_FONT);
    HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
    auto drawAll = [&]() {
        RECT box = {10, 10, 150, 60};
        RECT client = {0, 0, 200, 200};
        POINT triangle[3] = {{10, 10}, {100, 20}, {40, 90}};
        drawRoundBox(dc, &box, 6, RGB(1, 2, 3), RGB(4, 5, 6));
        drawDot(dc, 50, 50, 10, RGB(1, 2, 3), RGB(4, 5, 6));
        fillPolygon(dc, triangle, 3, RGB(7, 8, 9));
        fillGradientV(dc, &box, RGB(0, 0, 0), RGB(255, 255, 255));
        fillRoundGradientH(dc, &box, 8, RGB(0, 0, 0), RGB(255, 255, 255));
        shadeRect(dc, &box, 100);
        drawProgressBar(dc, &box, 5, 10);
        drawPictureRounded(dc, picture, &box, 6);
        drawEmblemTile(dc, &box);
        blendLayer(dc, &client, 26, paintMistBands, 1);
        blendLayer(dc, &client, 12, paintSunDisc, 15);
    };
    drawAll();  // first use may set up lasting objects
    // Measured after the first round, so objects made once and kept do not count. Anything the
    // second round leaks lowers the number.
    int headroom = gdiHeadroom();
    drawAll();
    EXPECT_EQ(headroom, gdiHeadroom());
    picture->Release();
    EXPECT_EQ(pen, GetCurrentObject(dc, OBJ_PEN));
    EXPECT_EQ(brush, GetCurrentObject(dc, OBJ_BRUSH));
    EXPECT_EQ(dcFont, GetCurrentObject(dc, OBJ_FONT));
    EXPECT_EQ(bitmap, GetCurrentObject(dc, OBJ_BITMAP));
    HRGN probe = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(0, GetClipRgn(dc, probe));
    DeleteObject(probe);
}
