// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Claims and hidden temporary files held by flock: what a later run removes
// (only what a dead run left) and what it must leave alone.
#include "engine/base/localpath.h"
#include "engine/output/lockedfile.h"
#include "engine/output/temporaryoutput.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace Norvane;

// Each slot works in its own QTemporaryDir; some switch unnamed temporary files off to get the
// hidden named form, and cleanup switches them back on after every slot.
class TestLockedFile : public QObject
{
    Q_OBJECT

    static QStringList entries(const QString &dir)
    {
        // Hidden entries are included because claims and partial files start with a dot, and the
        // list is sorted by name so it compares equal regardless of the order the folder returns
        // names in.
        return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Creates an empty file, or truncates an existing one; leftovers and claims need no content
    // for these checks.
    static void touch(const QString &path)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

private slots:
    // Qt Test runs this after every test function, so a slot that set the process-wide switch to
    // false cannot leak that into the next slot.
    void cleanup() { TemporaryOutput::setUnnamedAllowed(true); }

    void claimIsExclusiveUntilReleased()
    {
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path());
        // Only the shape of the derived path is checked: hidden, in the same folder, prefixed
        // ".norvane-" and ending ".claim", even for an output name that is long and holds spaces
        // and brackets.
        const QByteArray path = LockedFile::claimPathFor(folder, folder + "/a very long output name_[Speech].wav");
        QVERIFY(path.startsWith(folder + "/.norvane-") && path.endsWith(".claim"));
        // Both start as failed, so the comparisons below prove that claim() wrote the
        // out-parameter.
        LockedFile::Claim first = LockedFile::Claim::failed, second = LockedFile::Claim::failed;
        // The claim stays held for as long as this object lives.
        std::unique_ptr<LockedFile> held = LockedFile::claim(path, &first);
        QCOMPARE(first, LockedFile::Claim::taken);
        QVERIFY(held);
        // Another holder (another run: a different open file) is refused.
        QVERIFY(!LockedFile::claim(path, &second));
        QCOMPARE(second, LockedFile::Claim::heldElsewhere);
        // A sweep leaves a live claim alone.
        LockedFile::removeAbandoned(folder, std::chrono::system_clock::now());
        QVERIFY(QFile::exists(QFile::decodeName(path)));
        // After removal and release, the folder is empty and the same path can be claimed again.
        held->removeAndRelease();
        QCOMPARE(entries(dir.path()), QStringList());
        QVERIFY(LockedFile::claim(path, &second));
        QCOMPARE(second, LockedFile::Claim::taken);
    }

    void sweepRemovesOnlyWhatNobodyHolds()
    {
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path());
        // With unnamed files off, the live output is a hidden .partial in the folder, which the
        // sweep must skip because it is held.
        TemporaryOutput::setUnnamedAllowed(false);
        QString error;
        const std::unique_ptr<TemporaryOutput> live = TemporaryOutput::create(folder, &error);
        QVERIFY2(live && !live->isUnnamed(), qPrintable(error));
        const QString livePartial = QFile::decodeName(live->childPath());
        // A correctly formed claim name that nobody holds, which the sweep is expected to remove.
        const QString claim = QFileInfo(QFile::decodeName(LockedFile::claimPathFor(folder, folder + "/a.wav"))).fileName();
        // What killed runs left (nothing holds them) and files that are not
        // ours, the user's own that look like ours among them.
        touch(dir.filePath(u".norvane-dead1.partial"_qs));
        touch(dir.filePath(claim));
        touch(dir.filePath(u".norvane-0123abcd.claim"_qs));
        touch(dir.filePath(u".norvane-my notes.partial"_qs));
        touch(dir.filePath(u".norvane-ABC.partial"_qs));
        touch(dir.filePath(u".norvane-12345678.partial"_qs));
        touch(dir.filePath(u".norvane-notes.txt"_qs));
        touch(dir.filePath(u"take.partial"_qs));
        // A claim-shaped name with content is kept, because real claims are always empty.
        QFile full(dir.filePath(u".norvane-%1"_qs.arg(QString(40, u'e')) + u".claim"_qs));
        QVERIFY(full.open(QIODevice::WriteOnly) && full.write("not a claim: claims are empty") > 0);
        full.close();
        // A directory and a symlink with partial names are expected to be left alone as well.
        QVERIFY(QDir(dir.path()).mkdir(u".norvane-folder.partial"_qs));
        QVERIFY(QFile::link(dir.filePath(u"take.partial"_qs), dir.filePath(u".norvane-link.partial"_qs)));
        // The touched files must be older than the cutoff passed to the sweep; see
        // sweepLeavesWhatIsNewerThanTheRun.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        LockedFile::removeAbandoned(folder, std::chrono::system_clock::now());
        // Everything except the two abandoned leftovers, including the live output's own hidden
        // file.
        QStringList expected{u".norvane-folder.partial"_qs, QFileInfo(livePartial).fileName(), u".norvane-notes.txt"_qs,
                             u"take.partial"_qs, u".norvane-0123abcd.claim"_qs, u".norvane-my notes.partial"_qs,
                             u".norvane-ABC.partial"_qs, u".norvane-12345678.partial"_qs,
                             QFileInfo(full.fileName()).fileName(), u".norvane-link.partial"_qs};
        expected.sort();
        QStringList found = entries(dir.path());
        found.sort();
        QCOMPARE(found, expected);
    }

    void sweepLeavesWhatIsNewerThanTheRun()
    {
        // A leftover changed after the run began may be another run's, made
        // a moment ago and not yet locked.
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path());
        // The cutoff lies a second in the past, so the file touched after it counts as newer and
        // is kept.
        const auto started = std::chrono::system_clock::now() - std::chrono::seconds(1);
        touch(dir.filePath(u".norvane-new1.partial"_qs));
        LockedFile::removeAbandoned(folder, started);
        QCOMPARE(entries(dir.path()), QStringList{u".norvane-new1.partial"_qs});
        // After the pause, a cutoff of now is later than the file's time, so the second sweep
        // removes it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        LockedFile::removeAbandoned(folder, std::chrono::system_clock::now());
        QCOMPARE(entries(dir.path()), QStringList());
    }

    void nextRunRemovesTheHiddenFileOfAKilledOne()
    {
        // A run killed with SIGKILL while it writes the hidden file of the
        // named form: a later run in that folder removes it.
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path());
        // The child writes one byte through this pipe once create() has returned, so the parent
        // never inspects the folder before the child's file exists.
        int ready[2];
        QVERIFY(::pipe(ready) == 0);
        const pid_t child = ::fork();
        // The child never returns into Qt Test: it keeps the output, and so its lock, open until
        // it is killed.
        if (child == 0) {
            ::close(ready[0]);
            TemporaryOutput::setUnnamedAllowed(false);
            QString error;
            const std::unique_ptr<TemporaryOutput> output = TemporaryOutput::create(folder, &error);
            // 'y' reports that the hidden file was made, and 'n' reports that creation failed.
            const char done = output ? 'y' : 'n';
            (void)::write(ready[1], &done, 1);
            // pause() can return on a signal, so the loop keeps the child waiting.
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char answer = 0;
        // The read blocks until the child has answered.
        QCOMPARE(::read(ready[0], &answer, 1), ssize_t(1));
        ::close(ready[0]);
        QCOMPARE(answer, 'y');
        // The child's hidden partial must be the only entry in the folder.
        const QStringList left = entries(dir.path());
        QCOMPARE(left.size(), 1);
        QVERIFY(left.first().startsWith(u".norvane-"_qs) && left.first().endsWith(u".partial"_qs));
        // Alive: the next run leaves it alone.
        TemporaryOutput::setUnnamedAllowed(false);
        QString error;
        // The child still holds its file, so this create in the same folder must leave it.
        std::unique_ptr<TemporaryOutput> next = TemporaryOutput::create(folder, &error);
        QVERIFY(next);
        QVERIFY(QDir(dir.path()).exists(left.first()));
        // Dropping next removes only its own file, which leaves exactly what the child made.
        next.reset();
        QCOMPARE(entries(dir.path()), left);

        // SIGKILL runs no cleanup in the child; its file stays, and its lock ends only with the
        // process.
        QVERIFY(::kill(child, SIGKILL) == 0);
        int status = 0;
        // Reaping the child guarantees that it has exited and its descriptors are closed before
        // the next create.
        QCOMPARE(::waitpid(child, &status, 0), child);
        // Killing the child removes nothing by itself; the removal is up to the next run.
        QCOMPARE(entries(dir.path()), left);
        // This create removes the dead run's file, so the folder holds only the new output's own
        // file.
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
