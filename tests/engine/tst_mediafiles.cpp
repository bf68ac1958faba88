// Real media through the real ffmpeg and ffprobe, on small files generated
// here: what the probe reads, the temporary output ffmpeg writes into.
#include "engine/ffmpegrunner.h"
#include "engine/localpath.h"
#include "engine/mediaprobe.h"
#include "engine/outputnaming.h"
#include "engine/temporaryoutput.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using namespace Norvane;

namespace {

const QString ffmpeg = QStringLiteral("/usr/bin/ffmpeg");
const QString ffprobe = QStringLiteral("/usr/bin/ffprobe");

QByteArray runTool(const QString &program, const QStringList &arguments, bool *ok = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(120000);
    if (ok)
        *ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return process.readAll();
}

QByteArray digest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

using Kind = MediaStream::Kind;

} // namespace

class TestMediaFiles : public QObject
{
    Q_OBJECT

    QTemporaryDir m_inputs;
    FFmpegRunner m_runner{QString(), FFmpegRunner::defaultCandidateDirs()};

    QString input(const QString &name) const { return QDir(m_inputs.path()).filePath(name); }

    void generate(const QString &name, const QStringList &arguments)
    {
        bool ok = false;
        const QByteArray log = runTool(ffmpeg, QStringList{u"-v"_qs, u"error"_qs, u"-y"_qs} + arguments
                                                   + QStringList{input(name)},
                                       &ok);
        QVERIFY2(ok, log.constData());
    }

    // ffmpeg writes a tone as WAV into the temporary output (by descriptor
    // or by path) and the result is published as wanted.
    std::optional<QByteArray> writeWav(TemporaryOutput &output, const QByteArray &wanted)
    {
        FFmpegRunner::RunOptions options;
        options.passedDescriptor = output.descriptorForChild();
        const QList<QByteArray> arguments{"-v", "error", "-y", "-i", QFile::encodeName(input(u"tone.flac"_qs)),
                                          "-c:a", "pcm_s24le", "-f", "wav", output.childPath()};
        const auto run = m_runner.runFFmpegBytes(arguments, options);
        if (!run) {
            qWarning("%s", qPrintable(run.error().message));
            return std::nullopt;
        }
        QString error;
        const auto published = output.publish(wanted, [] { return QByteArray(); }, &error);
        if (!published)
            qWarning("%s", qPrintable(error));
        return published;
    }

    // A WAV whose header was completed by seeking back: the RIFF and data
    // sizes agree with the file, and the length is the tone's.
    void checkWav(const QByteArray &path)
    {
        QFile file(QString::fromUtf8(path));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.size() > 44);
        QCOMPARE(bytes.first(4), QByteArray("RIFF"));
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 4), quint32(bytes.size() - 8));
        bool ok = false;
        const QByteArray duration = runTool(ffprobe, {u"-v"_qs, u"error"_qs, u"-show_entries"_qs,
                                                      u"format=duration"_qs, u"-of"_qs, u"csv=p=0"_qs,
                                                      QString::fromUtf8(path)},
                                            &ok);
        QVERIFY(ok);
        QVERIFY2(qAbs(duration.trimmed().toDouble() - 2.0) < 0.01, duration.constData());
    }

private slots:
    void initTestCase()
    {
        if (!QFileInfo(ffmpeg).isExecutable() || !QFileInfo(ffprobe).isExecutable())
            QSKIP("ffmpeg and ffprobe are needed");
        QVERIFY(m_inputs.isValid());
        QCOMPARE(m_runner.ffprobeExecutable(), QStringLiteral("/usr/bin/ffprobe"));
        const QStringList tone{u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"sine=frequency=700:duration=2:sample_rate=44100"_qs};
        const QStringList picture{u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"color=red:size=64x64:duration=1"_qs};
        generate(u"tone.flac"_qs, tone);
        generate(u"album.m4a"_qs, tone + picture
                                      + QStringList{u"-map"_qs, u"0"_qs, u"-map"_qs, u"1"_qs, u"-frames:v"_qs, u"1"_qs,
                                                    u"-c:v"_qs, u"mjpeg"_qs, u"-disposition:v"_qs, u"attached_pic"_qs,
                                                    u"-c:a"_qs, u"aac"_qs});
        generate(u"screen.mkv"_qs,
                 {u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"testsrc=size=64x48:rate=10:duration=2"_qs, u"-f"_qs, u"lavfi"_qs,
                  u"-i"_qs, u"sine=frequency=500:duration=2:sample_rate=48000"_qs, u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                  u"sine=frequency=900:duration=2:sample_rate=22050"_qs, u"-map"_qs, u"0"_qs, u"-map"_qs, u"1"_qs,
                  u"-map"_qs, u"2"_qs, u"-c:v"_qs, u"mpeg4"_qs, u"-c:a:0"_qs, u"libopus"_qs, u"-c:a:1"_qs, u"flac"_qs});
        generate(u"silent.mp4"_qs,
                 {u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"testsrc=size=64x48:rate=10:duration=1"_qs, u"-c:v"_qs, u"mpeg4"_qs});
        QFile garbage(input(u"garbage.wav"_qs));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, '\x5a'));
    }

    void probes()
    {
        const auto album = MediaProbe::probe(m_runner, QFile::encodeName(input(u"album.m4a"_qs)), {});
        QVERIFY2(album, qPrintable(album ? QString() : album.error().message));
        QCOMPARE(album.value().streams.size(), 2);
        QCOMPARE(album.value().streams.at(0).kind, Kind::audio);
        QCOMPARE(album.value().streams.at(0).codec, u"aac"_qs);
        QCOMPARE(album.value().streams.at(0).sampleRate, std::optional<qint64>(44100));
        QVERIFY(album.value().streams.at(1).isCover());
        QVERIFY(!album.value().hasRealVideo());

        const auto screen = MediaProbe::probe(m_runner, QFile::encodeName(input(u"screen.mkv"_qs)), {});
        QVERIFY(screen);
        QVERIFY(screen.value().hasRealVideo());
        QCOMPARE(screen.value().audioStreams().size(), 2);
        QCOMPARE(screen.value().audioStreams().at(0).codec, u"opus"_qs);
        QCOMPARE(screen.value().audioStreams().at(1).sampleRate, std::optional<qint64>(22050));

        const auto silent = MediaProbe::probe(m_runner, QFile::encodeName(input(u"silent.mp4"_qs)), {});
        QVERIFY(silent);
        QVERIFY(silent.value().audioStreams().isEmpty());
    }

    void unreadableFilesFailTheProbe_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addRow("garbage") << u"garbage.wav"_qs;
        QTest::addRow("missing") << u"missing.wav"_qs;
    }
    void unreadableFilesFailTheProbe()
    {
        QFETCH(QString, name);
        const auto probed = MediaProbe::probe(m_runner, QFile::encodeName(input(name)), {});
        QVERIFY(!probed);
        QVERIFY(probed.error().code > 0);
        QVERIFY2(probed.error().message.startsWith(QStringLiteral("FFmpeg 报告错误：\n"))
                     && probed.error().message.contains(name),
                 qPrintable(probed.error().message));
    }

    void temporaryOutputIsWrittenAndPublished_data()
    {
        QTest::addColumn<bool>("unnamed");
        QTest::addRow("unnamed file") << true;
        QTest::addRow("hidden file") << false;
    }
    void temporaryOutputIsWrittenAndPublished()
    {
        QFETCH(bool, unnamed);
        TemporaryOutput::setUnnamedAllowed(unnamed);
        QTemporaryDir out;
        const QByteArray folder = QFile::encodeName(out.path());
        const QByteArray inputBefore = digest(input(u"tone.flac"_qs));
        {
            QString error;
            auto output = TemporaryOutput::create(folder, &error);
            QVERIFY2(output, qPrintable(error));
            QCOMPARE(output->isUnnamed(), unnamed);
            if (unnamed) {
                QCOMPARE(output->childPath(), QByteArray("/proc/self/fd/100"));
                QCOMPARE(entries(out.path()), QStringList());
            } else {
                QCOMPARE(output->descriptorForChild(), -1);
                const QStringList hidden = entries(out.path());
                QCOMPARE(hidden.size(), 1);
                QVERIFY(hidden.first().startsWith(u'.') && hidden.first().size() < 32);
            }
            const auto published = writeWav(*output, folder + "/tone.wav");
            QCOMPARE(published, std::optional(folder + "/tone.wav"));
        }
        TemporaryOutput::setUnnamedAllowed(true);
        QCOMPARE(entries(out.path()), QStringList{u"tone.wav"_qs});
        checkWav(folder + "/tone.wav");
        // ffmpeg opened the input too; the descriptor it wrote was ours.
        QCOMPARE(digest(input(u"tone.flac"_qs)), inputBefore);
    }

    void unpublishedOutputLeavesNothing_data() { temporaryOutputIsWrittenAndPublished_data(); }
    void unpublishedOutputLeavesNothing()
    {
        QFETCH(bool, unnamed);
        TemporaryOutput::setUnnamedAllowed(unnamed);
        QTemporaryDir out;
        {
            QString error;
            auto output = TemporaryOutput::create(QFile::encodeName(out.path()), &error);
            QVERIFY(output);
            FFmpegRunner::RunOptions options;
            options.passedDescriptor = output->descriptorForChild();
            QVERIFY(m_runner.runFFmpegBytes({"-v", "error", "-y", "-i", QFile::encodeName(input(u"tone.flac"_qs)),
                                             "-f", "wav", output->childPath()},
                                            options));
        }
        TemporaryOutput::setUnnamedAllowed(true);
        QCOMPARE(entries(out.path()), QStringList());
    }

    void discardReportsWhatItLeaves()
    {
        TemporaryOutput::setUnnamedAllowed(false);
        QTemporaryDir out;
        QString error;
        auto output = TemporaryOutput::create(QFile::encodeName(out.path()), &error);
        auto other = TemporaryOutput::create(QFile::encodeName(out.path()), &error);
        TemporaryOutput::setUnnamedAllowed(true);
        QVERIFY(output && other);
        QCOMPARE(entries(out.path()).size(), 2);
        QString left;
        QVERIFY(output->discard(&left));
        QVERIFY(left.isEmpty());
        QCOMPARE(entries(out.path()).size(), 1);
        // A file someone else removed first is no failure either.
        QVERIFY(QFile::remove(out.filePath(entries(out.path()).first())));
        QVERIFY(other->discard(&left));
        QVERIFY(left.isEmpty());
    }

    void publishingNeverReplaces_data() { temporaryOutputIsWrittenAndPublished_data(); }
    void publishingNeverReplaces()
    {
        QFETCH(bool, unnamed);
        TemporaryOutput::setUnnamedAllowed(unnamed);
        QTemporaryDir out;
        const QByteArray folder = QFile::encodeName(out.path());
        QFile other(out.filePath(u"taken.wav"_qs));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("other");
        other.close();
        QString error;
        auto output = TemporaryOutput::create(folder, &error);
        QVERIFY(output);
        const auto published = output->publish(folder + "/taken.wav", [&] { return folder + "/next.wav"; }, &error);
        output.reset();
        TemporaryOutput::setUnnamedAllowed(true);
        QCOMPARE(published, std::optional(folder + "/next.wav"));
        QCOMPARE(entries(out.path()), (QStringList{u"next.wav"_qs, u"taken.wav"_qs}));
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), QByteArray("other"));
    }

    void longestNameIsWritten_data() { temporaryOutputIsWrittenAndPublished_data(); }
    void longestNameIsWritten()
    {
        // The temporary name never makes a name that fits too long.
        QFETCH(bool, unnamed);
        TemporaryOutput::setUnnamedAllowed(unnamed);
        QTemporaryDir out;
        const QByteArray folder = QFile::encodeName(out.path());
        const QByteArray name = QByteArray(OutputNaming::nameMax(folder) - 4, 'n') + ".wav";
        QString error;
        auto output = TemporaryOutput::create(folder, &error);
        QVERIFY(output);
        QCOMPARE(writeWav(*output, folder + '/' + name), std::optional(folder + '/' + name));
        output.reset();
        TemporaryOutput::setUnnamedAllowed(true);
        QCOMPARE(entries(out.path()), QStringList{QString::fromUtf8(name)});
    }

    void unwritableFolder()
    {
        if (::geteuid() == 0)
            QSKIP("root may write anywhere");
        QTemporaryDir out;
        QVERIFY(QFile::setPermissions(out.path(), QFile::ReadOwner | QFile::ExeOwner));
        for (const bool unnamed : {true, false}) {
            TemporaryOutput::setUnnamedAllowed(unnamed);
            QString error;
            QVERIFY(!TemporaryOutput::create(QFile::encodeName(out.path()), &error));
            QVERIFY(!error.isEmpty());
        }
        TemporaryOutput::setUnnamedAllowed(true);
    }
};

QTEST_GUILESS_MAIN(TestMediaFiles)
#include "tst_mediafiles.moc"
