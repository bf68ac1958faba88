// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "symbolimage.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>

namespace Norvane {

namespace {

// One value for each name symbolFor accepts; none stands for every other name and draws nothing.
enum class Symbol
{
    none,
    checkmarkCircleFill,
    exclamationmarkCircleFill,
    circle,
    xmark,
    plus,
    plusCircle,
    trash,
    rectangle,
    checkmark,
    stopFill,
    infoCircle,
};

// The match is exact and case-sensitive: "Trash" or "trash " gives none.
Symbol symbolFor(const QString &name)
{
    if (name == u"checkmark.circle.fill")
        return Symbol::checkmarkCircleFill;
    if (name == u"exclamationmark.circle.fill")
        return Symbol::exclamationmarkCircleFill;
    if (name == u"circle")
        return Symbol::circle;
    if (name == u"xmark")
        return Symbol::xmark;
    if (name == u"plus")
        return Symbol::plus;
    if (name == u"plus.circle")
        return Symbol::plusCircle;
    if (name == u"trash")
        return Symbol::trash;
    if (name == u"rectangle")
        return Symbol::rectangle;
    if (name == u"checkmark")
        return Symbol::checkmark;
    if (name == u"stop.fill")
        return Symbol::stopFill;
    if (name == u"info.circle")
        return Symbol::infoCircle;
    return Symbol::none;
}

// The outline of the stroke is an area, so it can be filled, united with or subtracted from other
// paths; round caps and joins round the line ends and corners.
QPainterPath stroked(const QPainterPath &path, qreal width)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path);
}

// Every symbol is drawn as one filled path in a box of side s (or s wide
// and s / aspect high for the rectangle), so overlapping strokes never
// darken and cut-outs stay transparent.
QPainterPath symbolPath(Symbol symbol, const QRectF &box)
{
    // s is the shorter side, so round symbols fit the box; for the wide rectangle box, s is its
    // height.
    const qreal s = std::min(box.width(), box.height());
    const QPointF c = box.center();
    // The line width scales with the size but never drops under one pixel: s = 13 gives 1.17, and
    // s = 8 gives 1.0 instead of 0.72.
    const qreal line = std::max<qreal>(1.0, s * 0.09);
    const QRectF square(c.x() - s / 2, c.y() - s / 2, s, s);
    // The ring is inset by half a line, so the outer edge of a stroked ellipse on it lies on the
    // square's edge: s = 13 gives a ring 11.83 across.
    const QRectF ring = square.adjusted(line / 2, line / 2, -line / 2, -line / 2);

    QPainterPath path;
    switch (symbol) {
    case Symbol::none:
        break;
    case Symbol::checkmarkCircleFill: {
        path.addEllipse(square);
        QPainterPath check;
        check.moveTo(c.x() - s * 0.22, c.y() + s * 0.01);
        check.lineTo(c.x() - s * 0.06, c.y() + s * 0.18);
        check.lineTo(c.x() + s * 0.23, c.y() - s * 0.17);
        // The check has its own width floor of 1.2, which applies below s = 10, and is subtracted
        // from the disc as one path.
        path = path.subtracted(stroked(check, std::max<qreal>(1.2, s * 0.12)));
        break;
    }
    case Symbol::exclamationmarkCircleFill: {
        path.addEllipse(square);
        const qreal w = std::max<qreal>(1.2, s * 0.12);
        QPainterPath bar;
        bar.moveTo(c.x(), c.y() - s * 0.24);
        bar.lineTo(c.x(), c.y() + s * 0.06);
        QPainterPath mark = stroked(bar, w);
        // The dot sits under the bar with a radius of 0.6 bar widths; bar and dot are gathered in
        // mark so one subtraction cuts both.
        mark.addEllipse(QPointF(c.x(), c.y() + s * 0.23), w * 0.6, w * 0.6);
        path = path.subtracted(mark);
        break;
    }
    case Symbol::infoCircle: {
        QPainterPath outline;
        outline.addEllipse(ring);
        path = stroked(outline, line);
        const qreal w = std::max<qreal>(1.2, s * 0.11);
        QPainterPath bar;
        bar.moveTo(c.x(), c.y() - s * 0.02);
        bar.lineTo(c.x(), c.y() + s * 0.22);
        // The bar reaches from just above the centre down to 0.22 s, well inside the ring's inner
        // edge at about 0.41 s.
        path = path.united(stroked(bar, w));
        // The dot above the bar, centred at -0.2 s, touches neither the bar's round cap nor the
        // ring, so it is added without a union.
        path.addEllipse(QPointF(c.x(), c.y() - s * 0.2), w * 0.65, w * 0.65);
        break;
    }
    case Symbol::circle: {
        QPainterPath outline;
        outline.addEllipse(ring);
        path = stroked(outline, line);
        break;
    }
    case Symbol::xmark: {
        // Each arm reaches 0.36 s from the centre along both axes, so the cross spans 0.72 s each
        // way before the stroke's caps.
        const qreal d = s * 0.36;
        QPainterPath cross;
        cross.moveTo(c.x() - d, c.y() - d);
        cross.lineTo(c.x() + d, c.y() + d);
        cross.moveTo(c.x() + d, c.y() - d);
        cross.lineTo(c.x() - d, c.y() + d);
        path = stroked(cross, line * 1.2);
        break;
    }
    case Symbol::plus:
    case Symbol::plusCircle: {
        const bool inCircle = symbol == Symbol::plusCircle;
        // Inside the circle the arms are shorter, 0.24 s against 0.42 s, so that with half the
        // stroke added they stay clear of the ring's inner edge.
        const qreal d = inCircle ? s * 0.24 : s * 0.42;
        QPainterPath cross;
        cross.moveTo(c.x(), c.y() - d);
        cross.lineTo(c.x(), c.y() + d);
        cross.moveTo(c.x() - d, c.y());
        cross.lineTo(c.x() + d, c.y());
        path = stroked(cross, line * 1.1);
        if (inCircle) {
            QPainterPath outline;
            outline.addEllipse(ring);
            path = path.united(stroked(outline, line));
        }
        break;
    }
    case Symbol::trash: {
        QPainterPath can;
        const qreal top = square.top() + s * 0.2;
        // The bottom is raised by half a line, so the lower edge of the stroke lies on the
        // square's bottom.
        const qreal bottom = square.bottom() - line / 2;
        // Lid and handle.
        can.moveTo(square.left() + s * 0.1, top);
        can.lineTo(square.right() - s * 0.1, top);
        can.moveTo(c.x() - s * 0.14, top);
        // The handle rises from the lid to 0.06 s below the top of the square.
        can.lineTo(c.x() - s * 0.14, square.top() + s * 0.06);
        can.lineTo(c.x() + s * 0.14, square.top() + s * 0.06);
        can.lineTo(c.x() + s * 0.14, top);
        // Body, slightly narrower at the bottom.
        can.moveTo(square.left() + s * 0.2, top);
        can.lineTo(square.left() + s * 0.26, bottom);
        can.lineTo(square.right() - s * 0.26, bottom);
        can.lineTo(square.right() - s * 0.2, top);
        // Ribs.
        can.moveTo(c.x() - s * 0.09, top + s * 0.17);
        can.lineTo(c.x() - s * 0.08, bottom - s * 0.14);
        can.moveTo(c.x() + s * 0.09, top + s * 0.17);
        can.lineTo(c.x() + s * 0.08, bottom - s * 0.14);
        path = stroked(can, line);
        break;
    }
    case Symbol::rectangle: {
        // The whole box is used rather than square, so the outline takes the wide shape; it is
        // inset by half a line like the ring.
        const QRectF r = box.adjusted(line / 2, line / 2, -line / 2, -line / 2);
        QPainterPath outline;
        // The corner radius is 18% of the height.
        outline.addRoundedRect(r, r.height() * 0.18, r.height() * 0.18);
        path = stroked(outline, line);
        break;
    }
    case Symbol::checkmark: {
        QPainterPath check;
        check.moveTo(c.x() - s * 0.34, c.y() + s * 0.02);
        check.lineTo(c.x() - s * 0.10, c.y() + s * 0.28);
        check.lineTo(c.x() + s * 0.36, c.y() - s * 0.28);
        path = stroked(check, std::max<qreal>(1.4, s * 0.16));
        break;
    }
    case Symbol::stopFill: {
        // A filled square: unlike a ring with a dot, it cannot be taken for
        // an option button.
        const qreal half = s * 0.36;
        // The side is 2 × 0.36 s = 0.72 s and the corner radius a quarter of half of it; it is
        // added as a filled shape, with no stroke.
        path.addRoundedRect(QRectF(c.x() - half, c.y() - half, 2 * half, 2 * half), half * 0.25, half * 0.25);
        break;
    }
    }
    return path;
}

} // namespace

SymbolImage::SymbolImage(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // With no symbol and the default size this makes the item 13 × 13.
    updateImplicitSize();
}

void SymbolImage::setSymbol(const QString &symbol)
{
    // An equal value returns early, with no repaint and no signal; the known property is notified
    // through symbolChanged as well.
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    // The implicit size depends on the name, because the rectangle is wider than high.
    updateImplicitSize();
    update();
    emit symbolChanged();
}

void SymbolImage::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    emit colorChanged();
}

void SymbolImage::setPointSize(qreal size)
{
    // Sizes that qFuzzyCompare finds equal count as unchanged.
    if (qFuzzyCompare(size, m_pointSize))
        return;
    m_pointSize = size;
    updateImplicitSize();
    update();
    emit pointSizeChanged();
}

bool SymbolImage::isKnown() const
{
    return isKnownSymbol(m_symbol);
}

qreal SymbolImage::aspectRatio(const QString &symbol)
{
    // Only the rectangle has a box wider than high.
    return symbolFor(symbol) == Symbol::rectangle ? 1.4 : 1.0;
}

bool SymbolImage::isKnownSymbol(const QString &symbol)
{
    return symbolFor(symbol) != Symbol::none;
}

void SymbolImage::updateImplicitSize()
{
    const qreal ratio = aspectRatio(m_symbol);
    // The rectangle is as wide as a round symbol of the same size is high,
    // and correspondingly lower, like the glyphs of a symbol font.
    if (ratio > 1.0) {
        // At the default size of 13 the rectangle is 15.6 wide and 15.6 / 1.4 ≈ 11.1 high.
        setImplicitWidth(m_pointSize * 1.2);
        setImplicitHeight(m_pointSize * 1.2 / ratio);
    } else {
        setImplicitWidth(m_pointSize);
        setImplicitHeight(m_pointSize);
    }
}

void SymbolImage::paint(QPainter *painter)
{
    const Symbol symbol = symbolFor(m_symbol);
    // An unknown name or an item with no area paints nothing.
    if (symbol == Symbol::none || width() <= 0 || height() <= 0)
        return;
    // Fit the symbol's own shape into the item, centred.
    const qreal ratio = aspectRatio(m_symbol);
    // The box is fitted to the width first and to the height when it is too high: a 20 × 10 item
    // with ratio 1.4 gives h = 14.3, which is over 10, so h = 10 and w = 14, placed at (3, 0).
    qreal w = width();
    qreal h = w / ratio;
    if (h > height()) {
        h = height();
        w = h * ratio;
    }
    const QRectF box((width() - w) / 2, (height() - h) / 2, w, h);
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The whole symbol is one path filled once in m_color.
    painter->fillPath(symbolPath(symbol, box), m_color);
}

} // namespace Norvane
