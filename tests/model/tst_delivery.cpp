// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The delivery targets' table, the settings that pick a row, and the
// verdict at each rule's edge.

#include "model/deliverytarget.h"
#include "model/jobsettings.h"
#include "model/l10n.h"

#include <QtTest>

#include <cmath>

using namespace Norvane;
using namespace Qt::StringLiterals;

// Checks each delivery row's figures against a fixed table, then how JobSettings picks a row and
// how DeliveryTargets::judge words its verdicts; reason strings are compared whole, so any change
// to their wording fails here.
class TestDelivery : public QObject
{
    Q_OBJECT

private slots:
    // Later slots compare labels and reasons with English text, so English is selected before any
    // of them runs.
    void initTestCase() { L10n::selectLanguage({u"en"_s}); }

    void table_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("target");
        QTest::addColumn<double>("ceiling");
        QTest::addColumn<double>("tolerance");
        // A QTest column needs a value in every row, so NaN marks a row that has no short-term
        // rule; table() turns it back into "no value" with isnan.
        QTest::addColumn<double>("maxShortTerm"); // NaN: no such rule
        const double none = std::nan("");
        QTest::addRow("speech") << u"speech"_s << -14.0 << -1.0 << 0.5 << none;
        QTest::addRow("classical") << u"classical"_s << -20.0 << -1.0 << 0.5 << none;
        QTest::addRow("spotify") << u"spotify"_s << -14.0 << -1.0 << 0.5 << none;
        QTest::addRow("apple") << u"apple"_s << -16.0 << -1.0 << 1.0 << none;
        QTest::addRow("aes-speech") << u"aes-speech"_s << -18.0 << -1.0 << 0.5 << none;
        QTest::addRow("ebu-r128") << u"ebu-r128"_s << -23.0 << -1.0 << 0.5 << none;
        // In this table, ebu-r128-s1 is the only row with a short-term limit, at -18 LUFS.
        QTest::addRow("ebu-r128-s1") << u"ebu-r128-s1"_s << -23.0 << -1.0 << 0.5 << -18.0;
        QTest::addRow("atsc-a85") << u"atsc-a85"_s << -24.0 << -2.0 << 2.0 << none;
        QTest::addRow("netflix") << u"netflix"_s << -27.0 << -2.0 << 2.0 << none;
    }
    void table()
    {
        QFETCH(QString, name);
        QFETCH(double, target);
        QFETCH(double, ceiling);
        QFETCH(double, tolerance);
        QFETCH(double, maxShortTerm);
        const std::optional<DeliveryTarget> row = DeliveryTargets::find(name);
        QVERIFY(row);
        QCOMPARE(row->targetLufs, target);
        QCOMPARE(row->ceilingDbtp, ceiling);
        QCOMPARE(row->toleranceLu, tolerance);
        // The optional's presence must match the NaN marker, so a row that gains or loses the rule
        // fails here before its value is compared.
        QCOMPARE(row->maxShortTermLufs.has_value(), !std::isnan(maxShortTerm));
        if (row->maxShortTermLufs)
            QCOMPARE(*row->maxShortTermLufs, maxShortTerm);
        // Only the deliveries are offered by name; each has a display name.
        QCOMPARE(DeliveryTargets::deliveryNames().contains(name), !row->sceneDefault);
        // A display name equal to its text key is taken to mean that no translation was found.
        QVERIFY(row->displayName() != row->textKey);
    }

    // Every row of the table, the ones added later too, has its display
    // name in both languages.
    void everyRowHasItsNameInBothLanguages()
    {
        // Walks every row in each language, so a row added to the table without both translations
        // fails without needing a new data row here.
        for (const QString &language : {u"en"_s, u"zh-CN"_s}) {
            L10n::selectLanguage({language});
            for (const DeliveryTarget &row : DeliveryTargets::all())
                QVERIFY2(row.displayName() != row.textKey, qPrintable(language + u": "_s + row.name));
        }
        // Restores English because the slots after this one compare English strings.
        L10n::selectLanguage({u"en"_s});
    }

    void label()
    {
        // Display name, a middle dot, then the target with no decimals and its unit.
        QCOMPARE(DeliveryTargets::find(u"apple"_s)->label(), u"Apple Podcasts · -16 LUFS"_s);
    }

    // A named delivery wins over the scene's target and the chosen ceiling;
    // without one, the scene's row with the chosen ceiling.
    void settingsPickTheRow_data()
    {
        QTest::addColumn<SceneKind>("scene");
        QTest::addColumn<QString>("delivery");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("target");
        QTest::addColumn<double>("ceiling");
        // With no delivery named, the scene's row is used but the ceiling comes from settings
        // (-3.0); a named delivery brings its own ceiling, as in apple's -1.0.
        QTest::addRow("speech") << SceneKind::speech << QString() << u"speech"_s << -14.0 << -3.0;
        QTest::addRow("classical") << SceneKind::classical << QString() << u"classical"_s << -20.0 << -3.0;
        // The custom row takes its target from settings.custom.targetLufs, -18.5 here.
        QTest::addRow("custom") << SceneKind::custom << QString() << u"custom"_s << -18.5 << -3.0;
        QTest::addRow("speech apple") << SceneKind::speech << u"apple"_s << u"apple"_s << -16.0 << -1.0;
        QTest::addRow("custom atsc") << SceneKind::custom << u"atsc-a85"_s << u"atsc-a85"_s << -24.0 << -2.0;
    }
    void settingsPickTheRow()
    {
        QFETCH(SceneKind, scene);
        QFETCH(QString, delivery);
        QFETCH(QString, name);
        QFETCH(double, target);
        QFETCH(double, ceiling);
        JobSettings settings;
        settings.scene = scene;
        // Custom target and ceiling are set in every case, so each data row shows which source
        // wins.
        settings.custom.targetLufs = -18.5;
        settings.ceilingDbtp = -3.0;
        settings.delivery = delivery;
        QCOMPARE(settings.deliveryTarget().name, name);
        QCOMPARE(settings.targetLufs(), target);
        QCOMPARE(settings.truePeakCeiling(), ceiling);
    }

    // Each rule just inside and just outside, as the figures are printed.
    void verdict_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("lufs");
        QTest::addColumn<double>("peak");
        QTest::addColumn<double>("shortTerm"); // NaN: unknown
        QTest::addColumn<QString>("reason"); // empty: pass
        // Apple allows 1.0 LU: -15.0 is exactly 1.0 above -16 and passes, while -14.9 is 1.1 above
        // and fails.
        QTest::addRow("apple +1.0") << u"apple"_s << -15.0 << -3.0 << -10.0 << QString();
        QTest::addRow("apple +1.1") << u"apple"_s << -14.9 << -3.0 << -10.0
                                    << u"integrated loudness -14.9 LUFS, above the -16 LUFS target by more than 1.0 LU"_s;
        QTest::addRow("ebu -0.5") << u"ebu-r128"_s << -23.5 << -3.0 << -10.0 << QString();
        QTest::addRow("ebu -0.6") << u"ebu-r128"_s << -23.6 << -3.0 << -10.0
                                  << u"integrated loudness -23.6 LUFS, below the -23 LUFS target by more than 0.5 LU"_s;
        // -2.04 prints as -2.0, so it stands at the ceiling rather than over it and passes; -1.6
        // is over.
        QTest::addRow("atsc peak at ceiling") << u"atsc-a85"_s << -24.0 << -2.04 << -20.0 << QString();
        QTest::addRow("atsc peak over") << u"atsc-a85"_s << -24.0 << -1.6 << -20.0
                                        << u"true peak -1.6 dBTP over the -2.0 ceiling"_s;
        // ATSC allows 2.0 LU, and -26 is exactly 2 under -24, so it passes.
        QTest::addRow("atsc -26") << u"atsc-a85"_s << -26.0 << -5.0 << -20.0 << QString();
        // A short-term maximum equal to the -18 limit passes; -16.2 exceeds it.
        QTest::addRow("s1 short-term -18") << u"ebu-r128-s1"_s << -23.0 << -5.0 << -18.0 << QString();
        QTest::addRow("s1 short-term -16.2") << u"ebu-r128-s1"_s << -23.0 << -5.0 << -16.2
                                             << u"short-term loudness reaches -16.2 LUFS, s1 allows -18"_s;
        // On a row with a short-term rule, an unknown short-term figure fails because the rule
        // cannot be checked.
        QTest::addRow("s1 short-term unknown") << u"ebu-r128-s1"_s << -23.0 << -5.0 << std::nan("")
                                               << u"short-term loudness unknown"_s;
        // Both failures are reported in one string, loudness first and peak second, joined by ";
        // ".
        QTest::addRow("two reasons") << u"spotify"_s << -12.0 << -0.5 << -10.0
                                     << u"integrated loudness -12.0 LUFS, above the -14 LUFS target by more than 0.5 LU; "
                                        "true peak -0.5 dBTP over the -1.0 ceiling"_s;
        // An integrated loudness of minus infinity counts as below the target and is printed as
        // -inf.
        QTest::addRow("no loudness") << u"spotify"_s << -double(INFINITY) << -5.0 << -10.0
                                     << u"integrated loudness -inf LUFS, below the -14 LUFS target by more than 0.5 LU"_s;
    }
    void verdict()
    {
        QFETCH(QString, name);
        QFETCH(double, lufs);
        QFETCH(double, peak);
        QFETCH(double, shortTerm);
        QFETCH(QString, reason);
        const DeliveryVerdict verdict = DeliveryTargets::judge(
            *DeliveryTargets::find(name), lufs, peak, std::isnan(shortTerm) ? std::nullopt : std::optional(shortTerm));
        QCOMPARE(verdict.reason, reason);
        QCOMPARE(verdict.pass, reason.isEmpty());
    }

    // The dialogue-gated row: the dialogue's loudness and range where
    // speech is more than 15 % of the programme, the programme's loudness
    // at -24 where it is 15 % or less, each just inside and outside.
    void dialogueVerdict_data()
    {
        QTest::addColumn<double>("programme");
        QTest::addColumn<double>("peak");
        QTest::addColumn<double>("dialogue"); // NaN: not measured
        QTest::addColumn<double>("range");
        QTest::addColumn<double>("share"); // NaN: speech not told
        QTest::addColumn<QString>("reason");
        const double none = std::nan("");
        // At a 0.6 share, only the dialogue is held to -27 ±2, so the programme's -22 is ignored;
        // -29.0 lies inside, -29.4 outside.
        QTest::addRow("dialogue on target") << -22.0 << -3.0 << -27.0 << 6.0 << 0.6 << QString();
        QTest::addRow("dialogue -29.0") << -24.0 << -3.0 << -29.0 << 6.0 << 0.6 << QString();
        QTest::addRow("dialogue -29.4") << -24.0 << -3.0 << -29.4 << 6.0 << 0.6
                                        << u"dialogue -29.4 LKFS, under -27 by more than 2"_s;
        QTest::addRow("dialogue -24.9") << -20.0 << -3.0 << -24.9 << 6.0 << 0.6
                                        << u"dialogue -24.9 LKFS, above -27 by more than 2"_s;
        // The programme's loudness does not count while the dialogue is judged.
        QTest::addRow("loud programme, dialogue on") << -14.0 << -3.0 << -27.5 << 6.0 << 0.2 << QString();
        // 10.04 prints as 10.0 and is not over the limit of 10; 10.3 is.
        QTest::addRow("range 10.0") << -24.0 << -3.0 << -27.0 << 10.04 << 0.6 << QString();
        QTest::addRow("range 10.3") << -24.0 << -3.0 << -27.0 << 10.3 << 0.6
                                    << u"dialogue loudness range 10.3 LU, over 10"_s;
        QTest::addRow("peak over") << -24.0 << -1.9 << -27.0 << 6.0 << 0.6
                                   << u"true peak -1.9 dBTP over the -2.0 ceiling"_s;
        // When the dialogue is to be judged but was not measured, the verdict fails.
        QTest::addRow("dialogue not measured") << -24.0 << -3.0 << none << none << 0.6
                                               << u"dialogue loudness not measured"_s;
        // 15 % of speech or less: the programme at -24.
        QTest::addRow("15 percent, programme on -24") << -24.0 << -3.0 << -30.0 << 14.0 << 0.15 << QString();
        // At 10 % speech, the programme is judged against -24 ±2, so -26.0 passes and the quiet
        // dialogue of -35 is not looked at.
        QTest::addRow("10 percent, programme -26.0") << -26.0 << -3.0 << -35.0 << 6.0 << 0.1 << QString();
        // -21.6 is 2.4 above -24 and fails; the reason states the share and says the programme was
        // judged.
        QTest::addRow("10 percent, programme -21.6")
            << -21.6 << -3.0 << -27.0 << 6.0 << 0.1
            << u"integrated loudness -21.6 LUFS, above the -24 LUFS target by more than 2.0 LU (speech is 10 % of the "
               "programme, at most 15 %: the programme's loudness is judged)"_s;
        // The same -21.6 programme passes at 16 % speech, because the dialogue (-27) is judged
        // instead.
        QTest::addRow("16 percent, dialogue judged") << -21.6 << -3.0 << -27.0 << 6.0 << 0.16 << QString();
        // An unknown speech share falls back to judging the programme, and -27 is 3 under -24.
        QTest::addRow("speech not told") << -27.0 << -3.0 << none << none << none
                                         << u"integrated loudness -27.0 LUFS, below the -24 LUFS target by more than "
                                            "2.0 LU (speech not told: the programme's loudness is judged)"_s;
    }
    void dialogueVerdict()
    {
        QFETCH(double, programme);
        QFETCH(double, peak);
        QFETCH(double, dialogue);
        QFETCH(double, range);
        QFETCH(double, share);
        QFETCH(QString, reason);
        const auto known = [](double value) { return std::isnan(value) ? std::nullopt : std::optional(value); };
        const DeliveryVerdict verdict = DeliveryTargets::judge(
            *DeliveryTargets::find(u"netflix"_s),
            DeliveryFigures{programme, peak, -10.0, known(dialogue), known(range), known(share)});
        QCOMPARE(verdict.reason, reason);
        QCOMPARE(verdict.pass, reason.isEmpty());
    }

    // The aim follows the share of speech; other rows aim at their target.
    void aim()
    {
        const DeliveryTarget netflix = *DeliveryTargets::find(u"netflix"_s);
        // Above a 15 % share the aim is the dialogue target of -27; at exactly 0.15, or with the
        // share unknown, it is the programme's -24.
        QCOMPARE(netflix.aimLufs(0.5), -27.0);
        QVERIFY(netflix.judgesDialogue(0.5));
        QCOMPARE(netflix.aimLufs(0.15), -24.0);
        QVERIFY(!netflix.judgesDialogue(0.15));
        QCOMPARE(netflix.aimLufs(std::nullopt), -24.0);
        const DeliveryTarget atsc = *DeliveryTargets::find(u"atsc-a85"_s);
        // A row without dialogue gating aims at its own target whatever the share.
        QCOMPARE(atsc.aimLufs(0.5), -24.0);
        QVERIFY(!atsc.judgesDialogue(0.5));
        // The netflix label names LKFS and the gating instead of the plain LUFS form.
        QCOMPARE(netflix.label(), u"Netflix · -27 LKFS dialogue-gated"_s);
    }
};

QTEST_GUILESS_MAIN(TestDelivery)
#include "tst_delivery.moc"
