// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window's edge between file URLs and the engine's byte paths.
#include "controller/fileurl.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Norvane;
using namespace Qt::StringLiterals;

class TestFileUrl : public QObject
{
    Q_OBJECT

private slots:
    void rawBytePaths_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addRow("plain") << QByteArray("/in/Talk.wav");
        QTest::addRow("URL specials") << QByteArray("/in/a b%20#c?d;e[f]&+.wav");
        QTest::addRow("UTF-8") << QByteArray("/in/\xe4\xb8\xad\xe6\x96\x87 \xc3\xbc.wav");
        QTest::addRow("byte 0xFF") << QByteArray("/in/a\xff.wav");
        QTest::addRow("Latin-1 folder") << QByteArray("/in/caf\xe9/b.wav");
        QTest::addRow("cut UTF-8 sequence") << QByteArray("/in/\xe4\xb8.wav");
    }
    void rawBytePaths()
    {
        // A file URL carries any name to the engine and back; names that are
        // UTF-8 give the URL QUrl::fromLocalFile gives.
        QFETCH(QByteArray, path);
        const QUrl url = FileUrl::fromPath(FilePath(path));
        QVERIFY(url.isLocalFile());
        QCOMPARE(FileUrl::toPath(url).bytes(), path);
        QCOMPARE(FileUrl::toPath(QUrl(url.toString())).bytes(), path); // through QML's string form
        QCOMPARE(FileUrl::toPath(QUrl::fromEncoded(url.toEncoded())).bytes(), path);
        if (LocalPath::isUtf8(path))
            QCOMPARE(url, QUrl::fromLocalFile(QString::fromUtf8(path)));
        QVERIFY(FileUrl::toPath(QUrl(u"https://example.org/a.wav"_s)).isEmpty());
    }

    void lossyDialogNamesAreRecovered()
    {
        QTemporaryDir root;
        const QByteArray folder = QFile::encodeName(root.path());
        const QByteArray dir = folder + "/caf\xe9";
        QVERIFY(::mkdir(dir.constData(), 0755) == 0);
        const QByteArray file = dir + "/a\xff.wav";
        QVERIFY(::close(::open(file.constData(), O_CREAT | O_WRONLY, 0644)) == 0);
        // What a dialog that decodes names as UTF-8 hands back.
        const auto lossy = [](const QByteArray &path) { return QUrl::fromLocalFile(QString::fromUtf8(path)); };
        QCOMPARE(FileUrl::toPath(FileUrl::recoverBytes(lossy(file))).bytes(), file);
        QCOMPARE(FileUrl::toPath(FileUrl::recoverBytes(lossy(dir))).bytes(), dir);
        // Names that exist, and names that were never lossy, are left alone.
        const QUrl plain = QUrl::fromLocalFile(root.path() + u"/missing.wav"_s);
        QCOMPARE(FileUrl::recoverBytes(plain), plain);
        const QUrl exact = FileUrl::fromPath(FilePath(file));
        QCOMPARE(FileUrl::recoverBytes(exact), exact);
        // Two names that read the same cannot be told apart.
        const QByteArray twin = dir + "/a\xfe.wav";
        QVERIFY(::close(::open(twin.constData(), O_CREAT | O_WRONLY, 0644)) == 0);
        QCOMPARE(FileUrl::recoverBytes(lossy(file)), lossy(file));
    }
};

QTEST_GUILESS_MAIN(TestFileUrl)
#include "tst_fileurl.moc"
