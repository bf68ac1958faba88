// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "appinfo.h"

#include "model/l10n.h"

namespace Norvane {

QString AppInfo::creditsFor(const QStringList &preferredLanguages)
{
    // Only the first preferred language decides; an empty list gives the English note.
    const bool chinese = !preferredLanguages.isEmpty() && preferredLanguages.first().startsWith(u"zh");
    QString credits;
    // Every entry gets a line feed, so the empty QString becomes the blank line between the author
    // and the note.
    for (const QString &line : {L10n::t(QStringLiteral("about_title")), L10n::t(QStringLiteral("about_author")),
                                QString(),
                                L10n::t(chinese ? QStringLiteral("about_ffmpeg_cn") : QStringLiteral("about_ffmpeg_en"))}) {
        credits += line;
        credits += u'\n';
    }
    return credits;
}

QString AppInfo::credits() const
{
    return creditsFor(L10n::preferredLanguages());
}

std::optional<QUrl> AppInfo::parseWebAddress(const QString &address)
{
    // A string without a host, such as "example.org/page" read as a bare path, fails the host
    // check below.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return std::nullopt;
    // Only web pages: the browser launcher would start whatever handles
    // another scheme.
    if (url.scheme() != u"https" && url.scheme() != u"http")
        return std::nullopt;
    return url;
}

QUrl AppInfo::donationUrl()
{
    // An empty or rejected address gives an empty QUrl, which the donationUrl property documents
    // as no page.
    return parseWebAddress(donateAddress()).value_or(QUrl());
}

} // namespace Norvane
