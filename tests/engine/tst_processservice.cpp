// ProcessService's job handling against a stand-in ffmpeg (a shell script in
// the resource folder): cancel in either pass, failed passes, temporary files.
#include "engine/ffmpegrunner.h"
#include "engine/processservice.h"
#include "engine/runcontrol.h"
#include "model/l10n.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <future>
#include <thread>

using namespace Norvane;
using namespace std::chrono_literals;

class TestProcessService : public QObject
{
    Q_OBJECT

    QTemporaryDir m_resources;
    QTemporaryDir m_out;
    QTemporaryDir m_inputs;
    QString m_input;
    QString m_marker;

    // $1 is -hide_banner for the measuring pass and -y for the processing
    // pass; MODE (a file) tells the stand-in how to behave in each.
    void writeFakeFfmpeg(const QByteArray &measure, const QByteArray &process)
    {
        QFile file(QDir(m_resources.path()).filePath(u"ffmpeg"_qs));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nfor last in \"$@\"; do :; done\n"
                   "if [ \"$1\" = -hide_banner ]; then\n" + measure + "\nelse\n" + process + "\nfi\n");
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QFile::remove(m_marker);
    }

    QByteArray sleepWithMarker() const
    {
        return "echo $$ > '" + QFile::encodeName(m_marker) + "'; exec sleep 30";
    }

    Outcome<QUrl> process(ProcessService &service)
    {
        return service.process(QUrl::fromLocalFile(m_input),
                               {.scene = SceneKind::speech, .exportFormat = ExportFormat::wav24_48}, 44100,
                               QUrl::fromLocalFile(m_out.path()));
    }

    QStringList outputs() const
    {
        return QDir(m_out.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    bool waitForMarker() const
    {
        for (int i = 0; i < 500; ++i) {
            QFile file(m_marker);
            if (file.open(QIODevice::ReadOnly) && file.readAll().trimmed().toInt() > 0)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_resources.isValid() && m_out.isValid());
        m_input = QDir(m_inputs.path()).filePath(u"Talk.wav"_qs);
        QFile input(m_input);
        QVERIFY(input.open(QIODevice::WriteOnly));
        m_marker = QDir(m_resources.path()).filePath(u"child.pid"_qs);
    }

    void cleanup()
    {
        for (const QString &name : outputs())
            QFile::remove(QDir(m_out.path()).filePath(name));
    }

    void writesOnlyTheFinalName()
    {
        writeFakeFfmpeg("printf '{\"input_i\":\"-30.0\"}' >&2", "printf data > \"$last\"");
        ProcessService service(std::make_shared<FFmpegRunner>(m_resources.path(), QStringList()));
        const auto result = process(service);
        QVERIFY(result);
        QCOMPARE(result.value().toLocalFile(), QDir(m_out.path()).filePath(u"Talk_[Speech].wav"_qs));
        QCOMPARE(outputs(), QStringList{u"Talk_[Speech].wav"_qs});
        const auto second = process(service);
        QCOMPARE(second.value().toLocalFile(), QDir(m_out.path()).filePath(u"Talk_[Speech]_1.wav"_qs));
    }

    void failedPassLeavesNothing()
    {
        // ffmpeg fails half-way through writing, as it does on a refused header.
        writeFakeFfmpeg("exit 0", "printf partial > \"$last\"; echo 'Could not write header' >&2; exit 1");
        ProcessService service(std::make_shared<FFmpegRunner>(m_resources.path(), QStringList()));
        const auto result = process(service);
        QVERIFY(!result);
        QCOMPARE(result.error().code, qint64(1));
        QCOMPARE(result.error().message, u"FFmpeg reported an error:\nCould not write header\n"_qs);
        QCOMPARE(outputs(), QStringList());
    }

    void cancel_data()
    {
        QTest::addColumn<bool>("inMeasuringPass");
        QTest::addRow("measuring pass") << true;
        QTest::addRow("processing pass") << false;
    }
    void cancel()
    {
        QFETCH(bool, inMeasuringPass);
        if (inMeasuringPass)
            writeFakeFfmpeg(sleepWithMarker(), "printf data > \"$last\"");
        else
            writeFakeFfmpeg("exit 0", "printf partial > \"$last\"; " + sleepWithMarker());
        ProcessService service(std::make_shared<FFmpegRunner>(m_resources.path(), QStringList()));
        auto pending = std::async(std::launch::async, [&] { return process(service); });
        QVERIFY(waitForMarker());
        service.cancelCurrent();
        QCOMPARE(pending.wait_for(10s), std::future_status::ready);
        const auto result = pending.get();
        QVERIFY(!result);
        QCOMPARE(result.error().code, qint64(-999));
        QCOMPARE(result.error().message, u"Cancelled by user"_qs);
        QCOMPARE(outputs(), QStringList());

        // The next call is not affected by the earlier cancel.
        writeFakeFfmpeg("exit 0", "printf data > \"$last\"");
        QVERIFY(process(service));
    }

    void cancelSparesMeasurements()
    {
        writeFakeFfmpeg(sleepWithMarker(), "exit 0");
        ProcessService service(std::make_shared<FFmpegRunner>(m_resources.path(), QStringList()));
        auto measuring = std::async(std::launch::async,
                                    [&] { return service.measureIntegratedLufs(QUrl::fromLocalFile(m_input)); });
        QVERIFY(waitForMarker());
        service.cancelCurrent();
        QCOMPARE(measuring.wait_for(300ms), std::future_status::timeout);
        QFile marker(m_marker);
        QVERIFY(marker.open(QIODevice::ReadOnly));
        ::kill(marker.readAll().trimmed().toInt(), SIGTERM);
        QCOMPARE(measuring.wait_for(10s), std::future_status::ready);
        QCOMPARE(measuring.get(), std::nullopt);
    }

    void measurementReadsTheReport()
    {
        writeFakeFfmpeg("printf 'x\\n{\"input_i\" : \"-23.5\"}\\n' >&2", "exit 0");
        ProcessService service(std::make_shared<FFmpegRunner>(m_resources.path(), QStringList()));
        QCOMPARE(service.measureIntegratedLufs(QUrl::fromLocalFile(m_input)), std::optional(-23.5));
        writeFakeFfmpeg("echo no report >&2", "exit 0");
        QCOMPARE(service.measureIntegratedLufs(QUrl::fromLocalFile(m_input)), std::optional(-70.0));
        writeFakeFfmpeg("exit 1", "exit 0");
        QCOMPARE(service.measureIntegratedLufs(QUrl::fromLocalFile(m_input)), std::nullopt);
    }

    // The service's own messages (an output that cannot be written, a job
    // stopped before it began) in the user's language; the codes stay.
    void messagesInTheUsersLanguage_data()
    {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QString>("notWritten");
        QTest::addColumn<QString>("cancelled");
        QTest::addRow("English") << QStringList{u"en-GB"_qs} << u"Cannot write the output file: "_qs
                                 << u"Cancelled by user"_qs;
        QTest::addRow("Chinese") << QStringList{u"zh-CN"_qs} << u"无法写入输出文件："_qs << u"用户取消"_qs;
    }
    void messagesInTheUsersLanguage()
    {
        QFETCH(QStringList, languages);
        QFETCH(QString, notWritten);
        QFETCH(QString, cancelled);
        L10n::selectLanguage(languages);
        const auto restore = qScopeGuard([] { L10n::selectLanguage({u"en"_qs}); });
        writeFakeFfmpeg("exit 0", "printf data > \"$last\"");
        ProcessService service(std::make_shared<FFmpegRunner>(m_resources.path(), QStringList()));
        const JobSettings settings{.scene = SceneKind::speech, .exportFormat = ExportFormat::wav24_48};

        const QString gone = QDir(m_out.path()).filePath(u"no such folder"_qs);
        const auto unwritable =
            service.process(QUrl::fromLocalFile(m_input), settings, 44100, QUrl::fromLocalFile(gone));
        QVERIFY(!unwritable);
        QCOMPARE(unwritable.error().code, qint64(ProcessService::outputNotWritten));
        QVERIFY2(unwritable.error().message.startsWith(notWritten + gone + u'/'), qPrintable(unwritable.error().message));

        const auto control = std::make_shared<RunControl>();
        control->cancel();
        const auto stopped =
            service.process(QUrl::fromLocalFile(m_input), settings, 44100, QUrl::fromLocalFile(m_out.path()), control);
        QVERIFY(!stopped);
        QCOMPARE(stopped.error().code, qint64(EngineError::cancelled));
        QCOMPARE(stopped.error().message, cancelled);
        QCOMPARE(outputs(), QStringList());
    }

    void missingFfmpeg()
    {
        QTemporaryDir empty;
        ProcessService service(std::make_shared<FFmpegRunner>(empty.path(), QStringList{empty.path() + u'/'}));
        const auto result = process(service);
        QVERIFY(!result);
        QCOMPARE(result.error().code, qint64(-1000));
        QVERIFY(result.error().message.startsWith(u"FFmpeg is missing or cannot be run: ffmpeg\n"_qs));
        QCOMPARE(outputs(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestProcessService)
#include "tst_processservice.moc"
