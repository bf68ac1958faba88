// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace Norvane {

// What the shell shows about the application itself: its name and version,
// the About dialog's credits and the donation page (set at build time with
// NORVANE_DONATE_URL; none by default).
class AppInfo : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString donateAddress READ donateAddress CONSTANT)
    // The donation page, or an empty URL when none is configured.
    Q_PROPERTY(QUrl donationUrl READ donationUrl CONSTANT)

public:
    using QObject::QObject;

    static QString name() { return QStringLiteral("Norvane"); }
    static QString version() { return QStringLiteral(NORVANE_VERSION); }
    static QString donateAddress() { return QStringLiteral(NORVANE_DONATE_URL); }

    // Title, author, an empty line and the note on the external tool, each
    // ended by a line feed; the Chinese note when the first preferred
    // language starts with "zh".
    static QString creditsFor(const QStringList &preferredLanguages);
    Q_INVOKABLE QString credits() const;

    // The address as an absolute http(s) URL, or nothing when it is not one.
    static std::optional<QUrl> parseWebAddress(const QString &address);
    static QUrl donationUrl();
};

} // namespace Norvane
