// The drawn icons of the link buttons. The geometry is a list of shapes
// computed from the label, the button centre and radius, so that it can be
// checked without drawing; drawLinkIcon renders that list.
#pragma once

#include <windows.h>

enum IconShapeKind {
    ShapePolygon,   // points[0..pointCount), brush and 1-pixel pen of the fill ink
    ShapeRoundBox,  // drawRoundBox over box with corner, fill and outline inks
    ShapeDot,       // drawDot at (cx, cy) with radius, fill and outline inks
    ShapeArc,       // Arc in box from points[0] to points[1], pen of penWidth
    ShapeLine,      // MoveToEx points[0], LineTo points[1], pen of penWidth
    ShapeEllipse,   // Ellipse over box; hollow or filled, pen of penWidth
    ShapeChord,     // Chord in box from points[0] to points[1]
    ShapeText,      // text in box, in the large or small glyph font
};

// Which of the two colours of the button a shape takes; the telegram fold
// has its own fixed colour.
enum IconInk { InkGlyph, InkDisc, InkFold };

struct IconShape {
    IconShapeKind kind;
    IconInk fill;
    IconInk outline;
    bool hollow;
    int penWidth;
    POINT points[4];
    int pointCount;
    RECT box;
    int corner;
    int cx, cy, radius;
    const wchar_t* text;
    bool largeFont;
    UINT textFlags;
};

const int IconShapeMax = 10;

// Up to IconShapeMax shapes, in drawing order; returns how many. The label
// picks the icon by exact, case-sensitive comparison; any other label gets
// the globe.
int linkIconShapes(const wchar_t* label, int cx, int cy, int r, IconShape shapes[IconShapeMax]);

// Draws the icon centred on (cx, cy) for a button of radius r.
void drawLinkIcon(HDC dc, const wchar_t* label, int cx, int cy, int r, COLORREF glyph,
                  COLORREF disc);
