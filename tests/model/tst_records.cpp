// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "model/mediaanalysis.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Norvane;

// Tests how MediaAnalysis writes and reads JSON and how it copies itself with a new loudness.
class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void analysisWritesOnlyPresentKeysInFieldOrder()
    {
        // Only the sample rate and format are given; every other field is absent.
        const MediaAnalysis sparse(48000, std::nullopt, std::nullopt, u"WAV"_qs, std::nullopt, std::nullopt);
        const QJsonObject object = sparse.toJson();
        // QJsonObject::keys() returns the keys sorted, so "format" comes before "sampleRate" here.
        // toJsonText, checked next, keeps the field order instead.
        QCOMPARE(object.keys(), (QStringList{u"format"_qs, u"sampleRate"_qs}));
        QCOMPARE(sparse.toJsonText(), QByteArray(R"({"sampleRate":48000,"format":"WAV"})"));

        const MediaAnalysis full(44100, 24, 2, u"FLAC"_qs, -23.5, -1.25);
        QCOMPARE(full.toJsonText(),
                 QByteArray(R"({"sampleRate":44100,"bitDepth":24,"channels":2,"format":"FLAC","integratedLufs":-23.5,"truePeak":-1.25})"));
        // Going through the text and back restores every field.
        const auto back = MediaAnalysis::fromJson(QJsonDocument::fromJson(full.toJsonText()).object());
        QVERIFY(back);
        QCOMPARE(back->sampleRate(), 44100);
        QCOMPARE(back->bitDepth(), 24);
        QCOMPARE(back->channels(), 2);
        QCOMPARE(back->format(), u"FLAC"_qs);
        QCOMPARE(back->integratedLufs(), -23.5);
        QCOMPARE(back->truePeak(), -1.25);
    }

    void analysisDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        // format is the one required key and must be a string, though it may be empty. The other
        // fields may be absent or null, but when present they must have the right type, and
        // integer fields must be whole numbers.
        QTest::addRow("format and null bitDepth") << QByteArray(R"({"format":"MP3","bitDepth":null})") << true;
        QTest::addRow("unknown keys ignored") << QByteArray(R"({"format":"","codec":"x"})") << true;
        QTest::addRow("no format") << QByteArray(R"({"sampleRate":48000})") << false;
        QTest::addRow("null format") << QByteArray(R"({"format":null})") << false;
        QTest::addRow("numeric format") << QByteArray(R"({"format":3})") << false;
        QTest::addRow("string sample rate") << QByteArray(R"({"format":"WAV","sampleRate":"48000"})") << false;
        QTest::addRow("fractional channels") << QByteArray(R"({"format":"WAV","channels":1.5})") << false;
        QTest::addRow("string loudness") << QByteArray(R"({"format":"WAV","integratedLufs":"-23"})") << false;
    }

    void analysisDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QString error;
        const auto analysis = MediaAnalysis::fromJson(QJsonDocument::fromJson(json).object(), &error);
        QCOMPARE(analysis.has_value(), ok);
        QCOMPARE(error.isEmpty(), ok);
        // Only the MP3 row checks that null and absent optional fields decode as empty.
        if (analysis && json.contains("MP3")) {
            QCOMPARE(analysis->format(), u"MP3"_qs);
            QVERIFY(!analysis->sampleRate() && !analysis->bitDepth() && !analysis->channels());
            QVERIFY(!analysis->integratedLufs() && !analysis->truePeak());
        }
    }

    void withIntegratedLufsCopiesEverythingElse()
    {
        const MediaAnalysis before(8000, 16, 1, u"WAV"_qs, std::nullopt, std::nullopt);
        // withIntegratedLufs replaces only the loudness; -inf is the case that JSON cannot hold.
        const MediaAnalysis after = before.withIntegratedLufs(-std::numeric_limits<double>::infinity());
        QCOMPARE(after.sampleRate(), 8000);
        QCOMPARE(after.bitDepth(), 16);
        QCOMPARE(after.channels(), 1);
        QCOMPARE(after.format(), u"WAV"_qs);
        QVERIFY(after.integratedLufs() && std::isinf(*after.integratedLufs()));
        QVERIFY(!after.truePeak());
        // A silent file's -inf has no JSON form but still reaches the window.
        QVERIFY(!after.toJson().contains(u"integratedLufs"_qs));
        // The variant map keeps -inf, where the JSON object leaves the key out.
        QVERIFY(std::isinf(after.toVariantMap().value(u"integratedLufs"_qs).toDouble()));
    }
};

// Runs the tests with a QCoreApplication.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
