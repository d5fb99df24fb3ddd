// The window with the demo's Vietnamese texts: every letter they use has a
// glyph in the font it is drawn with, and the texts land where the English
// ones do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Canvas.h"
#include "TestSupport.h"
#include "app/LauncherState.h"
#include "app/Startup.h"
#include "app/TextsInUse.h"
#include "ui/Frame.h"
#include "ui/Layout.h"
#include "ui/ProgressPanel.h"
#include "app/LauncherStrings.h"

namespace {

// The demo's own file, as the publisher serves it.
std::string demoStrings() {
    std::string text;
    // The path climbs two folders from the test data folder to reach the file under tools.
    readFileBytes(testDataPath(L"..\\..\\tools\\demo\\strings.txt"), &text);
    return text;
}

// Characters of text that font has no glyph for.
std::wstring missingGlyphs(HFONT font, const wchar_t* text) {
    // Nothing is drawn here; the canvas only supplies a device context to select the font into.
    Canvas canvas(4, 4);
    HGDIOBJ old = SelectObject(canvas.dc, font);
    std::wstring missing;
    int length = (int)wcslen(text);
    // The extra element keeps the buffer non-empty for an empty text.
    std::vector<WORD> glyphs((size_t)length + 1);
    if (GetGlyphIndicesW(canvas.dc, text, length, glyphs.data(),
                         GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR) {
        // A failed lookup counts every character as missing, and the condition of the loop below
        // then skips it, since missing already equals text.
        missing = text;
    }
    for (int i = 0; i < length && missing != text; i++) {
        // With GGI_MARK_NONEXISTING_GLYPHS the index 0xFFFF marks a character that the font lacks.
        // A space is let through because it has nothing to show.
        if (glyphs[(size_t)i] == 0xFFFF && text[i] != L' ') {
            missing += text[i];
        }
    }
    // Puts the former font back before canvas goes out of scope, so that its context no longer
    // holds the caller's font.
    SelectObject(canvas.dc, old);
    return missing;
}

}  // namespace

TEST(VietnameseWindow, EveryDemoTextHasItsGlyphs) {
    resetForTest();
    createFonts();
    std::string text = demoStrings();
    ASSERT_FALSE(text.empty());
    TextSet set;
    parseLauncherStrings(text.c_str(), &set);
    for (int i = 0; i < TextCount; i++) {
        // A text equal to the English one counts as a failure, so each entry of textTable needs a
        // translation that differs from it.
        EXPECT_NE(std::wstring(textTable[i].english), std::wstring(set.text[i]))
            << "not translated or refused: " << textTable[i].key;
    }
    // These pairs are kept by hand: when a text is to be drawn in another font, its row must
    // change too, or the wrong font gets checked.
    struct Use {
        TextId id;
        HFONT font;
    } uses[] = {
        {TextStartGame, launcher.startFont},    {TextRetry, launcher.labelFont},
        {TextRepair, launcher.labelFont},       {TextTotalProgress, launcher.labelFont},
        {TextUpToDate, launcher.labelFont},     {TextReadyVersion, launcher.labelFont},
        {TextNewsHeading, launcher.labelFont},  {TextNewsVersion, launcher.versionFont},
        {TextNewsWelcome, launcher.bodyFont},   {TextChecking, launcher.labelFont},
        {TextCheckingAll, launcher.labelFont},  {TextServerUnreachable, launcher.labelFont},
        {TextOlderUpdate, launcher.labelFont},  {TextDiskSpace, launcher.labelFont},
        {TextPause, launcher.labelFont},        {TextResume, launcher.labelFont},
        {TextPaused, launcher.labelFont},
    };
    for (const Use& use : uses) {
        // Comparing with an empty string makes a failure print the missing characters themselves.
        EXPECT_EQ(L"", missingGlyphs(use.font, set.text[use.id])) << textTable[use.id].key;
    }
}

TEST(VietnameseWindow, StatusCaptionsAndPanelAreDrawn) {
    resetForTest();
    createFonts();
    bool links[LinkCount] = {};
    computeLayout(1000, 620, false, links, launcher.hitRects);
    // The texts must be in place before setStatusText, because the caption is compared straight
    // after that call.
    applyStringsText(demoStrings().c_str());
    setStatusText(0, TextCheckingAll, 12, 40);
    EXPECT_STREQ(L"\u0110ang ki\u1EC3m tra to\u00E0n b\u1ED9 t\u1EC7p tr\u00F2 ch\u01A1i 12 / 40",
                 launcher.statusText);
    // The checks for the Retry and Repair captions below are made for this phase, so it is set
    // before painting.
    storePhase(Failed);
    Canvas canvas(1000, 620);
    paintScene(canvas.dc, 1000, 620);

    ProgressGeometry g = progressGeometry(1000, 620);
    EXPECT_TRUE(anyPixel(canvas, g.status, 0xE4C47E)) << "no status text";
    EXPECT_TRUE(anyPixel(canvas, g.totalRow, 0xE8E2D4)) << "no total label";
    EXPECT_TRUE(anyPixel(canvas, g.repair, 0xCEA85C)) << "no Repair caption";
    EXPECT_TRUE(anyPixel(canvas, launcher.hitRects[HitRetry], 0xCEA85C)) << "no Retry caption";
    EXPECT_TRUE(anyPixel(canvas, launcher.hitRects[HitStart], 0xE4C47E)) << "no Start caption";
    // The status text keeps left of the Repair button.
    RECT gap = {g.status.right, g.status.top, g.repair.left, g.status.bottom};
    // A caption running past its rectangle would leave its colour in this strip between the text
    // and the button.
    EXPECT_FALSE(anyPixel(canvas, gap, 0xE4C47E));
}
