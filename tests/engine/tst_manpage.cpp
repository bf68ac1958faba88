// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// norvane-cli's manual page and its --help must name the same options: an
// option added to one and not the other fails here, by name.

#include "common/testmedia.h"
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
        const QString page = manPage();
        const qsizetype start = page.indexOf(u".BI "_s + option + u' ');
        QVERIFY2(start >= 0, qPrintable(option));
        const qsizetype end = page.indexOf(u"\n.TP"_s, start);
        QStringList listed;
        for (const QString &line : page.mid(start, end - start).split(u'\n')) {
            if (line.startsWith(u".B "_s))
                listed.append(line.mid(3).trimmed());
        }
        QCOMPARE(listed, values);
        // --help names them too, in the same order.
        QVERIFY2(helpText().contains(values.join(u'|')), qPrintable(values.join(u'|')));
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
