// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Norvane {

// A small monochrome symbol drawn with vector paths, so it is crisp at any
// size and scale factor and takes its colour from the palette. The names are
// those the window uses: "checkmark.circle.fill",
// "exclamationmark.circle.fill", "circle", "xmark", "plus", "plus.circle",
// "trash", "rectangle", "checkmark", "stop.fill", "info.circle". An unknown name draws
// nothing.
class SymbolImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString symbol READ symbol WRITE setSymbol NOTIFY symbolChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // Like a font's size: the symbol's height, in logical pixels.
    Q_PROPERTY(qreal pointSize READ pointSize WRITE setPointSize NOTIFY pointSizeChanged)
    Q_PROPERTY(bool known READ isKnown NOTIFY symbolChanged)

public:
    explicit SymbolImage(QQuickItem *parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal pointSize() const { return m_pointSize; }
    void setPointSize(qreal size);
    bool isKnown() const;

    // Width over height of a symbol's box.
    static qreal aspectRatio(const QString &symbol);
    static bool isKnownSymbol(const QString &symbol);

    void paint(QPainter *painter) override;

signals:
    void symbolChanged();
    void colorChanged();
    void pointSizeChanged();

private:
    void updateImplicitSize();

    QString m_symbol;
    QColor m_color = Qt::black;
    qreal m_pointSize = 13;
};

} // namespace Norvane
