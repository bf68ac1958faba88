// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// File ▸ Save Report… behind the window: after a real run (one file done,
// one failed) the report of that run is written where the save dialog
// says, as one self-contained HTML page naming every file; an existing name
// (a file or a dangling link) is refused and left as it was; a folder that
// cannot take it is told in the alert.

#include "controller/appcontroller.h"
#include "controller/batch.h"
#include "controller/exportfolder.h"
#include "controller/fileintake.h"
#include "controller/filelistmodel.h"
#include "model/l10n.h"
#include "common/testmedia.h"
#include "common/testplatform.h"

#include <QDate>
#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Norvane;
using namespace Norvane::Test;
using namespace Qt::StringLiterals;

// The slots run in declaration order against one shared controller. initTestCase performs the
// single batch run whose report every later slot saves. Each slot removes what it wrote, so the
// reports folder is empty again for the next slot.
class TstSaveReport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The test sets what the save dialog answers through this object (reportFileToChoose,
    // acceptSuggestedReportFile). It then reads back what the controller asked of it: dialog
    // titles, suggested files and revealed paths.
    std::shared_ptr<TestPlatform> m_platform;
    // Built only after the platform exists, since its constructor takes the platform.
    std::unique_ptr<AppController> m_vm;
    // A folder apart from the "out" export folder, so entryList checks here see only what a save
    // wrote.
    QString m_reports;

    // Returns an empty array when the file cannot be opened, so a missing report fails the
    // comparisons instead of aborting the test.
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The en dash and spaces in this name are later looked for verbatim in the HTML and in the
        // output name.
        const QString tone = m_dir.filePath(u"Interview – take 2.wav"_s);
        const QString garbage = m_dir.filePath(u"notes.wav"_s);
        // One decodable tone and one file that is not media give the run exactly one done and one
        // failed file, checked at the end of this slot.
        QVERIFY(makeTone(tone, 2));
        QVERIFY(makeGarbage(garbage));
        // "out" becomes the export folder only through choose() below, which takes folderToChoose
        // from the platform.
        QVERIFY(QDir(m_dir.path()).mkdir(u"out"_s));
        QVERIFY(QDir(m_dir.path()).mkdir(u"reports"_s));
        m_reports = m_dir.filePath(u"reports"_s);

        m_platform = std::make_shared<TestPlatform>(m_dir.filePath(u"settings.ini"_s));
        m_platform->folderToChoose = QUrl::fromLocalFile(m_dir.filePath(u"out"_s));
        m_vm = std::make_unique<AppController>(m_platform, testService());
        // Must come after folderToChoose is set, or the export folder would not be "out".
        m_vm->exportFolder()->choose();
        m_vm->files()->add({QUrl::fromLocalFile(tone), QUrl::fromLocalFile(garbage)});
        // Waits up to 60 s per file for its loudness analysis before the batch starts.
        for (const FileItemPtr &item : m_vm->files()->model()->items())
            QTRY_VERIFY_WITH_TIMEOUT(!item->isAnalyzingLufs(), 60000);

        // No run yet: nothing to save, and no dialog.
        QVERIFY(!m_vm->batch()->hasReport());
        // A file is offered so that a dialog opened without a report would write early.html, which
        // the checks below would catch.
        m_platform->reportFileToChoose = QUrl::fromLocalFile(m_dir.filePath(u"early.html"_s));
        QVERIFY(m_vm->batch()->saveReport().isEmpty());
        QVERIFY(m_platform->reportDialogTitles.isEmpty());
        QVERIFY(!QFile::exists(m_dir.filePath(u"early.html"_s)));

        // Spies are made before start() so the single hasReportChanged and passEnded emissions are
        // counted.
        QSignalSpy ready(m_vm->batch(), &Batch::hasReportChanged);
        QSignalSpy ended(m_vm->batch(), &Batch::passEnded);
        m_vm->batch()->start();
        QTRY_VERIFY_WITH_TIMEOUT(ended.count() == 1, 120000);
        QVERIFY(m_vm->batch()->hasReport());
        QCOMPARE(ready.count(), 1);
        QCOMPARE(m_vm->files()->model()->at(0)->statusName(), u"done"_s);
        QCOMPARE(m_vm->files()->model()->at(1)->statusName(), u"failed"_s);
    }

    void writesTheRunsReport()
    {
        // The space in the name checks that the chosen path is used as given.
        const QString path = QDir(m_reports).filePath(u"run report.html"_s);
        m_platform->reportFileToChoose = QUrl::fromLocalFile(path);
        QCOMPARE(m_vm->batch()->saveReport(), path);
        // reportDialogTitles gains one entry per dialog opened, so last() is this save's dialog.
        QCOMPARE(m_platform->reportDialogTitles.last(), L10n::t(u"Dialog_SaveReport_Title"_s));
        // The dialog opens in the export folder.
        QCOMPARE(m_platform->suggestedReportFiles.last(),
                 QUrl::fromLocalFile(QDir(m_dir.filePath(u"out"_s))
                                         .filePath(Batch::freeReportName(FilePath(QFile::encodeName(m_dir.filePath(u"out"_s))), QDate::currentDate()))));
        // The prefix check pins the suggested name to today's ISO date, independently of
        // freeReportName agreeing with itself.
        QVERIFY(m_platform->suggestedReportFiles.last().fileName().startsWith(
            u"norvane-report-"_s + QDate::currentDate().toString(Qt::ISODate)));
        QVERIFY(!m_vm->isAlertVisible());

        // Read as UTF-8 so the en dash in the file name matches when searched.
        const QString html = QString::fromUtf8(read(path));
        QVERIFY(html.startsWith(u"<!DOCTYPE html>"_s, Qt::CaseInsensitive));
        QVERIFY(html.contains(u"Interview – take 2.wav"_s));
        QVERIFY(html.contains(u"notes.wav"_s));
        // The written output's name, the input's base name with the "_[Speech]" suffix, must
        // appear too.
        QVERIFY(html.contains(u"Interview – take 2_[Speech].wav"_s));
        QVERIFY(html.contains(u"<svg"_s));
        // Self-contained: nothing is fetched.
        QVERIFY(html.contains(u"Content-Security-Policy"_s));
        // Each fragment would make a browser load something from outside the page; a match fails
        // with that fragment in the message.
        for (const QString &fetch : {u"<script"_s, u"<link"_s, u"<img"_s, u"url("_s, u"src=\"http"_s, u"href=\"http"_s})
            QVERIFY2(!html.contains(fetch, Qt::CaseInsensitive), qPrintable(fetch));
        // The same content norvane-cli --report writes: one section per file.
        QCOMPARE(html.count(u"<section"_s), 2);
        // Hidden files are listed too, so a leftover temporary file from the write would show.
        QCOMPARE(QDir(m_reports).entryList(QDir::Files | QDir::Hidden), QStringList{u"run report.html"_s});
        // Removed so the reports folder is empty for later slots.
        QFile::remove(path);
    }

    // The report is made of the engine's outcomes as the run gave them:
    // the failed file keeps its error's kind, message and log, and names
    // the file, not the descriptor it was read through.
    void keepsTheEnginesOutcomes()
    {
        // Entries follow the file list order: index 0 the done tone, index 1 the failed file.
        const std::optional<ReportBatch> report = m_vm->batch()->lastReport();
        QVERIFY(report);
        QCOMPARE(report->entries.size(), 2);
        const FileOutcome &done = report->entries.at(0);
        QCOMPARE(done.status, FileStatus::done);
        QVERIFY(done.loudness);
        const FileOutcome &failed = report->entries.at(1);
        QCOMPARE(failed.status, FileStatus::failed);
        QVERIFY(failed.error);
        QCOMPARE(failed.error->kind, EngineError::Kind::inputUnreadable);
        const FileItem *item = m_vm->files()->model()->at(1);
        QCOMPARE(failed.error->message, item->failureMessage());
        QCOMPARE(failed.error->log, item->failureLog());
        QVERIFY2(failed.error->message.contains(L10n::t(u"Reason_NotMedia"_s)), qPrintable(failed.error->message));
        // Neither text may carry a /proc/ path, the form a path read through a descriptor would
        // take.
        for (const QString &said : {failed.error->message, failed.error->log})
            QVERIFY2(!said.contains(u"/proc/"_s), qPrintable(said));
        QVERIFY2(failed.error->log.contains(m_dir.filePath(u"notes.wav"_s)), qPrintable(failed.error->log));
        // The outcome's input is the same path the file list holds for that item.
        QCOMPARE(failed.input, item->path());
    }

    void aNameWithoutExtensionGetsHtml()
    {
        // A name without extension; saveReport appends ".html" and returns the path it actually
        // wrote.
        m_platform->reportFileToChoose = QUrl::fromLocalFile(QDir(m_reports).filePath(u"loudness"_s));
        const QString expected = QDir(m_reports).filePath(u"loudness.html"_s);
        QCOMPARE(m_vm->batch()->saveReport(), expected);
        QVERIFY(read(expected).contains("<svg"));
        QFile::remove(expected);
    }

    void anExistingNameIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addRow("file") << u"file"_s;
        QTest::addRow("dangling link") << u"link"_s;
    }

    void anExistingNameIsRefused()
    {
        QFETCH(QString, kind);
        const QString path = QDir(m_reports).filePath(u"taken.html"_s);
        // Known bytes so the check below can prove the file was not overwritten.
        const QByteArray original = "<p>my own notes</p>\n";
        if (kind == u"file") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(original);
        } else {
            // The link points at a file never created, so only the link itself occupies the name.
            QVERIFY(QFile::link(m_dir.filePath(u"nowhere.html"_s), path));
        }
        // Hidden first so a visible alert afterwards proves this save raised it.
        m_vm->setAlertVisible(false);
        m_platform->reportFileToChoose = QUrl::fromLocalFile(path);
        QVERIFY(m_vm->batch()->saveReport().isEmpty());
        QVERIFY(m_vm->isAlertVisible());
        // The message is the localized text followed directly by the refused path.
        QCOMPARE(m_vm->alertMessage(), L10n::t(u"Report_Error_Exists"_s) + path);
        if (kind == u"file")
            QCOMPARE(read(path), original);
        else
            QCOMPARE(QFileInfo(path).symLinkTarget(), m_dir.filePath(u"nowhere.html"_s));
        // The save must not have written through the link to its target.
        QVERIFY(!QFile::exists(m_dir.filePath(u"nowhere.html"_s)));
        // Nothing beside it either.
        QCOMPARE(QDir(m_reports).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{u"taken.html"_s});
        // Removes the file or the link, leaving the folder empty for the next row.
        QFile::remove(path);
    }

    void aFolderThatCannotTakeItIsTold()
    {
        m_vm->setAlertVisible(false);
        m_platform->reportFileToChoose = QUrl::fromLocalFile(m_dir.filePath(u"gone/report.html"_s));
        QVERIFY(m_vm->batch()->saveReport().isEmpty());
        QVERIFY(m_vm->isAlertVisible());
        // Only the prefix is checked, since the rest of the message is not fixed here.
        QVERIFY2(m_vm->alertMessage().startsWith(L10n::t(u"Report_Error_NotWritten"_s)),
                 qPrintable(m_vm->alertMessage()));
        QVERIFY(!QFileInfo::exists(m_dir.filePath(u"gone"_s)));
    }

    // The suggested name is the first free one of norvane-report-DATE.html,
    // _2, _3, …; anything under a name (also a dangling link) takes it.
    void theSuggestedNameIsFree_data()
    {
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        QTest::addRow("empty folder") << QStringList{} << u"norvane-report-2026-12-14.html"_s;
        QTest::addRow("first taken") << QStringList{u"norvane-report-2026-12-14.html"_s}
                                     << u"norvane-report-2026-12-14_2.html"_s;
        // A "link:" prefix makes the slot create a dangling symlink under that name instead of a
        // file; suffixes begin at _2, so with two names taken the answer is _3.
        QTest::addRow("first two taken, one a dangling link")
            << QStringList{u"norvane-report-2026-12-14.html"_s, u"link:norvane-report-2026-12-14_2.html"_s}
            << u"norvane-report-2026-12-14_3.html"_s;
        QTest::addRow("another day's report is no obstacle")
            << QStringList{u"norvane-report-2026-12-13.html"_s} << u"norvane-report-2026-12-14.html"_s;
    }
    void theSuggestedNameIsFree()
    {
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);
        QTemporaryDir folder;
        for (const QString &name : taken) {
            if (name.startsWith(u"link:"_s)) {
                // mid(5) drops the five-character "link:" prefix.
                QVERIFY(QFile::link(folder.filePath(u"nowhere"_s), folder.filePath(name.mid(5))));
            } else {
                QFile file(folder.filePath(name));
                // An empty file is enough to take the name.
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
        }
        // A fixed date keeps the expected names independent of the day the test runs.
        QCOMPARE(Batch::freeReportName(FilePath(QFile::encodeName(folder.path())), QDate(2026, 12, 14)), expected);
    }

    // Save Report twice in a row, taking the suggested name each time,
    // writes two reports; each save is announced with its path and can be
    // shown in the file manager.
    void savingTwiceWritesTwoReports()
    {
        const QDir out(m_dir.filePath(u"out"_s));
        // The count is taken first, so the final check is relative to whatever reports "out"
        // already holds.
        const QStringList before = out.entryList({u"norvane-report-*"_s}, QDir::Files);
        QSignalSpy saved(m_vm->batch(), &Batch::reportSaved);
        m_vm->setAlertVisible(false);
        // The platform now returns the suggested file. The first save takes
        // norvane-report-DATE.html, the second finds it taken and gets _2.
        m_platform->acceptSuggestedReportFile = true;
        // Resets the flag even when a failed check returns early, so cancellingWritesNothing sees
        // a normal dialog.
        const auto restore = qScopeGuard([this] { m_platform->acceptSuggestedReportFile = false; });
        const QString first = m_vm->batch()->saveReport();
        const QString second = m_vm->batch()->saveReport();
        QVERIFY(!first.isEmpty() && !second.isEmpty() && first != second);
        QVERIFY(!m_vm->isAlertVisible());
        const QString date = QDate::currentDate().toString(Qt::ISODate);
        QCOMPARE(QFileInfo(first).fileName(), u"norvane-report-"_s + date + u".html"_s);
        QCOMPARE(QFileInfo(second).fileName(), u"norvane-report-"_s + date + u"_2.html"_s);
        QVERIFY(read(first).contains("<svg"));
        QVERIFY(read(second).contains("<svg"));
        QCOMPARE(saved.count(), 2);
        // reportSaved carries the written path as its first argument.
        QCOMPARE(saved.at(1).at(0).toString(), second);
        // Reveals the most recently saved report, here the second.
        m_vm->batch()->showSavedReport();
        QCOMPARE(m_platform->revealed.last(), QUrl::fromLocalFile(second));
        QCOMPARE(out.entryList({u"norvane-report-*"_s}, QDir::Files).size(), before.size() + 2);
        QFile::remove(first);
        QFile::remove(second);
    }

    void cancellingWritesNothing()
    {
        m_vm->setAlertVisible(false);
        // An empty reportFileToChoose stands for a cancelled dialog: no path is returned, no alert
        // shown and nothing written.
        m_platform->reportFileToChoose.reset();
        QVERIFY(m_vm->batch()->saveReport().isEmpty());
        QVERIFY(!m_vm->isAlertVisible());
        // Holds only because every earlier slot removed what it wrote into the reports folder.
        QVERIFY(QDir(m_reports).isEmpty());
    }
};

// Runs the slots without a GUI application object.
QTEST_GUILESS_MAIN(TstSaveReport)
#include "tst_savereport.moc"
