// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Claims and hidden temporary files held by flock: what a later run removes
// (only what a dead run left) and what it must leave alone.
#include "engine/localpath.h"
#include "engine/lockedfile.h"
#include "engine/temporaryoutput.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

using namespace Norvane;

class TestLockedFile : public QObject
{
    Q_OBJECT

    static QStringList entries(const QString &dir)
    {
        return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    static void touch(const QString &path)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

private slots:
    void cleanup() { TemporaryOutput::setUnnamedAllowed(true); }

    void claimIsExclusiveUntilReleased()
    {
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path());
        const QByteArray path = LockedFile::claimPathFor(folder, folder + "/a very long output name_[Speech].wav");
        QVERIFY(path.startsWith(folder + "/.norvane-") && path.endsWith(".claim"));
        LockedFile::Claim first = LockedFile::Claim::failed, second = LockedFile::Claim::failed;
        std::unique_ptr<LockedFile> held = LockedFile::claim(path, &first);
        QCOMPARE(first, LockedFile::Claim::taken);
        QVERIFY(held);
        // Another holder (another run: a different open file) is refused.
        QVERIFY(!LockedFile::claim(path, &second));
        QCOMPARE(second, LockedFile::Claim::heldElsewhere);
        // A sweep leaves a live claim alone.
        LockedFile::removeAbandoned(folder);
        QVERIFY(QFile::exists(QFile::decodeName(path)));
        held->removeAndRelease();
        QCOMPARE(entries(dir.path()), QStringList());
        QVERIFY(LockedFile::claim(path, &second));
        QCOMPARE(second, LockedFile::Claim::taken);
    }

    void sweepRemovesOnlyWhatNobodyHolds()
    {
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path());
        TemporaryOutput::setUnnamedAllowed(false);
        QString error;
        const std::unique_ptr<TemporaryOutput> live = TemporaryOutput::create(folder, &error);
        QVERIFY2(live && !live->isUnnamed(), qPrintable(error));
        const QString livePartial = QFile::decodeName(live->childPath());
        // What killed runs left (nothing holds them) and files that are not ours.
        touch(dir.filePath(u".norvane-dead1.partial"_qs));
        touch(dir.filePath(u".norvane-0123abcd.claim"_qs));
        touch(dir.filePath(u".norvane-notes.txt"_qs));
        touch(dir.filePath(u"take.partial"_qs));
        QVERIFY(QDir(dir.path()).mkdir(u".norvane-folder.partial"_qs));
        LockedFile::removeAbandoned(folder);
        QStringList expected{u".norvane-folder.partial"_qs, QFileInfo(livePartial).fileName(), u".norvane-notes.txt"_qs,
                             u"take.partial"_qs};
        expected.sort();
        QStringList found = entries(dir.path());
        found.sort();
        QCOMPARE(found, expected);
    }

    void nextRunRemovesTheHiddenFileOfAKilledOne()
    {
        // A run killed with SIGKILL while it writes the hidden file of the
        // named form: a later run in that folder removes it.
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path());
        int ready[2];
        QVERIFY(::pipe(ready) == 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            TemporaryOutput::setUnnamedAllowed(false);
            QString error;
            const std::unique_ptr<TemporaryOutput> output = TemporaryOutput::create(folder, &error);
            const char done = output ? 'y' : 'n';
            (void)::write(ready[1], &done, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char answer = 0;
        QCOMPARE(::read(ready[0], &answer, 1), ssize_t(1));
        ::close(ready[0]);
        QCOMPARE(answer, 'y');
        const QStringList left = entries(dir.path());
        QCOMPARE(left.size(), 1);
        QVERIFY(left.first().startsWith(u".norvane-"_qs) && left.first().endsWith(u".partial"_qs));
        // Alive: the next run leaves it alone.
        TemporaryOutput::setUnnamedAllowed(false);
        QString error;
        std::unique_ptr<TemporaryOutput> next = TemporaryOutput::create(folder, &error);
        QVERIFY(next);
        QVERIFY(QDir(dir.path()).exists(left.first()));
        next.reset();
        QCOMPARE(entries(dir.path()), left);

        QVERIFY(::kill(child, SIGKILL) == 0);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QCOMPARE(entries(dir.path()), left);
        next = TemporaryOutput::create(folder, &error);
        QVERIFY(next);
        const QString own = QFileInfo(QFile::decodeName(next->childPath())).fileName();
        QCOMPARE(entries(dir.path()), QStringList{own});
        next.reset();
        QCOMPARE(entries(dir.path()), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestLockedFile)
#include "tst_lockedfile.moc"
