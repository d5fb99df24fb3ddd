/*
 * Checks the icons and hover captions of the link buttons at two levels. The first tests take the
 * shape list that linkIconShapes gives for a label and compare it as text, through shapesOf and
 * describe, without painting anything. The later ones fill the global launcher state, lay out a
 * 1000 x 620 window, paint into a Canvas and read single pixels back. There the reset, the URLs,
 * the layout and the hover index must be in place before paintLinkButtons runs, as it is handed
 * nothing but a device context.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Canvas.h"
#include "TestSupport.h"
#include "app/LauncherState.h"
#include "app/Startup.h"
#include "ui/LinkButtons.h"
#include "ui/LinkIcon.h"
#include "ui/Layout.h"

namespace {

// One shape reduced to the numbers the worked example gives, as text, so
// that a mismatch shows the whole shape.
std::string describe(const IconShape& s) {
    // Reused for each point of a polygon, whose full text grows in a std::string instead; the
    // other kinds must fit whole, since snprintf cuts what is longer. Returning it copies the
    // characters into the result, so the local buffer does not outlive its use.
    char text[200];
    // Indexed directly by fill and outline, so the order must follow the values of the ink
    // constants: a new or moved ink needs the same change here.
    const char* inks[] = {"glyph", "disc", "fold"};
    switch (s.kind) {
    case ShapePolygon: {
        std::string points;
        for (int i = 0; i < s.pointCount; i++) {
            snprintf(text, sizeof(text), "%s(%ld,%ld)", i ? " " : "", s.points[i].x,
                     s.points[i].y);
            points += text;
        }
        return std::string("polygon ") + inks[s.fill] + " " + points;
    }
    case ShapeRoundBox:
        snprintf(text, sizeof(text), "box %s (%ld,%ld,%ld,%ld) corner %d", inks[s.fill],
                 s.box.left, s.box.top, s.box.right, s.box.bottom, s.corner);
        return text;
    case ShapeDot:
        snprintf(text, sizeof(text), "dot %s/%s (%d,%d) r %d", inks[s.fill], inks[s.outline],
                 s.cx, s.cy, s.radius);
        return text;
    case ShapeArc:
    // Both kinds keep their bounding box in box, and the start and end of the curve in points[0]
    // and points[1].
    case ShapeChord:
        snprintf(text, sizeof(text), "%s %s/%s pen %d (%ld,%ld,%ld,%ld) from (%ld,%ld) to (%ld,%ld)",
                 s.kind == ShapeArc ? "arc" : "chord", inks[s.fill], inks[s.outline], s.penWidth,
                 s.box.left, s.box.top, s.box.right, s.box.bottom, s.points[0].x, s.points[0].y,
                 s.points[1].x, s.points[1].y);
        return text;
    case ShapeLine:
        snprintf(text, sizeof(text), "line %s pen %d (%ld,%ld) to (%ld,%ld)", inks[s.outline],
                 s.penWidth, s.points[0].x, s.points[0].y, s.points[1].x, s.points[1].y);
        return text;
    case ShapeEllipse:
        snprintf(text, sizeof(text), "ellipse %s%s pen %d (%ld,%ld,%ld,%ld)", inks[s.outline],
                 s.hollow ? " hollow" : "", s.penWidth, s.box.left, s.box.top, s.box.right,
                 s.box.bottom);
        return text;
    case ShapeText:
        snprintf(text, sizeof(text), "text %ls %s (%ld,%ld,%ld,%ld)", s.text,
                 s.largeFont ? "large" : "small", s.box.left, s.box.top, s.box.right,
                 s.box.bottom);
        return text;
    }
    return "?";
}

std::vector<std::string> shapesOf(const wchar_t* label) {
    // linkIconShapes gets no capacity, so the array must have IconShapeMax elements.
    IconShape shapes[IconShapeMax];
    // Link slot 1 of the standard window: (932, 70, 976, 114).
    int count = linkIconShapes(label, 954, 92, 22, shapes);
    std::vector<std::string> out;
    for (int i = 0; i < count; i++) {
        out.push_back(describe(shapes[i]));
    }
    return out;
}

}  // namespace

TEST(LinkIcon, WorkedExampleAtScaleOne) {
    struct Case {
        const wchar_t* label;
        std::vector<std::string> shapes;
    } cases[] = {
        {L"facebook", {"text f large (932,74,976,114)"}},
        {L"telegram",
         {"polygon glyph (940,90) (967,81) (960,105) (951,96)",
          "polygon fold (951,96) (967,81) (954,103)"}},
        {L"youtube", {"polygon glyph (947,82) (965,92) (947,101)"}},
        {L"discord",
         {"box glyph (940,83,967,103) corner 13", "dot disc/disc (948,93) r 3",
          "dot disc/disc (959,93) r 3"}},
        {L"support",
         {"arc glyph/glyph pen 3 (943,81,965,103) from (965,92) to (943,92)",
          "line glyph pen 3 (964,99) to (957,105)", "box glyph (939,90,946,101) corner 4",
          "box glyph (961,90,968,101) corner 4", "dot glyph/glyph (955,105) r 2"}},
        {L"community",
         {"ellipse glyph pen 1 (941,85,947,91)",
          "chord glyph/glyph pen 1 (938,94,950,106) from (950,100) to (938,100)",
          "ellipse glyph pen 1 (960,85,966,91)",
          "chord glyph/glyph pen 1 (957,94,969,106) from (969,100) to (957,100)",
          "dot glyph/disc (954,86) r 5",
          "chord glyph/disc pen 1 (946,93,962,110) from (962,102) to (946,102)"}},
        {L"zalo", {"text Zalo small (932,70,976,114)"}},
        {L"guide",
         {"polygon glyph (940,82) (953,84) (953,103) (940,100)",
          "polygon glyph (967,82) (954,84) (954,103) (967,100)",
          "line disc pen 1 (954,84) to (954,102)", "line disc pen 1 (943,88) to (950,88)",
          "line disc pen 1 (957,88) to (964,88)", "line disc pen 1 (943,93) to (950,93)",
          "line disc pen 1 (957,93) to (964,93)", "line disc pen 1 (943,97) to (950,97)",
          "line disc pen 1 (957,97) to (964,97)"}},
        {L"", {"ellipse glyph hollow pen 3 (941,79,967,105)",
               "ellipse glyph hollow pen 3 (948,79,960,105)",
               "line glyph pen 3 (941,92) to (967,92)"}},
    };
    // The vectors compare in count, order and text. Order counts because shapes overlap: the
    // discord eyes are in disc ink and would vanish under the glyph box if they were painted
    // before it.
    for (const Case& c : cases) {
        EXPECT_EQ(c.shapes, shapesOf(c.label)) << narrow(c.label);
    }
}

TEST(LinkIcon, LabelsMatchExactlyElseTheGlobe) {
    std::vector<std::string> globe = shapesOf(L"");
    for (const wchar_t* label : {L"Facebook", L"facebook ", L"YouTube", L"web", L"guides",
                                 L"zal", L"\u00E9"}) {
        EXPECT_EQ(globe, shapesOf(label)) << narrow(label);
    }
    // Without this the loop would also pass if every label gave the globe.
    EXPECT_NE(globe, shapesOf(L"youtube"));
}

TEST(LinkIcon, SmallScaleKeepsPensAtLeastOnePixel) {
    // At scale 0.75 the button is 33 wide: r = 16, u = 1.6.
    IconShape shapes[IconShapeMax];
    int count = linkIconShapes(L"guide", 50, 50, 16, shapes);
    // The first two shapes of the guide are its filled pages; the pen lines start at index 2.
    // Their pen is already 1 at r = 22, so a smaller scale must not truncate it to 0.
    for (int i = 2; i < count; i++) {
        EXPECT_EQ(1, shapes[i].penWidth) << i;
    }
    count = linkIconShapes(L"", 50, 50, 16, shapes);
    // The same rule at r = 22, u = 2.2 gives trunc(3.3) = 3, the globe's pen in the worked
    // example.
    EXPECT_EQ(2, shapes[0].penWidth);  // trunc(1.5 * 1.6)
}

namespace {

// Paints in its constructor, so the pixels stay as they were even when a later LinkCanvas resets
// the shared launcher state.
struct LinkCanvas {
    // One frame with link 1 labelled label at (932, 70, 976, 114).
    LinkCanvas(const wchar_t* label, bool hovered) : canvas(1000, 620) {
        resetForTest();
        createFonts();
        wcscpy(launcher.linkLabels[0], label);
        wcscpy(launcher.linkUrls[0], L"https://example.com/");
        // The remaining elements become false, so link 1 is the one slot laid out as present.
        bool links[LinkCount] = {true};
        computeLayout(1000, 620, false, links, launcher.hitRects);
        launcher.hoverIndex = hovered ? HitLink1 : -1;
        // Black is none of the button colours expected here, so a pixel that still reads 0x000000
        // was not painted.
        canvas.fill(0x000000);
        paintLinkButtons(canvas.dc);
    }
    Canvas canvas;
};

}  // namespace

TEST(LinkButtons, DiscsAndIconPointsOfTheWorkedExample) {
    struct Point {
        int x, y;
        uint32_t colour;
    };
    struct Case {
        const wchar_t* label;
        bool hovered;
        std::vector<Point> points;
    } cases[] = {
        // Disc (932, 70, 977, 115): gold rim, dark fill, globe inside.
        {L"", false,
         {{954, 70, 0xCEA85C}, {976, 92, 0xCEA85C}, {954, 114, 0xCEA85C}, {954, 74, 0x0E0E10},
          {945, 92, 0xCEA85C}, {954, 79, 0xCEA85C}, {931, 92, 0x000000}}},
        {L"", true, {{954, 74, 0x9E1E1E}, {945, 92, 0xE4C47E}, {954, 70, 0xCEA85C}}},
        {L"telegram", false, {{957, 93, 0x604E2E}, {945, 90, 0xCEA85C}}},
        {L"youtube", false, {{953, 92, 0xCEA85C}, {944, 92, 0x0E0E10}}},
        {L"discord", false, {{944, 99, 0xCEA85C}, {948, 93, 0x0E0E10}, {959, 93, 0x0E0E10}}},
        // Hovered: the front person is outlined in the hovered disc fill.
        {L"community", true, {{954, 81, 0x9E1E1E}, {954, 86, 0xE4C47E}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.label) + (c.hovered ? " hovered" : ""));
        LinkCanvas frame(c.label, c.hovered);
        for (const Point& p : c.points) {
            // Points are picked from the shape numbers: the front head of community is a dot at
            // (954,86) with r 5, so its outline is met at y = 86 - 5 = 81, and its centre shows
            // the glyph colour.
            EXPECT_EQ(hexColour(p.colour), hexColour(frame.canvas.at(p.x, p.y)))
                << p.x << "," << p.y;
        }
    }
}

TEST(LinkButtons, HoverCaptionLeftOfTheButton) {
    RECT button = {932, 70, 976, 114};
    resetForTest();
    RECT box = linkCaptionBox(button);
    // The box ends 8 pixels left of the button, 932 - 8 = 924, and is centred on its height: (78 +
    // 106) / 2 = 92, as is (70 + 114) / 2.
    EXPECT_EQ(836, box.left);
    EXPECT_EQ(78, box.top);
    EXPECT_EQ(924, box.right);
    EXPECT_EQ(106, box.bottom);

    LinkCanvas labelled(L"facebook", true);
    // Middle of the top edge, then of the left edge, then just inside the border; the last check
    // looks for the text colour anywhere in the box.
    EXPECT_EQ(0xCEA85Cu, labelled.canvas.at(880, 78));
    EXPECT_EQ(0xCEA85Cu, labelled.canvas.at(836, 92));
    EXPECT_EQ(0x0E0E10u, labelled.canvas.at(838, 92));
    EXPECT_TRUE(anyPixel(labelled.canvas, box, 0xE8E2D4));

    // An empty label gives an empty box.
    LinkCanvas empty(L"", true);
    EXPECT_EQ(0xCEA85Cu, empty.canvas.at(880, 78));
    EXPECT_FALSE(anyPixel(empty.canvas, box, 0xE8E2D4));

    // No hover, no caption.
    LinkCanvas idle(L"facebook", false);
    EXPECT_EQ(0x000000u, idle.canvas.at(880, 78));
}

TEST(LinkButtons, SlotsWithoutUrlAreNotDrawn) {
    resetForTest();
    createFonts();
    wcscpy(launcher.linkUrls[1], L"https://example.com/");
    // The second slot has the URL, so the test also shows that it keeps its own place and does not
    // move up into the empty first one.
    bool links[LinkCount] = {false, true};
    computeLayout(1000, 620, false, links, launcher.hitRects);
    Canvas canvas(1000, 620);
    canvas.fill(0x000000);
    paintLinkButtons(canvas.dc);
    EXPECT_EQ(0x000000u, canvas.at(954, 70));
    // Top rim of the second button, 126 - 70 = 56 pixels below that of the first.
    EXPECT_EQ(0xCEA85Cu, canvas.at(954, 126));
}
