/*
 * Paints the program's icons with QPainter calls at run time, so no image files are loaded. Draw
 * sets up a transparent square pixmap and a scaled painter, then hands it to one of the Paint
 * functions, which draws its picture in grid units. Icon and the public functions at the end
 * choose the painter and gather the sizes into a QIcon. Nothing is cached: a second request paints
 * the picture again. The results are QPixmaps, so a QGuiApplication must exist before any of them
 * is made.
 */
#include "gui/res/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>
#include <functional>

#include "gui/res/resource_ids.h"

namespace {

// The callback never sees the pixel size. At size 38 the scale is 2, so a pen 1 unit wide comes
// out 2 pixels wide.
QPixmap Draw(int size, const std::function<void(QPainter&)>& paint) {
    QPixmap pixmap(size, size);
    // A new QPixmap has undefined contents; without the fill, the places a picture leaves bare
    // would show garbage.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Every image is drawn on a 19 x 19 grid and scaled.
    p.scale(size / 19.0, size / 19.0);
    paint(p);
    return pixmap;
}

// Holds the picture at 19 pixels and at double that, each painted at its own resolution, so QIcon
// has a sharp one to pick on a high-density screen.
QIcon Icon(const std::function<void(QPainter&)>& paint) {
    QIcon icon;
    for (int size : {19, 38}) icon.addPixmap(Draw(size, paint));
    return icon;
}

const QColor kInk(40, 40, 48);

// A page with a folded corner.
void Page(QPainter& p, QRectF r, const QColor& fill = Qt::white) {
    // The outline cuts off the top right corner. For the rectangle 2.5, 1.5, 9 x 11 the right edge
    // is 11.5, so the cut runs from (7.5, 1.5) to (11.5, 5.5). The rectangle must be larger than
    // the fold both ways.
    QPainterPath path;
    const qreal fold = 4;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(kInk, 1));
    p.setBrush(fill);
    p.drawPath(path);
    // These two lines close the triangle of the turned-down corner.
    p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

// The first line is at y and the others follow at step: y 5 with three lines gives 5, 7.5 and 10.
// The bluish pen stays set on the painter afterwards, so callers choose their own pen before
// drawing on.
void TextLines(QPainter& p, qreal x, qreal y, qreal width, int count, qreal step = 2.5) {
    p.setPen(QPen(QColor(90, 110, 160), 1));
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(x, y + i * step), QPointF(x + width, y + i * step));
}

// A browser window with a globe: starts a browser.
void PaintNewBrowser(QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(230, 236, 248));
    // Edges lie on half units because a pen 1 unit wide, centred on 1.5, fills exactly the cell
    // from 1 to 2 and stays crisp at 19 pixels.
    p.drawRect(QRectF(1.5, 2.5, 15, 13));
    p.setBrush(QColor(60, 110, 200));
    p.drawRect(QRectF(1.5, 2.5, 15, 3));
    p.setBrush(QColor(70, 160, 220));
    p.drawEllipse(QRectF(6, 7, 7.5, 7.5));
    p.setPen(QPen(QColor(255, 255, 255), 0.8));
    p.drawLine(QPointF(6.2, 10.75), QPointF(13.3, 10.75));
    p.drawEllipse(QRectF(8.3, 7, 3, 7.5));
    // The star of "new".
    p.setPen(Qt::NoPen);
    // Ten points, outer and inner in turn. The star comes last so that it lies over the window's
    // top right corner.
    p.setBrush(QColor(250, 200, 30));
    QPainterPath star;
    star.moveTo(16, 0.5);
    star.lineTo(17.2, 3.3);
    star.lineTo(18.8, 3.3);
    star.lineTo(17.6, 4.6);
    star.lineTo(18.2, 7.2);
    star.lineTo(16, 5.6);
    star.lineTo(13.8, 7.2);
    star.lineTo(14.4, 4.6);
    star.lineTo(13.2, 3.3);
    star.lineTo(14.8, 3.3);
    star.closeSubpath();
    p.drawPath(star);
}

// A folder: the back with its tab first, then the lighter front flap over it. Both share the
// bottom edge; the flap's top leans 3 units to the right.
void PaintOpen(QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(240, 200, 90));
    QPainterPath back;
    back.moveTo(1.5, 4.5);
    back.lineTo(6.5, 4.5);
    back.lineTo(8, 6);
    back.lineTo(14.5, 6);
    back.lineTo(14.5, 15.5);
    back.lineTo(1.5, 15.5);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(QColor(250, 220, 120));
    QPainterPath front;
    front.moveTo(1.5, 15.5);
    front.lineTo(4.5, 8.5);
    front.lineTo(17.5, 8.5);
    front.lineTo(14.5, 15.5);
    front.closeSubpath();
    p.drawPath(front);
}

// A floppy disk. The white plate starts at the body's top edge and the grey one ends at its bottom
// edge, 16.5.
void PaintSave(QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(60, 90, 170));
    p.drawRect(QRectF(2.5, 2.5, 14, 14));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5, 2.5, 9, 6));
    p.setBrush(QColor(200, 200, 210));
    p.drawRect(QRectF(5.5, 11.5, 8, 5));
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRect(QRectF(11, 3.5, 1.8, 3.5));
}

// Scissors: the blades mirror each other and cross at x 9.5, the middle of the grid.
void PaintCut(QPainter& p) {
    p.setPen(QPen(kInk, 1.3));
    p.drawLine(QPointF(6, 2), QPointF(11.5, 12));
    p.drawLine(QPointF(13, 2), QPointF(7.5, 12));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(200, 40, 40), 1.5));
    p.drawEllipse(QRectF(3.5, 11.5, 5, 5));
    p.drawEllipse(QRectF(10.5, 11.5, 5, 5));
}

void PaintCopy(QPainter& p) {
    Page(p, QRectF(2.5, 1.5, 9, 11));
    TextLines(p, 4, 5, 5, 3);
    // The second page lies 5 units right and down; its white fill hides the part of the first page
    // beneath it.
    Page(p, QRectF(7.5, 6.5, 9, 11));
    TextLines(p, 9, 10, 5, 3);
}

void PaintPrint(QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5.5, 1.5, 8, 6));
    p.setBrush(QColor(190, 190, 200));
    p.drawRoundedRect(QRectF(1.5, 7.5, 16, 7), 1.5, 1.5);
    // Drawn after the body, so the printed sheet seems to come out of its front.
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5.5, 12.5, 8, 5));
    TextLines(p, 7, 14.5, 5, 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 190, 90));
    p.drawEllipse(QRectF(14, 9, 2, 2));
}

// A trace listing with a tick: what the trace records.
void PaintTraceContents(QPainter& p) {
    Page(p, QRectF(2.5, 1.5, 12, 16));
    TextLines(p, 7.5, 5, 5, 4, 3);
    p.setPen(QPen(QColor(30, 150, 60), 1.4));
    for (int i = 0; i < 4; ++i) {
        // The same start and step as the text lines above (5, 8, 11, 14), so each tick stands
        // beside its line; change both together.
        qreal y = 5 + i * 3;
        p.drawLine(QPointF(4, y - 0.3), QPointF(5, y + 0.8));
        p.drawLine(QPointF(5, y + 0.8), QPointF(6.6, y - 1.2));
    }
}

// A gear: the environment settings.
void PaintSettings(QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(150, 160, 175));
    QPainterPath gear;
    const QPointF c(9.5, 9.5);
    const int teeth = 8;
    // Sixteen steps of 22.5 degrees alternate between radius 8 (tooth) and 6 (gap). Each step adds
    // two points, 0.22 radians to either side, which makes the flat tops and bottoms.
    for (int i = 0; i < teeth * 2; ++i) {
        qreal angle = i * 3.14159265358979 / teeth;
        qreal r = (i % 2 == 0) ? 8 : 6;
        for (qreal d : {-0.22, 0.22}) {
            QPointF pt(c.x() + r * std::cos(angle + d), c.y() + r * std::sin(angle + d));
            // The first point has to be a moveTo: lineTo on an empty path would start from (0, 0)
            // and draw a spike to the corner.
            if (gear.elementCount() == 0) {
                gear.moveTo(pt);
            } else {
                gear.lineTo(pt);
            }
        }
    }
    gear.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(c, 2.5, 2.5);
    // The hole is cut out of the shape, so the background shows through it.
    p.drawPath(gear.subtracted(hole));
}

// A red stop sign: the break points.
void PaintBreakPoints(QPainter& p) {
    p.setPen(QPen(QColor(120, 0, 0), 1));
    p.setBrush(QColor(215, 40, 40));
    QPainterPath octagon;
    const QPointF c(9.5, 9.5);
    for (int i = 0; i < 8; ++i) {
        // The half step turns the octagon so that it has flat sides at top and bottom: the first
        // corner is at 22.5 degrees, about (16.9, 12.6).
        qreal angle = (i + 0.5) * 3.14159265358979 / 4;
        QPointF pt(c.x() + 8 * std::cos(angle), c.y() + 8 * std::sin(angle));
        if (i == 0) {
            octagon.moveTo(pt);
        } else {
            octagon.lineTo(pt);
        }
    }
    octagon.closeSubpath();
    p.drawPath(octagon);
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(QPointF(5.5, 9.5), QPointF(13.5, 9.5));
}

void PaintAbout(QPainter& p) {
    p.setPen(QPen(QColor(30, 70, 160), 1));
    p.setBrush(QColor(230, 238, 255));
    p.drawEllipse(QRectF(1.5, 1.5, 16, 16));
    QFont font;
    font.setBold(true);
    // A pixel size is in grid units here and scales with the painter: 13 becomes 26 pixels in the
    // 38-pixel image.
    font.setPixelSize(13);
    p.setFont(font);
    p.setPen(QColor(30, 70, 160));
    p.drawText(QRectF(1.5, 1.5, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
}

// The program: a magnifier over a trace.
void PaintProgram(QPainter& p) {
    Page(p, QRectF(1.5, 1.5, 12, 16));
    TextLines(p, 3.5, 5, 8, 4, 3);
    p.setPen(QPen(QColor(30, 60, 140), 2));
    // The alpha of 180 lets the text lines show through the lens.
    p.setBrush(QColor(200, 225, 255, 180));
    p.drawEllipse(QRectF(8, 7, 7, 7));
    p.drawLine(QPointF(14, 13), QPointF(17.5, 16.5));
}

void PaintDocument(QPainter& p) {
    Page(p, QRectF(3.5, 1.5, 12, 16));
    TextLines(p, 5.5, 5, 8, 5, 2.5);
}

// Rows of a list with the bars of a waterfall: the request list.
void PaintRequestList(QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 2.5, 16, 14));
    const QColor bars[] = {QColor(67, 160, 71), QColor(43, 108, 176), QColor(240, 140, 0),
                           QColor(197, 48, 48)};
    for (int i = 0; i < 4; ++i) {
        const qreal y = 5 + i * 3;
        p.setPen(QPen(QColor(90, 110, 160), 1));
        p.drawLine(QPointF(3.5, y), QPointF(8, y));
        // Each bar is centred on its row's line and starts 1.5 units after the one above: 9, 10.5,
        // 12, 13.5. The last ends at 17.5, the frame's right edge.
        p.fillRect(QRectF(9 + i * 1.5, y - 1, 4, 2), bars[i]);
    }
}

}  // namespace

QIcon ProgramIcon() {
    QIcon icon;
    // Goes through the public function, so the icon and the pixmaps handed out singly are the same
    // picture.
    for (int size : {16, 32, 48, 64}) icon.addPixmap(ProgramIconPixmap(size));
    return icon;
}

QPixmap ProgramIconPixmap(int size) { return Draw(size, PaintProgram); }

QIcon DocumentIcon() {
    QIcon icon;
    for (int size : {16, 32}) icon.addPixmap(Draw(size, PaintDocument));
    return icon;
}

// A new tool-bar button needs a case here as well as a painter above.
QIcon ToolBarIcon(int commandId) {
    switch (commandId) {
        case kIdFileNew:
            return Icon(PaintNewBrowser);
        case kIdFileOpen:
            return Icon(PaintOpen);
        case kIdFileSave:
            return Icon(PaintSave);
        case kIdEditCut:
            return Icon(PaintCut);
        case kIdEditCopy:
            return Icon(PaintCopy);
        case kIdFilePrint:
            return Icon(PaintPrint);
        case kIdTraceContents:
            return Icon(PaintTraceContents);
        case kIdSettings:
            return Icon(PaintSettings);
        case kIdBreakPoints:
            return Icon(PaintBreakPoints);
        case kIdAppAbout:
            return Icon(PaintAbout);
        case kIdRequestList:
            return Icon(PaintRequestList);
        default:
            return QIcon();
    }
}
