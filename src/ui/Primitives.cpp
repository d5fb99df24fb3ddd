#include "ui/Primitives.h"

#include "app/LauncherState.h"

int emblemTileInset(int width) {
    return width / 9 + 1;
}

void drawEmblemTile(HDC dc, const RECT* rect) {
    HBRUSH fill = CreateSolidBrush(RGB(0xD2, 0x4A, 0x7C));
    HPEN outline = CreatePen(PS_SOLID, 1, RGB(0x80, 0x22, 0x48));
    HGDIOBJ oldBrush = SelectObject(dc, fill);
    HGDIOBJ oldPen = SelectObject(dc, outline);
    RoundRect(dc, rect->left, rect->top, rect->right, rect->bottom, 4, 4);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(outline);
    DeleteObject(fill);

    int k = emblemTileInset(rect->right - rect->left);
    HPEN border = CreatePen(PS_SOLID, 1, RGB(0xEC, 0xD6, 0xBE));
    oldPen = SelectObject(dc, border);
    oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, rect->left + k, rect->top + k, rect->right - k, rect->bottom - k);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(border);

    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0xF4, 0xE4, 0xCE));
    HGDIOBJ oldFont = SelectObject(dc, launcher.emblemFont);
    wchar_t glyph[2] = {EmblemCharacter, 0};
    RECT area = *rect;
    DrawTextW(dc, glyph, 1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);
}
