/*
 * Builds link icons in two stages: linkIconShapes picks a builder by label and fills a list of
 * shapes, and drawShape renders each entry with GDI. The builders place points around the button
 * centre in units of u, a tenth of the radius, and store inks instead of colours, so geometry does
 * not depend on hover. List order is paint order, so details such as eyes, folds and page lines
 * must follow the shapes they lie on.
 */
#include "ui/LinkIcon.h"

#include <string.h>
#include <wchar.h>

#include "app/LauncherState.h"
#include "ui/GdiSelect.h"
#include "ui/Primitives.h"

// Icon lengths are multiples of u = r / 10 in single precision. Some
// coordinates are formed in single precision (centre + k * u as floats),
// the others in double; both are truncated toward zero. The two differ by
// a pixel where the sum lands next to an integer, so each coordinate keeps
// the precision its drawing was designed with.
static int atSingle(int c, float k, float u) {
    return (int)((float)c + k * u);
}

// With c = 100, k = -5 and r = 22 the two helpers differ: u is slightly above 2.2 as a float, so
// atSingle rounds the sum to 89, while the double sum stays just below 89 and truncates to 88.
static int atDouble(int c, double k, float u) {
    return (int)((double)c + k * (double)u);
}

static int lengthSingle(float k, float u) {
    return (int)(k * u);
}

static int lengthDouble(double k, float u) {
    return (int)(k * (double)u);
}

// Truncation can turn a thin stroke into width 0: at r = 5, 1.6 * u is 0.8. This keeps it at one
// pixel.
static int atLeastOne(int width) {
    return width < 1 ? 1 : width;
}

static RECT rectOf(int left, int top, int right, int bottom) {
    RECT r = {left, top, right, bottom};
    return r;
}

static POINT pointOf(int x, int y) {
    POINT p = {x, y};
    return p;
}

// Appends to an array owned by the caller, starting at count. Each builder has to stay within
// IconShapeMax; the longest, guide, adds two pages, one spine and six text lines, 9 of the 10
// places. A longer icon needs a larger IconShapeMax.
struct ShapeList {
    IconShape* shapes;
    int count;

    IconShape& add(IconShapeKind kind, IconInk fill, IconInk outline) {
        IconShape& s = shapes[count++];
        // The caller's array may be uninitialised, so fields that a kind does not set must be
        // cleared here; drawShape relies on hollow being false unless a builder sets it.
        memset(&s, 0, sizeof(s));
        s.kind = kind;
        s.fill = fill;
        s.outline = outline;
        s.penWidth = 1;
        return s;
    }
    void polygon(IconInk ink, POINT a, POINT b, POINT c) {
        IconShape& s = add(ShapePolygon, ink, ink);
        s.points[0] = a;
        s.points[1] = b;
        s.points[2] = c;
        s.pointCount = 3;
    }
    void polygon(IconInk ink, POINT a, POINT b, POINT c, POINT d) {
        polygon(ink, a, b, c);
        // The three-point form has just added the shape, so it is the last entry and needs only
        // its fourth point and the new count.
        shapes[count - 1].points[3] = d;
        shapes[count - 1].pointCount = 4;
    }
    void roundBox(IconInk ink, RECT box, int corner) {
        IconShape& s = add(ShapeRoundBox, ink, ink);
        s.box = box;
        s.corner = corner;
    }
    void dot(IconInk fill, IconInk outline, int cx, int cy, int radius) {
        IconShape& s = add(ShapeDot, fill, outline);
        s.cx = cx;
        s.cy = cy;
        s.radius = radius;
    }
    void line(IconInk ink, int width, POINT from, POINT to) {
        IconShape& s = add(ShapeLine, ink, ink);
        // A line has no interior, so hollow makes drawShape select the stock null brush instead of
        // creating one.
        s.hollow = true;
        s.penWidth = width;
        s.points[0] = from;
        s.points[1] = to;
        s.pointCount = 2;
    }
    void curve(IconShapeKind kind, IconInk fill, IconInk outline, int width, RECT box,
               POINT from, POINT to) {
        IconShape& s = add(kind, fill, outline);
        // An arc is a pen stroke only.
        s.hollow = kind == ShapeArc;
        s.penWidth = width;
        s.box = box;
        s.points[0] = from;
        s.points[1] = to;
        s.pointCount = 2;
    }
    void ellipse(IconInk ink, int width, bool hollow, RECT box) {
        IconShape& s = add(ShapeEllipse, ink, ink);
        s.penWidth = width;
        s.hollow = hollow;
        s.box = box;
    }
    void text(const wchar_t* text, bool large, RECT box, UINT flags) {
        IconShape& s = add(ShapeText, InkGlyph, InkGlyph);
        // Only the pointer is kept, so the text must outlive the list; the callers here pass
        // string literals.
        s.text = text;
        s.largeFont = large;
        s.box = box;
        s.textFlags = flags;
    }
};

static void telegram(ShapeList& list, int cx, int cy, float u) {
    POINT tail = pointOf(atSingle(cx, -1, u), atSingle(cy, 2, u));
    POINT nose = pointOf(atSingle(cx, 6, u), atSingle(cy, -5, u));
    list.polygon(InkGlyph, pointOf(atSingle(cx, -6, u), atDouble(cy, -0.5, u)), nose,
                 pointOf(atSingle(cx, 3, u), atSingle(cy, 6, u)), tail);
    // The fold shares the tail and nose points with the body, so their edges meet exactly, and it
    // comes second to lie on top.
    list.polygon(InkFold, tail, nose, pointOf(cx, atSingle(cy, 5, u)));
}

static void youtube(ShapeList& list, int cx, int cy, float u) {
    list.polygon(InkGlyph, pointOf(atSingle(cx, -3, u), atDouble(cy, -4.5, u)),
                 pointOf(atSingle(cx, 5, u), cy),
                 pointOf(atSingle(cx, -3, u), atDouble(cy, 4.5, u)));
}

static void discord(ShapeList& list, int cx, int cy, float u) {
    list.roundBox(InkGlyph,
                  rectOf(atSingle(cx, -6, u), atSingle(cy, -4, u), atSingle(cx, 6, u),
                         atSingle(cy, 5, u)),
                  lengthSingle(6, u));
    // The eyes use the disc ink, so they look like holes and follow the disc colour on hover. At r
    // = 22 their radius is 3.
    int eye = lengthDouble(1.5, u);
    list.dot(InkDisc, InkDisc, atDouble(cx, -2.5, u), atDouble(cy, 0.5, u), eye);
    list.dot(InkDisc, InkDisc, atDouble(cx, 2.5, u), atDouble(cy, 0.5, u), eye);
}

static void support(ShapeList& list, int cx, int cy, float u) {
    int pen = atLeastOne(lengthDouble(1.6, u));
    int a = lengthDouble(5.2, u);
    // GDI draws arcs counterclockwise by default, so going from the right point to the left one
    // gives the upper half, the headband. Swapping the points would give the lower half.
    list.curve(ShapeArc, InkGlyph, InkGlyph, pen, rectOf(cx - a, cy - a, cx + a, cy + a),
               pointOf(cx + a, cy), pointOf(cx - a, cy));
    list.line(InkGlyph, pen, pointOf(atDouble(cx, 4.6, u), atDouble(cy, 3.5, u)),
              pointOf(atDouble(cx, 1.5, u), atDouble(cy, 6.2, u)));
    int corner = (int)(u + u);
    list.roundBox(InkGlyph,
                  rectOf(atDouble(cx, -6.6, u), atDouble(cy, -0.5, u), atDouble(cx, -3.4, u),
                         atDouble(cy, 4.5, u)),
                  corner);
    list.roundBox(InkGlyph,
                  rectOf(atDouble(cx, 3.4, u), atDouble(cy, -0.5, u), atDouble(cx, 6.6, u),
                         atDouble(cy, 4.5, u)),
                  corner);
    list.dot(InkGlyph, InkGlyph, atDouble(cx, 0.8, u), atDouble(cy, 6.2, u),
             lengthDouble(1.2, u));
}

static void community(ShapeList& list, int cx, int cy, float u) {
    int y0 = atDouble(cy, -1.6, u);
    int h = lengthDouble(1.7, u);
    int w = lengthDouble(2.8, u);
    int yc = atDouble(cy, 3.8, u);
    // m takes the values -1 and 1, one side figure each; at cx = 100 and r = 22 their centres are
    // x = 90 and x = 109.
    for (int m = -1; m <= 1; m += 2) {
        int x = atDouble(cx, m * 4.4, u);
        list.ellipse(InkGlyph, 1, false, rectOf(x - h, y0 - h, x + h, y0 + h));
        // The chord runs counterclockwise from right to left, so it fills the upper half of the
        // ellipse, shoulders with a flat base at yc.
        list.curve(ShapeChord, InkGlyph, InkGlyph, 1,
                   rectOf(x - w, atDouble(cy, 1, u), x + w, atDouble(cy, 6.6, u)),
                   pointOf(x + w, yc), pointOf(x - w, yc));
    }
    // The front person is outlined in the disc colour to stand apart.
    list.dot(InkGlyph, InkDisc, cx, atDouble(cy, -2.4, u), lengthDouble(2.5, u));
    // The front figure is added after the side ones because its shoulders overlap theirs and must
    // cover them.
    int v = lengthDouble(3.8, u);
    int yf = atDouble(cy, 4.6, u);
    list.curve(ShapeChord, InkGlyph, InkDisc, 1,
               rectOf(cx - v, atDouble(cy, 0.9, u), cx + v, atDouble(cy, 8.4, u)),
               pointOf(cx + v, yf), pointOf(cx - v, yf));
}

static void guide(ShapeList& list, int cx, int cy, float u) {
    // The same four points are mirrored by side, leaving 0.4 * u free on either side of the centre
    // for the spine.
    for (int side = -1; side <= 1; side += 2) {
        list.polygon(InkGlyph, pointOf(atSingle(cx, side * 6.0f, u), atDouble(cy, -4.2, u)),
                     pointOf(atDouble(cx, side * 0.4, u), atDouble(cy, -3.2, u)),
                     pointOf(atDouble(cx, side * 0.4, u), atSingle(cy, 5, u)),
                     pointOf(atSingle(cx, side * 6.0f, u), atSingle(cy, 4, u)));
    }
    int pen = atLeastOne(lengthDouble(0.9, u));
    list.line(InkDisc, pen, pointOf(cx, atDouble(cy, -3.3, u)),
              pointOf(cx, atDouble(cy, 4.6, u)));
    for (int j = 0; j < 3; j++) {
        double row = ((double)cy - 1.5 * (double)u) + 2.0 * j * (double)u;
        int y = (int)row;
        // The inner end is derived from the already truncated y, so both pages slope equally. At r
        // = 22 the 0.88 is lost and the line stays level; at r = 30 it drops one pixel.
        int y2 = (int)((double)y + 0.4 * (double)u);
        list.line(InkDisc, pen, pointOf(atDouble(cx, -4.8, u), y),
                  pointOf(atDouble(cx, -1.4, u), y2));
        list.line(InkDisc, pen, pointOf(atDouble(cx, 1.4, u), y2),
                  pointOf(atDouble(cx, 4.8, u), y));
    }
}

static void globe(ShapeList& list, int cx, int cy, float u) {
    int pen = atLeastOne(lengthDouble(1.5, u));
    int g = lengthSingle(6, u);
    list.ellipse(InkGlyph, pen, true, rectOf(cx - g, cy - g, cx + g, cy + g));
    // Half the width at the same height makes the inner ellipse a meridian. At r = 22, g is 13 and
    // the half width is 6.
    list.ellipse(InkGlyph, pen, true, rectOf(cx - g / 2, cy - g, cx + g / 2, cy + g));
    list.line(InkGlyph, pen, pointOf(cx - g, cy), pointOf(cx + g, cy));
}

int linkIconShapes(const wchar_t* label, int cx, int cy, int r, IconShape shapes[IconShapeMax]) {
    ShapeList list = {shapes, 0};
    float u = (float)r / 10.0f;
    RECT button = rectOf(cx - r, cy - r, cx + r, cy + r);
    if (wcscmp(label, L"facebook") == 0) {
        // Lowering only the top edge moves the vertically centred letter down by half as much: at
        // r = 22 the edge moves 4 pixels and the letter about 2.
        button.top += (int)(u + u);
        list.text(L"f", true, button, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    } else if (wcscmp(label, L"telegram") == 0) {
        telegram(list, cx, cy, u);
    } else if (wcscmp(label, L"youtube") == 0) {
        youtube(list, cx, cy, u);
    } else if (wcscmp(label, L"discord") == 0) {
        discord(list, cx, cy, u);
    } else if (wcscmp(label, L"support") == 0) {
        support(list, cx, cy, u);
    } else if (wcscmp(label, L"community") == 0) {
        community(list, cx, cy, u);
    } else if (wcscmp(label, L"zalo") == 0) {
        list.text(L"Zalo", false, button, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    } else if (wcscmp(label, L"guide") == 0) {
        guide(list, cx, cy, u);
    } else {
        globe(list, cx, cy, u);
    }
    return list.count;
}

static COLORREF inkColour(IconInk ink, COLORREF glyph, COLORREF disc) {
    if (ink == InkDisc) {
        return disc;
    }
    if (ink == InkFold) {
        return RGB(0x60, 0x4E, 0x2E);
    }
    return glyph;
}

// The first switch handles kinds that need no pen or brush from here and returns; the others fall
// through to the pen and brush below. A new kind needs a case in one of the two, or it draws
// nothing.
static void drawShape(HDC dc, const IconShape& s, COLORREF glyph, COLORREF disc) {
    COLORREF fill = inkColour(s.fill, glyph, disc);
    COLORREF outline = inkColour(s.outline, glyph, disc);
    switch (s.kind) {
    case ShapePolygon:
        // Only the fill is passed on, so a polygon's outline ink has no effect.
        fillPolygon(dc, s.points, s.pointCount, fill);
        return;
    case ShapeRoundBox:
        drawRoundBox(dc, &s.box, s.corner, fill, outline);
        return;
    case ShapeDot:
        drawDot(dc, s.cx, s.cy, s.radius, fill, outline);
        return;
    case ShapeText: {
        GdiSelect font(dc, s.largeFont ? launcher.glyphFontLarge : launcher.glyphFontSmall,
                       false);
        SetTextColor(dc, glyph);
        // DrawTextW takes a writable rectangle, while the shape is const, hence the copy.
        RECT box = s.box;
        DrawTextW(dc, s.text, -1, &box, s.textFlags);
        return;
    }
    default:
        break;
    }
    GdiSelect pen(dc, CreatePen(PS_SOLID, s.penWidth, outline), true);
    // The last argument is true only for the brush from solidBrush; the null brush is a stock
    // object and is not handed over for deletion.
    GdiSelect brush(dc, s.hollow ? GetStockObject(NULL_BRUSH) : solidBrush(fill), !s.hollow);
    const RECT& b = s.box;
    const POINT* p = s.points;
    switch (s.kind) {
    case ShapeArc:
        Arc(dc, b.left, b.top, b.right, b.bottom, p[0].x, p[0].y, p[1].x, p[1].y);
        break;
    case ShapeLine:
        MoveToEx(dc, p[0].x, p[0].y, nullptr);
        LineTo(dc, p[1].x, p[1].y);
        break;
    case ShapeEllipse:
        Ellipse(dc, b.left, b.top, b.right, b.bottom);
        break;
    case ShapeChord:
        Chord(dc, b.left, b.top, b.right, b.bottom, p[0].x, p[0].y, p[1].x, p[1].y);
        break;
    default:
        break;
    }
}

// disc has to be the colour the button's disc was painted with, or the InkDisc details stop
// looking like gaps.
void drawLinkIcon(HDC dc, const wchar_t* label, int cx, int cy, int r, COLORREF glyph,
                  COLORREF disc) {
    IconShape shapes[IconShapeMax];
    int count = linkIconShapes(label, cx, cy, r, shapes);
    for (int i = 0; i < count; i++) {
        drawShape(dc, shapes[i], glyph, disc);
    }
}
