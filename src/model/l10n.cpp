// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "l10n.h"

#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QTranslator>

#include <memory>

namespace Norvane {
namespace L10n {

namespace {

// The one shared table state, guarded by its mutex. `selected` means a selection has run. A null
// translator means every lookup returns its key.
struct Tables
{
    QMutex mutex;
    bool selected = false;
    std::unique_ptr<QTranslator> translator;
    QString language;
};

Tables &tables()
{
    // A function-local static, built on first use; C++ makes that first construction thread-safe.
    static Tables instance;
    return instance;
}

// The table for one preferred-language entry such as "zh-Hans-CN" or
// "en_US"; empty when we ship none for it.
QString tableFor(const QString &language)
{
    // Keeps the text before the first '-' and then before the first '_', lowercased. So
    // "zh-Hans-CN" gives "zh" and "en_US" gives "en".
    const QString lang = language.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
    if (lang == u"zh")
        return QStringLiteral("zh_CN");
    if (lang == u"en" || lang == u"c" || lang == u"posix")
        return QStringLiteral("en");
    return {};
}

// The caller must hold the mutex. The first preferred entry with a table wins, and no match gives
// English.
void selectLocked(Tables &t, const QStringList &preferred)
{
    QString chosen = QStringLiteral("en");
    for (const QString &language : preferred) {
        const QString table = tableFor(language);
        if (!table.isEmpty()) {
            chosen = table;
            break;
        }
    }
    auto translator = std::make_unique<QTranslator>();
    // If the chosen table fails to load, English is tried. If that fails too, the translator is
    // dropped: t() then returns keys and tableLanguage() returns empty.
    if (!translator->load(QStringLiteral(":/i18n/norvane_%1.qm").arg(chosen))) {
        chosen = QStringLiteral("en");
        if (!translator->load(QStringLiteral(":/i18n/norvane_en.qm")))
            translator.reset();
    }
    t.translator = std::move(translator);
    t.language = chosen;
    // Set even when nothing loaded, so a failed load is not retried on every lookup.
    t.selected = true;
}

// Parses one conversion at text[i] == '%'. Returns the length consumed, and
// whether it is an integer conversion (and its explicit position, 1-based).
struct Conversion
{
    qsizetype length = 0;
    bool integer = false;
    bool percent = false;
    int position = 0;
};

// Example: "%2$lld" takes the position 2 from "2$" and skips "ll". At 'd' it is an integer
// conversion of length 6. "%s" ends with length 0, not an integer.
Conversion parseConversion(const QString &text, qsizetype i)
{
    Conversion c;
    qsizetype j = i + 1;
    const auto digitAt = [&](qsizetype k) { return k < text.size() && text.at(k).isDigit(); };
    if (j < text.size() && text.at(j) == u'%') {
        c.length = 2;
        c.percent = true;
        return c;
    }
    // Optional "n$".
    qsizetype k = j;
    int number = 0;
    // The cap stops before int overflow. Digits left after the cap are not followed by '$', so the
    // width loop below takes them.
    while (digitAt(k) && number < 100000)
        number = number * 10 + text.at(k++).digitValue();
    // Digits without a '$' are not a position; j stays put and the width loop reads them again.
    if (k > j && k < text.size() && text.at(k) == u'$') {
        c.position = number;
        j = k + 1;
    }
    while (j < text.size() && QStringView(u"-+ #0'").contains(text.at(j)))
        ++j;
    while (digitAt(j))
        ++j;
    while (j < text.size() && QStringView(u"hlqjzt").contains(text.at(j)))
        ++j;
    if (j < text.size() && QStringView(u"diu@").contains(text.at(j))) {
        c.integer = true;
        c.length = j - i + 1;
        return c;
    }
    // A length of 0 makes format() copy the '%' alone and go on scanning after it.
    c.length = 0; // not something we substitute: shown literally
    return c;
}

} // namespace

QString t(const QString &key)
{
    if (key.isEmpty())
        return key;
    Tables &tb = tables();
    QMutexLocker lock(&tb.mutex);
    if (!tb.selected)
        selectLocked(tb, preferredLanguages());
    if (!tb.translator)
        return key;
    const QByteArray id = key.toUtf8();
    const QString text = tb.translator->translate(nullptr, id.constData());
    // An empty translation means the table lacks the key, so the key itself is shown.
    return text.isEmpty() ? key : text;
}

QString format(const QString &text, const QList<qint64> &args)
{
    QString out;
    out.reserve(text.size() + 16);
    int next = 0;
    // Only conversions without a position advance `next`. Example: "%2$d of %1$d" with {3, 10}
    // gives "10 of 3".
    for (qsizetype i = 0; i < text.size();) {
        if (text.at(i) != u'%') {
            out += text.at(i++);
            continue;
        }
        const Conversion c = parseConversion(text, i);
        if (c.percent) {
            out += u'%';
            i += c.length;
            continue;
        }
        if (c.integer) {
            const int index = c.position > 0 ? c.position - 1 : next++;
            if (index >= 0 && index < args.size()) {
                out += QString::number(args.at(index));
                i += c.length;
                continue;
            }
            // A placeholder with no matching argument stays as written. For example, "%3$d" with
            // two arguments is kept as "%3$d".
            out += text.mid(i, c.length);
            i += c.length;
            continue;
        }
        out += text.at(i++);
    }
    return out;
}

QString tf(const QString &key, const QList<qint64> &args)
{
    return format(t(key), args);
}

// Gives the larger of the count of unpositioned conversions and the highest explicit position. So
// "%d %d" gives 2, "%2$d %1$d" gives 2, and "%%" gives 0.
int placeholderCount(const QString &text)
{
    int sequential = 0;
    int highestPosition = 0;
    for (qsizetype i = 0; i < text.size();) {
        if (text.at(i) != u'%') {
            ++i;
            continue;
        }
        const Conversion c = parseConversion(text, i);
        if (c.integer) {
            if (c.position > 0)
                highestPosition = qMax(highestPosition, c.position);
            else
                ++sequential;
        }
        // Steps at least one character, so a '%' that parses to length 0 cannot stall the loop.
        i += qMax<qsizetype>(c.length, 1);
    }
    return qMax(sequential, highestPosition);
}

QString tableLanguage()
{
    Tables &tb = tables();
    QMutexLocker lock(&tb.mutex);
    if (!tb.selected)
        selectLocked(tb, preferredLanguages());
    // This lookup selects lazily, like t().
    return tb.translator ? tb.language : QString();
}

QStringList preferredLanguages()
{
    return QLocale::system().uiLanguages();
}

void selectLanguage(const QStringList &preferred)
{
    Tables &tb = tables();
    QMutexLocker lock(&tb.mutex);
    selectLocked(tb, preferred);
}

void unloadTables()
{
    Tables &tb = tables();
    QMutexLocker lock(&tb.mutex);
    tb.translator.reset();
    tb.language.clear();
    // Kept true so that the next lookup does not load the tables again.
    tb.selected = true;
}

} // namespace L10n

} // namespace Norvane
