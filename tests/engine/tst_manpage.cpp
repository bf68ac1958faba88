// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// norvane-cli's manual page and its --help must name the same options: an
// option added to one and not the other fails here, by name. The page's
// lists of scenes, formats and delivery targets, and the software centre's
// description of the scenes, follow the tables.

#include "common/testmedia.h"
#include "model/deliverytarget.h"
#include "model/l10n.h"
#include "model/optiontables.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QSet<QString> longOptions(const QString &text)
{
    static const QRegularExpression option(u"(?<![\\w-])--[a-z][a-z0-9]*(?:-[a-z0-9]+)*"_s);
    QSet<QString> options;
    for (auto it = option.globalMatch(text); it.hasNext();)
        options.insert(it.next().captured(0));
    return options;
}

QString helpText()
{
    bool ok = false;
    const QByteArray out = Norvane::Test::runTool(QStringLiteral(NORVANE_CLI), {u"--help"_s}, &ok);
    return ok ? QString::fromUtf8(out) : QString();
}

// The page's source with roff's escaped dashes as plain ones, and without
// its comments.
QString manPage()
{
    QFile file(QStringLiteral(NORVANE_TEST_SOURCE_DIR "/../../resources/desktop/norvane-cli.1.in"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (!line.startsWith(u".\\\""_s))
            text += line + u'\n';
    }
    return text.replace(u"\\-"_s, u"-"_s).replace(u"\\&"_s, QString());
}

// The entries an option's paragraph lists, one ".B value" line each, up to
// the next option (".TP" at the start of a line, or the end of an indented
// list).
QStringList listedUnder(const QString &page, const QString &option)
{
    const qsizetype start = page.indexOf(u".BI "_s + option + u' ');
    if (start < 0)
        return {};
    QStringList listed;
    bool inList = false;
    for (const QString &line : page.mid(start).split(u'\n').mid(1)) {
        if (line == u".RS"_s)
            inList = true;
        else if (line == u".RE"_s || (!inList && line.startsWith(u".TP"_s)))
            break;
        else if (line.startsWith(u".B "_s))
            listed.append(line.mid(3).trimmed());
    }
    return listed;
}

// The scene list of the AppStream description: one "<li>Name: ...</li>" a
// scene.
QStringList metainfoSceneLines()
{
    QFile file(QStringLiteral(NORVANE_TEST_SOURCE_DIR "/../../resources/desktop/org.norvane.Norvane.metainfo.xml.in"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression item(u"^\\s*<li>(.*)</li>\\s*$"_s);
    QStringList lines;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (const QRegularExpressionMatch match = item.match(line); match.hasMatch())
            lines.append(match.captured(1));
    }
    return lines;
}

} // namespace

class TestManPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!helpText().isEmpty(), "norvane-cli --help failed");
        QVERIFY2(!manPage().isEmpty(), "manual page source not found");
        // The reading works: both name options every build has.
        for (const QString &option : {u"--out"_s, u"--help"_s, u"--json"_s}) {
            QVERIFY(longOptions(helpText()).contains(option));
            QVERIFY(longOptions(manPage()).contains(option));
        }
    }

    // The page lists every scene and every format of the tables under
    // --scene and --format, and nothing else there.
    void everySceneAndFormatIsInTheManPage_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QStringList>("values");
        QStringList scenes, formats;
        for (const Norvane::SceneInfo &row : Norvane::OptionTables::scenes())
            scenes.append(QString::fromLatin1(row.raw));
        for (const Norvane::FormatInfo &row : Norvane::OptionTables::formats())
            formats.append(QString::fromLatin1(row.raw));
        QTest::addRow("scene") << u"--scene"_s << scenes;
        QTest::addRow("format") << u"--format"_s << formats;
    }
    void everySceneAndFormatIsInTheManPage()
    {
        QFETCH(QString, option);
        QFETCH(QStringList, values);
        const QStringList listed = listedUnder(manPage(), option);
        QCOMPARE(listed, values);
        // --help names them too, in the same order.
        QVERIFY2(helpText().contains(values.join(u'|')), qPrintable(values.join(u'|')));
    }

    // Every delivery target of the table has its entry under --delivery, in
    // the table's order, and --help lists it with its figures.
    void everyDeliveryTargetIsInTheManPage()
    {
        const QStringList names = Norvane::DeliveryTargets::deliveryNames();
        QVERIFY(!names.isEmpty());
        QCOMPARE(listedUnder(manPage(), u"--delivery"_s), names);
        const QString help = helpText();
        for (const Norvane::DeliveryTarget &target : Norvane::DeliveryTargets::deliveries()) {
            const QString entry = target.name.leftJustified(12) + u' ' + QString::number(target.targetLufs)
                + u" LUFS \u00b1"_s + QString::number(target.toleranceLu) + u" LU, "_s
                + QString::number(target.ceilingDbtp) + u" dBTP"_s;
            QVERIFY2(help.contains(entry), qPrintable(entry));
        }
    }

    // The software centre's description has a line for each scene, in the
    // table's order, that begins with its name and gives its own target and
    // no other loudness (a scene whose target is chosen names none).
    void everySceneIsInTheMetainfo()
    {
        Norvane::L10n::selectLanguage({u"en"_s});
        const QStringList lines = metainfoSceneLines();
        const auto scenes = Norvane::OptionTables::scenes();
        QCOMPARE(lines.size(), qsizetype(scenes.size()));
        static const QRegularExpression loudness(u"-?[0-9]+(?:\\.[0-9]+)? LUFS"_s);
        for (size_t n = 0; n < scenes.size(); ++n) {
            const Norvane::SceneInfo &row = scenes[n];
            const QString line = lines.at(qsizetype(n));
            const QString name = Norvane::L10n::t(QString::fromLatin1(row.nameKey));
            QVERIFY2(line.startsWith(name + u':'), qPrintable(line));
            QStringList named;
            for (auto it = loudness.globalMatch(line); it.hasNext();)
                named.append(it.next().captured(0));
            const QStringList own = row.targetLufs ? QStringList{QString::number(*row.targetLufs) + u" LUFS"_s}
                                                   : QStringList{};
            QVERIFY2(named == own, qPrintable(line));
        }
    }

    void everyHelpOptionIsInTheManPage_data()
    {
        QTest::addColumn<QString>("option");
        for (const QString &option : longOptions(helpText()))
            QTest::addRow("%s", qPrintable(option)) << option;
    }

    void everyHelpOptionIsInTheManPage()
    {
        QFETCH(QString, option);
        QVERIFY2(longOptions(manPage()).contains(option),
                 qPrintable(option + u" is in norvane-cli --help but not in resources/desktop/norvane-cli.1.in"_s));
    }

    void theManPageDocumentsNoOptionTheProgramLacks_data()
    {
        QTest::addColumn<QString>("option");
        for (const QString &option : longOptions(manPage()))
            QTest::addRow("%s", qPrintable(option)) << option;
    }

    void theManPageDocumentsNoOptionTheProgramLacks()
    {
        QFETCH(QString, option);
        QVERIFY2(longOptions(helpText()).contains(option),
                 qPrintable(option + u" is in resources/desktop/norvane-cli.1.in but not in norvane-cli --help"_s));
    }
};

QTEST_GUILESS_MAIN(TestManPage)
#include "tst_manpage.moc"
