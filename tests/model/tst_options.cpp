// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "model/l10n.h"
#include "model/options.h"
#include "model/optiontables.h"
#include "model/deliverytarget.h"
#include "engine/plan/streamplan.h"

#include <QMetaEnum>
#include <QSet>

#include <QJsonDocument>
#include <QTest>

using namespace Norvane;

// allCases lists the enumeration as its meta-object does, key by key,
// and every key is the case's raw value: a case added to an enum and
// not to its list (or table) fails here.
template <typename E> void compareWithMetaObject()
{
    const QMetaEnum meta = QMetaEnum::fromType<E>();
    const QList<E> cases = allCases<E>();
    // A case in the enum but not in allCases fails the size check. A case out of order fails the
    // value check. A raw value that differs from the enumerator's name fails the last check.
    QCOMPARE(cases.size(), meta.keyCount());
    for (int i = 0; i < meta.keyCount(); ++i) {
        QCOMPARE(int(cases.at(i)), meta.value(i));
        QCOMPARE(rawValue(cases.at(i)), QString::fromLatin1(meta.key(i)));
    }
}

// Tests raw-value parsing of the option enums, the scene and format tables, display names and JSON
// coding.
class TestOptions : public QObject
{
    Q_OBJECT

    static void textsExist(const QString &key)
    {
        // For each language, a text equal to its key means that table lacks it; the helper
        // switches back to English at the end.
        for (const QString &language : {u"en"_qs, u"zh-CN"_qs}) {
            L10n::selectLanguage({language});
            QVERIFY2(L10n::t(key) != key, qPrintable(language + u": "_qs + key));
        }
        L10n::selectLanguage({u"en"_qs});
    }

private slots:
    void sceneFromRawValue_data()
    {
        QTest::addColumn<QString>("raw");
        // -1 marks the rows where parsing must give no value.
        QTest::addColumn<int>("expected"); // -1: no value
        QTest::addRow("exact speech") << u"speech"_qs << int(SceneKind::speech);
        QTest::addRow("exact classical") << u"classical"_qs << int(SceneKind::classical);
        QTest::addRow("exact custom") << u"custom"_qs << int(SceneKind::custom);
        // Parsing is exact: a different case, a leading or trailing blank, an empty string and a
        // display-text key are all rejected.
        QTest::addRow("capitalised") << u"Speech"_qs << -1;
        QTest::addRow("leading blank") << u" speech"_qs << -1;
        QTest::addRow("trailing blank") << u"speech "_qs << -1;
        QTest::addRow("empty") << QString() << -1;
        QTest::addRow("display text") << u"Scene_Speech"_qs << -1;
    }

    void sceneFromRawValue()
    {
        QFETCH(QString, raw);
        QFETCH(int, expected);
        const auto value = fromRawValue<SceneKind>(raw);
        // Whether a value was found must match the row; only then is the decoded case compared.
        QCOMPARE(value.has_value(), expected >= 0);
        if (value)
            QCOMPARE(int(*value), expected);
    }

    void otherEnumerationsFromRawValue()
    {
        QCOMPARE(fromRawValue<ExportFormat>(u"wav24_48"_qs), ExportFormat::wav24_48);
        QCOMPARE(fromRawValue<ExportFormat>(u"keepOriginal"_qs), ExportFormat::keepOriginal);
        // "wav" is only a prefix of a raw value, and "keeporiginal" differs only in case, so
        // neither parses.
        QVERIFY(!fromRawValue<ExportFormat>(u"wav"_qs));
        QVERIFY(!fromRawValue<ExportFormat>(u"keeporiginal"_qs));
        QCOMPARE(fromRawValue<ReverbAmount>(u"medium"_qs), ReverbAmount::medium);
        // "medium" is a raw value of ReverbAmount but not of ReverbRoomType, so parsing is per
        // enumeration.
        QVERIFY(!fromRawValue<ReverbRoomType>(u"medium"_qs));
    }

    void allCasesInDeclarationOrderAndRawRoundTrip()
    {
        // allCases must list the cases in declaration order.
        QCOMPARE(allCases<SceneKind>(), (QList<SceneKind>{SceneKind::speech, SceneKind::classical, SceneKind::custom}));
        QCOMPARE(allCases<ReverbRoomType>(), (QList<ReverbRoomType>{ReverbRoomType::small, ReverbRoomType::large}));
        QCOMPARE(allCases<ReverbAmount>(),
                 (QList<ReverbAmount>{ReverbAmount::small, ReverbAmount::medium, ReverbAmount::large}));
        QCOMPARE(allCases<ExportFormat>(),
                 (QList<ExportFormat>{ExportFormat::keepOriginal, ExportFormat::wav24_48, ExportFormat::mp3_192}));
        // Collects the scene and format raw values in order, to check their exact spelling at the
        // end.
        QStringList raws;
        for (auto v : allCases<SceneKind>()) {
            QCOMPARE(fromRawValue<SceneKind>(rawValue(v)), v);
            raws << rawValue(v);
        }
        for (auto v : allCases<ReverbRoomType>())
            QCOMPARE(fromRawValue<ReverbRoomType>(rawValue(v)), v);
        for (auto v : allCases<ReverbAmount>())
            QCOMPARE(fromRawValue<ReverbAmount>(rawValue(v)), v);
        for (auto v : allCases<ExportFormat>()) {
            QCOMPARE(fromRawValue<ExportFormat>(rawValue(v)), v);
            raws << rawValue(v);
        }
        QCOMPARE(raws, (QStringList{u"speech"_qs, u"classical"_qs, u"custom"_qs, u"keepOriginal"_qs,
                                    u"wav24_48"_qs, u"mp3_192"_qs}));
    }

    void allCasesMatchTheMetaObject()
    {
        compareWithMetaObject<SceneKind>();
        compareWithMetaObject<ReverbRoomType>();
        compareWithMetaObject<ReverbAmount>();
        compareWithMetaObject<ExportFormat>();
    }

    // Every row of the scene table: in the enum's order, its texts in both
    // tables, a tag of its own, and its own target as a row of the delivery
    // table (the scene's default, not offered by name).
    void everySceneRowIsWhole()
    {
        // Holds the tags seen so far; each scene's tag must be non-empty and unlike every earlier
        // one.
        QSet<QString> tags;
        int index = 0;
        for (const SceneInfo &row : OptionTables::scenes()) {
            // Rows are stored in enum order, so a row's index equals its case value. scene(kind)
            // must return that very row object, as the address comparison checks.
            QCOMPARE(int(row.kind), index++);
            QCOMPARE(&OptionTables::scene(row.kind), &row);
            for (const char *key : {row.nameKey, row.descriptionKey})
                textsExist(QString::fromLatin1(key));
            const QString tag = QString::fromLatin1(row.tag);
            QVERIFY2(!tag.isEmpty() && !tags.contains(tag), row.raw);
            tags.insert(tag);
            // The scene's raw value is also the id of its delivery target. A scene has such a
            // target exactly when it has targetLufs.
            const std::optional<DeliveryTarget> own = DeliveryTargets::find(QString::fromLatin1(row.raw));
            QCOMPARE(own.has_value(), row.targetLufs.has_value());
            if (own) {
                QCOMPARE(own->targetLufs, *row.targetLufs);
                // That target must be marked as a scene default and use the scene's name key as
                // its text.
                QVERIFY2(own->sceneDefault, row.raw);
                QCOMPARE(own->textKey, QString::fromLatin1(row.nameKey));
            }
        }
        // Comparing the row count with the enum's key count catches a table that stops short.
        QCOMPARE(index, QMetaEnum::fromType<SceneKind>().keyCount());
    }

    // Every row of the format table: in the enum's order, its texts in both
    // tables, and an extension the container table can write.
    void everyFormatRowIsWhole()
    {
        int index = 0;
        for (const FormatInfo &row : OptionTables::formats()) {
            QCOMPARE(int(row.kind), index++);
            QCOMPARE(&OptionTables::format(row.kind), &row);
            for (const char *key : {row.nameKey, row.descriptionKey})
                textsExist(QString::fromLatin1(key));
            // The extension and the encoder are either both set or both null.
            QCOMPARE(!row.extension, !row.encoder);
            if (row.extension)
                QVERIFY2(StreamPlan::container(QString::fromLatin1(row.extension)), row.raw);
        }
        QCOMPARE(index, QMetaEnum::fromType<ExportFormat>().keyCount());
    }

    void displayNameFollowsTheTables()
    {
        // With no table loaded, displayName returns the raw name key, which shows which key each
        // case uses.
        L10n::unloadTables();
        QCOMPARE(displayName(SceneKind::classical), u"Scene_Classical"_qs);
        QCOMPARE(displayName(ExportFormat::mp3_192), u"Export_MP3"_qs);
        L10n::selectLanguage({u"en-US"_qs});
        QCOMPARE(displayName(SceneKind::speech), u"Speech"_qs);
        L10n::selectLanguage({u"zh-CN"_qs});
        QCOMPARE(displayName(SceneKind::speech), u"语音"_qs);
        // Restores English for later tests, since this class has no cleanup slot.
        L10n::selectLanguage({u"en"_qs});
    }

    void decodeEnumerations()
    {
        QString error;
        // A raw value of another enum fails and fills in the error text.
        QVERIFY(!decode<ReverbRoomType>(QJsonValue(u"medium"_qs), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(decode<ReverbAmount>(QJsonValue(u"medium"_qs)), ReverbAmount::medium);
        // Only JSON strings decode: a number or an undefined value gives no value.
        QVERIFY(!decode<SceneKind>(QJsonValue(1)));
        QVERIFY(!decode<SceneKind>(QJsonValue()));
        // encode writes the raw value as a JSON string, and decode turns it back into the same
        // case.
        QCOMPARE(encode(ExportFormat::wav24_48), QJsonValue(u"wav24_48"_qs));
        QCOMPARE(decode<ExportFormat>(encode(ExportFormat::mp3_192)), ExportFormat::mp3_192);
    }

    void decodeCustomOptions_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        // Both keys are required, spelled in exactly this case, with a bool and a number. Extra
        // keys are ignored, and null or string values are rejected.
        QTest::addRow("both keys") << QByteArray(R"({"enableCompression":true,"targetLufs":-16.5})") << true;
        QTest::addRow("extra key ignored") << QByteArray(R"({"enableCompression":false,"targetLufs":-20,"x":1})") << true;
        QTest::addRow("no enableCompression") << QByteArray(R"({"targetLufs":-20})") << false;
        QTest::addRow("no targetLufs") << QByteArray(R"({"enableCompression":true})") << false;
        QTest::addRow("null target") << QByteArray(R"({"enableCompression":true,"targetLufs":null})") << false;
        QTest::addRow("string bool") << QByteArray(R"({"enableCompression":"true","targetLufs":-20})") << false;
        QTest::addRow("string target") << QByteArray(R"({"enableCompression":true,"targetLufs":"-20"})") << false;
        QTest::addRow("key case differs") << QByteArray(R"({"EnableCompression":true,"targetLufs":-20})") << false;
    }

    void decodeCustomOptions()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QString error;
        const auto options = CustomOptions::fromJson(QJsonDocument::fromJson(json).object(), &error);
        QCOMPARE(options.has_value(), ok);
        // The error text is empty exactly when decoding succeeds.
        QCOMPARE(error.isEmpty(), ok);
    }

    void customOptionsRoundTrip()
    {
        const CustomOptions options(true, -16.5);
        const QByteArray text = QJsonDocument(options.toJson()).toJson(QJsonDocument::Compact);
        // Compact text keeps -16.5 as written and adds no spaces.
        QCOMPARE(text, QByteArray(R"({"enableCompression":true,"targetLufs":-16.5})"));
        const auto back = CustomOptions::fromJson(QJsonDocument::fromJson(text).object());
        QVERIFY(back);
        QCOMPARE(back->enableCompression, true);
        QCOMPARE(back->targetLufs, -16.5);
    }
};

// Runs without a GUI application object.
QTEST_GUILESS_MAIN(TestOptions)
#include "tst_options.moc"
