// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "common/enginetest.h"
#include "engine/base/runcontrol.h"
#include "engine/batch/processservice.h"
#include "engine/ffmpeg/childprocess.h"
#include "engine/ffmpeg/ffmpegrunner.h"
#include "model/l10n.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>
#include <future>
#include <thread>

using namespace Norvane;
using namespace Norvane::Test;
using namespace std::chrono_literals;

namespace {

// Every script gets a /bin/sh shebang put in front of its body, and its permissions are replaced
// outright, so group and others get none. With executable false the owner cannot run it, which the
// launch-failure tests rely on. QVERIFY returns only from this helper, so a failed check here is
// recorded but the calling slot keeps going.
void writeScript(const QString &path, const QByteArray &body, bool executable = true)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    file.close();
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        permissions |= QFile::ExeOwner;
    QVERIFY(file.setPermissions(permissions));
}

// Polls up to 500 times at 10 ms, about five seconds in all. The final exists() call means a file
// that appears during the last sleep still counts.
bool waitForFile(const QString &path)
{
    for (int i = 0; i < 500 && !QFile::exists(path); ++i)
        std::this_thread::sleep_for(10ms);
    return QFile::exists(path);
}

// Returns -1 when the file cannot be opened. toLongLong gives 0 for an empty or half-written file,
// so callers wait for a value above 0 rather than for the file alone.
qint64 pidFrom(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().trimmed().toLongLong();
}

bool processGone(qint64 pid)
{
    // Signal 0 sends nothing and only checks whether the pid exists. Only ESRCH counts as gone, so
    // a zombie, or a process owned by someone else (EPERM), is still reported as present.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Gone, or a zombie left for whoever adopted it to reap: either way it no
// longer runs.
bool processEnded(qint64 pid)
{
    if (processGone(pid))
        return true;
    // If /proc has no entry any more, the process vanished between the two checks, so it counts as
    // ended.
    QFile stat(u"/proc/%1/stat"_qs.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The state field follows the command name in parentheses, and that name may itself contain
    // ')', so the last one is searched. For "1234 (sleep) Z 1 ...", close is 11 and mid(13, 1) is
    // "Z".
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.mid(close + 2, 1) == "Z";
}

// Polls for a positive answer; the bound only keeps a broken build from
// hanging.
bool eventually(const std::function<bool()> &condition)
{
    // 6000 rounds of 10 ms bound the wait at about a minute. The extra call after the loop gives
    // the condition one last chance.
    for (int i = 0; i < 6000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

} // namespace

// The private slots are run by QtTest in declaration order, with initTestCase first, so every
// later slot can use the scripts it writes. m_dir holds those scripts and is removed with the
// object. m_resources is the folder the runner is built with, and childEnvironment shows it
// becomes the child's working directory. m_empty holds no tools, so a runner built on it finds
// nothing bundled.
class TestFFmpegRunner : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_resources;
    QString m_empty;

    // Absolute path of a script inside m_dir. Scripts written by later slots land in the same
    // folder.
    QString tool(const QString &name) const { return QDir(m_dir.path()).filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QDir root(m_dir.path());
        // The space in "res dir" makes every run use a working directory whose path contains a
        // space.
        QVERIFY(root.mkpath(QStringLiteral("res dir")));
        QVERIFY(root.mkpath(QStringLiteral("empty")));
        m_resources = root.filePath(QStringLiteral("res dir"));
        m_empty = root.filePath(QStringLiteral("empty"));
        // The runner's successful value is the child's standard error text. So these scripts
        // report through stderr, and exit statuses and signals drive the failure cases.
        writeScript(tool(u"silent"_qs), "exit 0\n");
        writeScript(tool(u"abc"_qs), "printf abc >&2\nexit 1\n");
        // Writes two bytes that are not valid UTF-8, then "ok", and exits with its first argument,
        // or 0 when there is none.
        writeScript(tool(u"badutf8"_qs), "printf '\\377\\376ok' >&2\nexit \"${1:-0}\"\n");
        // Each argument is followed by a "--" line, so empty arguments and ones containing
        // newlines stay visible after splitting.
        writeScript(tool(u"args"_qs), "for a in \"$@\"; do printf '%s\\n--\\n' \"$a\" >&2; done\n");
        // Reports where descriptors 0 and 1 point, then the working directory and the niceness,
        // one per line.
        writeScript(tool(u"env"_qs), "i=$(readlink /proc/$$/fd/0)\no=$(readlink /proc/$$/fd/1)\n"
                                         "echo \"$i\" >&2\necho \"$o\" >&2\npwd >&2\nnice >&2\n");
        // Three million bytes on stderr, far more than a pipe holds, so the run only ends if
        // stderr is read while the child runs.
        writeScript(tool(u"flood"_qs), "head -c 3000000 /dev/zero | tr '\\000' a >&2\n");
        writeScript(tool(u"killed"_qs), "kill -9 $$\n");
        // exec keeps the shell's pid, so the pid written to the file is the sleeping process
        // itself.
        writeScript(tool(u"sleeper"_qs), "echo $$ > \"$1\"\nexec sleep 30\n");
        writeScript(tool(u"noexec"_qs), "exit 0\n", false);
        // Ignores SIGTERM, as ffmpeg does while a read blocks.
        writeScript(tool(u"stubborn"_qs), "trap '' TERM\necho $$ > \"$1\"\nexec sleep 300\n");
        // Writes "out" to stdout and "passed" to descriptor $1, and "input" to descriptor $2 when
        // one is given. It then lists its open descriptor numbers on stderr, so tests can check
        // which numbers reached the child.
        writeScript(tool(u"descriptors"_qs), "printf out\nprintf passed > /proc/self/fd/$1\n"
                                               "[ -z \"$2\" ] || printf input > /proc/self/fd/$2\nls /proc/$$/fd >&2\n");
    }

    void resolution()
    {
        QDir root(m_dir.path());
        QVERIFY(root.mkpath(u"a"_qs));
        QVERIFY(root.mkpath(u"b"_qs));
        QVERIFY(root.mkpath(u"c"_qs));
        const QString a = root.filePath(u"a/"_qs), b = root.filePath(u"b/"_qs), c = root.filePath(u"c/"_qs);
        writeScript(a + u"ffmpeg"_qs, "exit 0\n", false); // not executable: skipped
        writeScript(b + u"ffmpeg"_qs, "exit 0\n");
        writeScript(c + u"ffmpeg"_qs, "exit 0\n");
        // Lookup's fields are the ffmpeg override, the ffprobe override and the search path, in
        // that order. This helper sets only the search path.
        const auto search = [](const QStringList &path) { return FFmpegRunner::Lookup{{}, {}, path}; };
        // a comes first but its file cannot run, so the search goes on to b.
        QCOMPARE(FFmpegRunner(m_empty, search({a, b, c})).ffmpegExecutable(), b + u"ffmpeg"_qs);
        // Order decides: c is listed first, so its copy wins over b's.
        QCOMPARE(FFmpegRunner(m_empty, search({c, b})).ffmpegExecutable(), c + u"ffmpeg"_qs);
        // Nothing is found in m_empty, so the bare name is returned, to be launched as named.
        QCOMPARE(FFmpegRunner(m_empty, search({m_empty})).ffmpegExecutable(), u"ffmpeg"_qs);
        // The variable wins over everything, even a bundled one.
        QCOMPARE(FFmpegRunner(m_empty, {a + u"ffmpeg"_qs, {}, {b}}).ffmpegExecutable(), a + u"ffmpeg"_qs);

        // A bundled ffmpeg wins even without execute permission; it then fails to launch.
        QTemporaryDir bundle;
        writeScript(QDir(bundle.path()).filePath(u"ffmpeg"_qs), "exit 0\n", false);
        // The bundle holds a non-executable ffmpeg, yet it is still chosen over b's runnable one.
        FFmpegRunner bundled(bundle.path(), search({b}));
        QCOMPARE(bundled.ffmpegExecutable(), QDir(bundle.path()).filePath(u"ffmpeg"_qs));
        const auto result = bundled.runFFmpeg({});
        QVERIFY(!result);
        // A launch that fails for lack of permission is reported with the same kind as a missing
        // program.
        QCOMPARE(result.error().kind, EngineError::Kind::ffmpegMissing);
    }

    void ffprobeBesideFfmpeg()
    {
        QDir root(m_dir.path());
        QVERIFY(root.mkpath(u"probe/both"_qs));
        QVERIFY(root.mkpath(u"probe/only-ffmpeg"_qs));
        QVERIFY(root.mkpath(u"probe/fallback"_qs));
        const QString both = root.filePath(u"probe/both/"_qs);
        const QString onlyFfmpeg = root.filePath(u"probe/only-ffmpeg/"_qs);
        const QString fallback = root.filePath(u"probe/fallback/"_qs);
        writeScript(both + u"ffmpeg"_qs, "exit 0\n");
        writeScript(both + u"ffprobe"_qs, "exit 0\n");
        writeScript(onlyFfmpeg + u"ffmpeg"_qs, "exit 0\n");
        writeScript(fallback + u"ffprobe"_qs, "exit 0\n");
        // Next to the ffmpeg that was chosen, even when a folder before it has one.
        const auto search = [](const QStringList &path) { return FFmpegRunner::Lookup{{}, {}, path}; };
        // The ffmpeg is taken from both, because fallback has none. Its neighbour ffprobe wins
        // even though fallback is searched first.
        QCOMPARE(FFmpegRunner(m_empty, search({fallback, both})).ffprobeExecutable(), both + u"ffprobe"_qs);
        QCOMPARE(FFmpegRunner(m_empty, search({both, fallback})).ffprobeExecutable(), both + u"ffprobe"_qs);
        // The folder of the chosen ffmpeg has no ffprobe, so the search path is walked again and
        // fallback's copy is found.
        QCOMPARE(FFmpegRunner(m_empty, search({onlyFfmpeg, fallback})).ffprobeExecutable(), fallback + u"ffprobe"_qs);
        // No ffprobe anywhere in the search path gives the bare name.
        QCOMPARE(FFmpegRunner(m_empty, search({onlyFfmpeg})).ffprobeExecutable(), u"ffprobe"_qs);
        // Beside the one the variable names, unless its own variable names one.
        QCOMPARE(FFmpegRunner(m_empty, {both + u"ffmpeg"_qs, {}, {fallback}}).ffprobeExecutable(), both + u"ffprobe"_qs);
        // An ffprobe override beats the copy that sits beside the overriding ffmpeg.
        QCOMPARE(FFmpegRunner(m_empty, {both + u"ffmpeg"_qs, fallback + u"ffprobe"_qs, {}}).ffprobeExecutable(),
                 fallback + u"ffprobe"_qs);
        // A bundled ffmpeg brings its ffprobe.
        QTemporaryDir bundle;
        writeScript(QDir(bundle.path()).filePath(u"ffmpeg"_qs), "exit 0\n");
        writeScript(QDir(bundle.path()).filePath(u"ffprobe"_qs), "exit 0\n");
        // The bundle decides ffprobe too, even though both is in the search path.
        QCOMPARE(FFmpegRunner(bundle.path(), search({both})).ffprobeExecutable(),
                 QDir(bundle.path()).filePath(u"ffprobe"_qs));
    }

    void lookupFollowsTheEnvironment()
    {
        // The variables, then PATH in its order; no fixed folders.
        QDir root(m_dir.path());
        QVERIFY(root.mkpath(root.filePath(u"lookup/first"_qs)));
        QVERIFY(root.mkpath(root.filePath(u"lookup/second"_qs)));
        const QString first = root.filePath(u"lookup/first"_qs), second = root.filePath(u"lookup/second"_qs);
        writeScript(second + u"/ffmpeg"_qs, "echo from-path >&2\n");
        writeScript(second + u"/ffprobe"_qs, "exit 0\n");
        writeScript(first + u"/named"_qs, "echo from-variable >&2\n");
        const QByteArray savedPath = qgetenv("PATH");
        // Restores PATH and clears both variables even when a QVERIFY returns early, so later
        // slots see the original environment.
        const auto restore = qScopeGuard([&] {
            qputenv("PATH", savedPath);
            qunsetenv("NORVANE_FFMPEG");
            qunsetenv("NORVANE_FFPROBE");
        });
        qunsetenv("NORVANE_FFMPEG");
        qunsetenv("NORVANE_FFPROBE");
        qputenv("PATH", QFile::encodeName(first + u"::"_qs + second));
        const FFmpegRunner::Lookup lookup = FFmpegRunner::Lookup::fromEnvironment();
        QCOMPARE(lookup.searchPath, (QStringList{first, second}));
        FFmpegRunner fromPath(m_empty, lookup);
        // first only has a script called "named", so the search reaches second's ffmpeg.
        QCOMPARE(fromPath.ffmpegExecutable(), second + u"/ffmpeg"_qs);
        QCOMPARE(fromPath.ffprobeExecutable(), second + u"/ffprobe"_qs);
        // The value is the script's stderr, which shows the PATH copy is the one that actually
        // ran.
        QCOMPARE(fromPath.runFFmpeg({}).value(), u"from-path\n"_qs);

        qputenv("NORVANE_FFMPEG", QFile::encodeName(first + u"/named"_qs));
        qputenv("NORVANE_FFPROBE", QFile::encodeName(second + u"/ffprobe"_qs));
        FFmpegRunner named(m_empty, FFmpegRunner::Lookup::fromEnvironment());
        QCOMPARE(named.ffmpegExecutable(), first + u"/named"_qs);
        QCOMPARE(named.ffprobeExecutable(), second + u"/ffprobe"_qs);
        QCOMPARE(named.runFFmpeg({}).value(), u"from-variable\n"_qs);

        // A variable that names nothing fails to start, saying which program.
        qputenv("NORVANE_FFMPEG", QFile::encodeName(first + u"/absent"_qs));
        const auto missing = FFmpegRunner(m_empty, FFmpegRunner::Lookup::fromEnvironment()).runFFmpeg({});
        QVERIFY(!missing);
        QCOMPARE(missing.error().kind, EngineError::Kind::ffmpegMissing);
        // The message carries the path the variable named, so the user can see which setting is
        // wrong.
        QVERIFY2(missing.error().message.contains(first + u"/absent"_qs), qPrintable(missing.error().message));
    }

    void standardOutputAndPassedDescriptor()
    {
        // The child writes its output and the passed file through the
        // descriptors it is given; a passed one keeps its number.
        QTemporaryDir dir;
        QFile out(QDir(dir.path()).filePath(u"out"_qs));
        QFile passed(QDir(dir.path()).filePath(u"passed"_qs));
        QVERIFY(out.open(QIODevice::ReadWrite));
        QVERIFY(passed.open(QIODevice::ReadWrite));
        // A default Lookup is enough here, because run() is given the script path directly.
        FFmpegRunner runner(m_resources, {});
        FFmpegRunner::RunOptions options;
        options.standardOutput = out.handle();
        options.passedDescriptor = passed.handle();
        const QByteArray path = FFmpegRunner::passedDescriptorPath(passed.handle());
        // The child reaches the passed file through this /proc path. That only works if the
        // descriptor keeps the same number inside the child.
        QCOMPARE(path, "/proc/self/fd/" + QByteArray::number(passed.handle()));
        const auto result = runner.run(tool(u"descriptors"_qs), {QString::number(passed.handle())}, options);
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        // The child wrote through a shared descriptor and moved its file offset, so the test seeks
        // to the start before reading.
        out.seek(0);
        QCOMPARE(out.readAll(), QByteArray("out"));
        passed.seek(0);
        QCOMPARE(passed.readAll(), QByteArray("passed"));
        // The descriptor listing on stderr shows the number was open in the child itself.
        QVERIFY(result.value().split(u'\n', Qt::SkipEmptyParts).contains(QString::number(passed.handle())));
    }

    void passedDescriptorsKeepTheirNumbers_data()
    {
        QTest::addColumn<int>("output");
        QTest::addColumn<int>("input");
        // Any free number works, low or high: no number is fixed, so an
        // open-file limit just above what is open is enough.
        QTest::addRow("as opened") << -1 << -1;
        // 100 and 101 are far above what a test process usually has open. The duplicates are made
        // there on purpose.
        QTest::addRow("high") << 100 << 101;
    }
    void passedDescriptorsKeepTheirNumbers()
    {
        QFETCH(int, output);
        QFETCH(int, input);
        QTemporaryDir dir;
        QFile passed(QDir(dir.path()).filePath(u"passed"_qs));
        QFile held(QDir(dir.path()).filePath(u"held"_qs));
        QVERIFY(passed.open(QIODevice::ReadWrite));
        QVERIFY(held.open(QIODevice::ReadWrite));
        if (output < 0)
            output = passed.handle();
        else
            QVERIFY(::fcntl(passed.handle(), F_DUPFD_CLOEXEC, output) == output);
        if (input < 0)
            input = held.handle();
        else
            QVERIFY(::fcntl(held.handle(), F_DUPFD_CLOEXEC, input) == input);
        FFmpegRunner runner(m_resources, {});
        FFmpegRunner::RunOptions options;
        options.passedDescriptor = output;
        options.inputDescriptor = input;
        const auto result =
            runner.run(tool(u"descriptors"_qs), {QString::number(output), QString::number(input)}, options);
        // Only the duplicates are closed here, since QFile owns its own handles. This happens
        // before any check can return, so a failing run leaks nothing.
        if (output != passed.handle())
            ::close(output);
        if (input != held.handle())
            ::close(input);
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        passed.seek(0);
        QCOMPARE(passed.readAll(), QByteArray("passed"));
        held.seek(0);
        // The input descriptor also reaches the child writable under its own number, since the
        // script writes "input" to it.
        QCOMPARE(held.readAll(), QByteArray("input"));
        const QStringList open = result.value().split(u'\n', Qt::SkipEmptyParts);
        QVERIFY(open.contains(QString::number(output)));
        QVERIFY(open.contains(QString::number(input)));
    }

    void aStandardNumberCannotBePassed()
    {
        FFmpegRunner runner(m_resources, {});
        FFmpegRunner::RunOptions options;
        // Descriptor 2 is the child's stderr, which the runner reads. Passing it is refused before
        // launch and reported like a missing program.
        options.passedDescriptor = STDERR_FILENO;
        const auto result = runner.run(tool(u"descriptors"_qs), {u"2"_qs}, options);
        QVERIFY(!result);
        QCOMPARE(result.error().kind, EngineError::Kind::ffmpegMissing);
    }

    // A tool that cannot be started is named with the variable that chose
    // it; a bare name in a variable is looked up in the search path.
    void messagesNameTheTool_data()
    {
        QTest::addColumn<QString>("ffmpegOverride");
        QTest::addColumn<QString>("ffprobeOverride");
        QTest::addColumn<bool>("probe");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("notNamed");
        // Only the ffprobe override is set. Its message must name NORVANE_FFPROBE and not the
        // ffmpeg variable.
        QTest::addRow("NORVANE_FFPROBE missing") << QString() << u"/nonexistent/ffprobe"_qs << true
                                                 << u"NORVANE_FFPROBE"_qs << u"NORVANE_FFMPEG"_qs;
        QTest::addRow("NORVANE_FFMPEG missing") << u"/nonexistent/ffmpeg"_qs << u"/nonexistent/ffprobe"_qs << false
                                                << u"NORVANE_FFMPEG"_qs << u"NORVANE_FFPROBE"_qs;
        // No ffprobe override and nothing in m_empty, so ffprobe falls back to its bare name. The
        // message names the program, not the unrelated ffmpeg variable.
        QTest::addRow("ffprobe not found") << u"/nonexistent/ffmpeg"_qs << QString() << true << u"ffprobe"_qs
                                           << u"NORVANE_FFMPEG"_qs;
    }
    void messagesNameTheTool()
    {
        QFETCH(QString, ffmpegOverride);
        QFETCH(QString, ffprobeOverride);
        QFETCH(bool, probe);
        QFETCH(QString, named);
        QFETCH(QString, notNamed);
        FFmpegRunner::Lookup lookup;
        lookup.ffmpegOverride = ffmpegOverride;
        lookup.ffprobeOverride = ffprobeOverride;
        lookup.searchPath = {m_empty};
        FFmpegRunner runner(m_empty, lookup);
        // The executable comes from the runner's own resolution, so the message reflects how that
        // path was chosen.
        const auto result = runner.run(probe ? runner.ffprobeExecutable() : runner.ffmpegExecutable(), {});
        QVERIFY(!result);
        QCOMPARE(result.error().kind, EngineError::Kind::ffmpegMissing);
        QVERIFY2(result.error().message.contains(named), qPrintable(result.error().message));
        QVERIFY2(!result.error().message.contains(notNamed), qPrintable(result.error().message));
    }

    void bareOverrideIsLookedUp()
    {
        QDir root(m_dir.path());
        QVERIFY(root.mkpath(u"bare"_qs));
        writeScript(root.filePath(u"bare/myffmpeg"_qs), "exit 0\n");
        // resolveTool is given the default name, the override, the bundle folder and the search
        // path. A bare override is searched for by its own name: m_empty lacks it, and the bare
        // folder supplies it.
        QCOMPARE(FFmpegRunner::resolveTool(u"ffmpeg"_qs, u"myffmpeg"_qs, m_empty, {m_empty, root.filePath(u"bare"_qs)}),
                 root.filePath(u"bare/myffmpeg"_qs));
        // Not found: used as named, and its launch says so.
        QCOMPARE(FFmpegRunner::resolveTool(u"ffmpeg"_qs, u"nosuch"_qs, m_empty, {m_empty}), u"nosuch"_qs);
    }

    // A child killed by SIGXFSZ (ulimit -f) is said as the size limit, not
    // as an ffmpeg failure.
    void fileSizeLimitIsSaid()
    {
        // The script sends itself SIGXFSZ, the signal a process gets when it writes past its file
        // size limit.
        writeScript(tool(u"toobig"_qs), "kill -XFSZ $$\n");
        FFmpegRunner runner(m_resources, {});
        const auto result = runner.run(tool(u"toobig"_qs), {});
        QVERIFY(!result);
        QCOMPARE(result.error().kind, EngineError::Kind::outputNotWritable);
        QVERIFY2(result.error().message.contains(u"ulimit -f"_qs), qPrintable(result.error().message));
    }

    // A child that says nothing for the stall limit is stopped, with a
    // message that says so; one that keeps talking is not.
    void watchdogStopsASilentChild()
    {
        FFmpegRunner::Lookup lookup;
        // A one-second limit keeps the test short. The sleeper stays silent for 30 seconds.
        lookup.stallLimit = std::chrono::seconds(1);
        FFmpegRunner runner(m_resources, lookup);
        const QString pidFile = QDir(m_dir.path()).filePath(u"stalled.pid"_qs);
        const auto started = std::chrono::steady_clock::now();
        const auto result = runner.run(tool(u"sleeper"_qs), {pidFile});
        // A runner without a working watchdog would wait out the whole 30-second sleep and fail
        // this bound.
        QVERIFY(std::chrono::steady_clock::now() - started < 20s);
        QVERIFY(!result);
        QCOMPARE(result.error().kind, EngineError::Kind::ffmpegFailed);
        QVERIFY2(result.error().message.contains(u"ffmpeg stopped responding"_qs), qPrintable(result.error().message));
        // processEnded also accepts a zombie, since the stopped sleeper may not be reaped yet when
        // this is polled.
        QVERIFY(eventually([&] { return processEnded(pidFrom(pidFile)); }));

        // The talker runs about two seconds, longer than the limit, but writes every half second.
        // It passes only if each line restarts the stall timer.
        writeScript(tool(u"talker"_qs), "for i in 1 2 3 4; do echo tick >&2; sleep 0.5; done\n");
        const auto talked = runner.run(tool(u"talker"_qs), {});
        QVERIFY2(talked, qPrintable(talked ? QString() : talked.error().message));
    }

    // Killed with SIGKILL, the process that ran a wrapper leaves nothing
    // of it running: the guard of its group kills the real ffmpeg too.
    void killedParentLeavesNoGrandchild()
    {
        const QString pidFile = QDir(m_dir.path()).filePath(u"grandchild.pid"_qs);
        QFile::remove(pidFile);
        // The background sleep is the wrapper's child. Its pid comes from $!, not $$, so the file
        // names the grandchild.
        writeScript(tool(u"wrapper"_qs), "sleep 300 &\necho $! > \"$1\"\nwait\n");
        const pid_t parent = ::fork();
        // The forked copy runs the runner and leaves through _exit. That skips destructors and
        // atexit handlers, which would otherwise act on the parent's test state.
        if (parent == 0) {
            FFmpegRunner runner(m_resources, {});
            (void)runner.run(tool(u"wrapper"_qs), {pidFile});
            ::_exit(0);
        }
        QVERIFY(parent > 0);
        QVERIFY(waitForFile(pidFile));
        // The file can exist before echo has written the pid, so the test waits for a positive
        // number.
        QVERIFY(eventually([&] { return pidFrom(pidFile) > 0; }));
        const qint64 grandchild = pidFrom(pidFile);
        // Checked before the kill, so a later ended state is known to come from the kill.
        QVERIFY(!processEnded(grandchild));
        ::kill(parent, SIGKILL);
        int status = 0;
        ::waitpid(parent, &status, 0);
        // The orphaned grandchild is adopted elsewhere and may stay a zombie until reaped, hence
        // processEnded rather than processGone.
        QVERIFY2(eventually([&] { return processEnded(grandchild); }), "the wrapper's child outlived the killed parent");
    }

    void bytesArriveUnchanged()
    {
        // Arguments that are not valid UTF-8, a three-byte UTF-8 character and a lone high byte.
        // runBytes must hand them over byte for byte.
        const QList<QByteArray> arguments{QByteArray("/tmp/a\xff\xfe b.wav"), QByteArray("\xe4\xb8\xad"),
                                          QByteArray("x\x80y")};
        FFmpegRunner runner(m_resources, {});
        QTemporaryDir dir;
        QFile out(QDir(dir.path()).filePath(u"out"_qs));
        QVERIFY(out.open(QIODevice::ReadWrite));
        // Arguments are echoed to stdout, which goes to out, so no text decoding happens on the
        // way back.
        writeScript(tool(u"argbytes"_qs), "for a in \"$@\"; do printf '%s\\n' \"$a\"; done\n");
        FFmpegRunner::RunOptions options;
        options.standardOutput = out.handle();
        QVERIFY(runner.runBytes(tool(u"argbytes"_qs), arguments, options));
        out.seek(0);
        // printf adds a newline after each argument, so the expected bytes are the join plus one
        // final newline.
        QCOMPARE(out.readAll(), arguments.join('\n') + '\n');
    }

    void missingTool()
    {
        FFmpegRunner runner(m_empty, FFmpegRunner::Lookup{{}, {}, {m_empty}});
        // Two rounds show that a failed launch leaves the runner able to fail the same way again.
        for (int i = 0; i < 2; ++i) {
            const auto result = runner.runFFmpeg({u"-version"_qs});
            QVERIFY(!result);
            QCOMPARE(result.error().kind, EngineError::Kind::ffmpegMissing);
            // Which program, and why (strerror).
            QVERIFY2(result.error().message.startsWith(u"FFmpeg could not be started (ffmpeg: No such file"_qs),
                     qPrintable(result.error().message));
        }
    }

    void outcomes_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("text");
        QTest::addRow("silent") << u"silent"_qs << QStringList() << qint64(0) << QString();
        QTest::addRow("abc exit 1") << u"abc"_qs << QStringList() << qint64(1) << u"abc"_qs;
        // File names in ffmpeg's text need not be UTF-8: the rest is kept.
        QTest::addRow("invalid utf-8, exit 0") << u"badutf8"_qs << QStringList() << qint64(0)
                                               << u"\ufffd\ufffdok"_qs;
        // The argument makes the script exit 3, so the same bytes are checked in the failure log
        // too.
        QTest::addRow("invalid utf-8, exit 3") << u"badutf8"_qs << QStringList{u"3"_qs} << qint64(3)
                                               << u"\ufffd\ufffdok"_qs;
        // A signal is told apart from an exit status.
        QTest::addRow("killed by a signal") << u"killed"_qs << QStringList() << -qint64(SIGKILL) << QString();
        // noexec was written without execute permission, so starting it fails.
        QTest::addRow("not executable") << u"noexec"_qs << QStringList() << qint64(-1000) << QString();
    }
    void outcomes()
    {
        QFETCH(QString, tool);
        QFETCH(QStringList, arguments);
        QFETCH(qint64, code);
        QFETCH(QString, text);
        FFmpegRunner runner(m_resources, {});
        const auto result = runner.run(this->tool(tool), arguments);
        if (code == 0) {
            QVERIFY(result);
            QCOMPARE(result.value(), text);
            return;
        }
        QVERIFY(!result);
        if (code == -1000) {
            QCOMPARE(result.error().kind, EngineError::Kind::ffmpegMissing);
            QVERIFY2(result.error().message.contains(this->tool(tool)), qPrintable(result.error().message));
        } else if (code < 0) {
            QCOMPARE(result.error().kind, EngineError::Kind::ffmpegFailed);
            // A signal death fills signal and leaves exitStatus empty. A normal exit does the
            // reverse, so callers can tell them apart.
            QCOMPARE(result.error().signal, std::optional(int(-code)));
            QCOMPARE(result.error().exitStatus, std::nullopt);
        } else {
            QCOMPARE(result.error().kind, EngineError::Kind::ffmpegFailed);
            QCOMPARE(result.error().exitStatus, std::optional(int(code)));
            QCOMPARE(result.error().signal, std::nullopt);
            // On failure the stderr text moves to error().log, while message stays a single line.
            QCOMPARE(result.error().log, text);
            QVERIFY(!result.error().message.contains(u'\n'));
        }
    }

    // The three messages in the user's language; the kinds stay.
    void messagesInTheUsersLanguage_data()
    {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QString>("failed");
        QTest::addColumn<QString>("cancelled");
        // Each message is checked by its start only, since what follows depends on the system
        // error text and the stderr of the run.
        QTest::addRow("English") << QStringList{u"en-GB"_qs} << u"FFmpeg could not be started (ffmpeg: "_qs
                                 << u"FFmpeg failed (abc). Try again"_qs << u"Cancelled by user"_qs;
        // zh-CN comes first and en serves as the fallback in the language list.
        QTest::addRow("Chinese") << QStringList{u"zh-CN"_qs, u"en"_qs} << u"无法启动 FFmpeg（ffmpeg: "_qs
                                 << u"FFmpeg 出错（abc）。请重试"_qs << u"用户取消"_qs;
    }
    void messagesInTheUsersLanguage()
    {
        QFETCH(QStringList, languages);
        QFETCH(QString, missing);
        QFETCH(QString, failed);
        QFETCH(QString, cancelled);
        L10n::selectLanguage(languages);
        // The language is global state, so English is put back for the slots that follow, even
        // after a failed check.
        const auto restore = qScopeGuard([] { L10n::selectLanguage({u"en"_qs}); });

        FFmpegRunner nowhere(m_empty, FFmpegRunner::Lookup{{}, {}, {m_empty}});
        const auto launch = nowhere.runFFmpeg({});
        QVERIFY(!launch);
        QCOMPARE(launch.error().kind, EngineError::Kind::ffmpegMissing);
        QVERIFY2(launch.error().message.startsWith(missing), qPrintable(launch.error().message));

        FFmpegRunner runner(m_resources, {});
        const auto exit = runner.run(tool(u"abc"_qs), {});
        QVERIFY(!exit);
        QCOMPARE(exit.error().exitStatus, std::optional(1));
        QVERIFY2(exit.error().message.startsWith(failed), qPrintable(exit.error().message));

        FFmpegRunner::RunOptions options;
        options.control = std::make_shared<RunControl>();
        options.control->cancel();
        const auto cancel = runner.run(tool(u"abc"_qs), {}, options);
        QVERIFY(!cancel);
        QCOMPARE(cancel.error().kind, EngineError::Kind::cancelled);
        QCOMPARE(cancel.error().message, cancelled);
    }

    void argumentsArriveUnchanged()
    {
        // Spaces, quotes, shell metacharacters, an empty string and non-ASCII text. Any shell or
        // quoting step between runner and child would alter some of them.
        const QStringList arguments{u"a b"_qs, u"it's"_qs, u"\"quoted\""_qs, u"x;y"_qs, u"[in]"_qs,
                                    u"$HOME"_qs, u"*"_qs, u""_qs, u"中文 ümlaut"_qs};
        FFmpegRunner runner(m_resources, {});
        const auto result = runner.run(tool(u"args"_qs), arguments);
        QVERIFY(result);
        QStringList received = result.value().split(u"\n--\n"_qs);
        // Every argument ends with the separator, so splitting leaves one empty piece at the end.
        QCOMPARE(received.takeLast(), QString());
        QCOMPARE(received, arguments);
    }

    void childEnvironment()
    {
        FFmpegRunner runner(m_resources, {});
        FFmpegRunner::RunOptions options;
        // Adds 10 to the child's niceness.
        options.niceness = 10;
        const auto result = runner.run(tool(u"env"_qs), {}, options);
        QVERIFY(result);
        const QStringList lines = result.value().split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        // stdin is /dev/null, and so is stdout when no standardOutput is given.
        QCOMPARE(lines.at(0), u"/dev/null"_qs);
        QCOMPARE(lines.at(1), u"/dev/null"_qs);
        QCOMPARE(lines.at(2), m_resources);
        // nice prints its own niceness: the test's niceness plus 10, capped at 19, the highest the
        // kernel allows. For example, 0 gives 10 and 12 gives 19.
        QCOMPARE(lines.at(3).toInt(), qMin(19, ::getpriority(PRIO_PROCESS, 0) + 10));
    }

    void largeErrorOutputIsDrained()
    {
        FFmpegRunner runner(m_resources, {});
        const auto result = runner.run(tool(u"flood"_qs), {});
        QVERIFY(result);
        QCOMPARE(result.value().size(), 3000000);
    }

    void cancelDuringRun()
    {
        FFmpegRunner runner(m_resources, {});
        const QString marker = tool(u"cancel.pid"_qs);
        // run blocks until the child ends, so it runs on another thread while this one cancels it.
        auto pending = std::async(std::launch::async, [&] { return runner.run(tool(u"sleeper"_qs), {marker}); });
        QVERIFY(waitForFile(marker));
        QTRY_VERIFY(pidFrom(marker) > 0);
        runner.cancel();
        // Ten seconds is far short of the 30-second sleep, so only a working cancel gets the run
        // ready in time.
        QCOMPARE(pending.wait_for(10s), std::future_status::ready);
        const auto result = pending.get();
        QVERIFY(!result);
        QCOMPARE(result.error().kind, EngineError::Kind::cancelled);
        QCOMPARE(result.error().message, u"Cancelled by user"_qs);
        // Gone and not a zombie: the sleeper is the runner's direct child, because of exec, and
        // the runner has reaped it.
        QVERIFY(processGone(pidFrom(marker)));
    }

    void cancelKillsAChildThatIgnoresTerm()
    {
        // The stop must not hang on a child that does not end on SIGTERM.
        FFmpegRunner runner(m_resources, {});
        const QString marker = tool(u"stubborn.pid"_qs);
        auto pending = std::async(std::launch::async, [&] { return runner.run(tool(u"stubborn"_qs), {marker}); });
        QVERIFY(waitForFile(marker));
        QTRY_VERIFY(pidFrom(marker) > 0);
        runner.cancel();
        // The wider bound leaves room for the wait between SIGTERM and the SIGKILL that follows.
        QCOMPARE(pending.wait_for(60s), std::future_status::ready);
        const auto result = pending.get();
        QCOMPARE(result.error().kind, EngineError::Kind::cancelled);
        QVERIFY(processGone(pidFrom(marker)));
    }

    void killEndsAChildAtOnce()
    {
        // A second stop (RunControl::kill) does not wait for the grace period:
        // with the first one never made, nothing else would end this child.
        FFmpegRunner runner(m_resources, {});
        const QString marker = tool(u"stubborn-kill.pid"_qs);
        FFmpegRunner::RunOptions options;
        options.control = std::make_shared<RunControl>();
        auto pending = std::async(std::launch::async,
                                  [&] { return runner.run(tool(u"stubborn"_qs), {marker}, options); });
        QVERIFY(waitForFile(marker));
        QTRY_VERIFY(pidFrom(marker) > 0);
        ::kill(static_cast<pid_t>(pidFrom(marker)), SIGTERM); // ignored
        // kill() is called without any cancel() first, so the child cannot have been ended by a
        // delayed SIGKILL from an earlier stop.
        options.control->kill();
        QCOMPARE(pending.wait_for(60s), std::future_status::ready);
        QCOMPARE(pending.get().error().kind, EngineError::Kind::cancelled);
        QVERIFY(processGone(pidFrom(marker)));
    }

    void stopReachesWhatAWrapperStarted_data()
    {
        QTest::addColumn<QByteArray>("wrapper");
        QTest::addColumn<QString>("stop");
        // A wrapper that does not exec: the real ffmpeg is its child, in its
        // process group. Its pid goes to the file named by the argument.
        const QByteArray ffmpeg = "ffmpeg -nostdin -hide_banner -re -f lavfi -i anullsrc=r=8000:d=600 -f null - & "
                                  "echo $! > \"$1\"\n";
        QTest::addRow("stop") << ffmpeg + "wait $!\n" << u"cancel"_qs;
        QTest::addRow("second stop") << ffmpeg + "wait $!\n" << u"kill"_qs;
        // The wrapper deaf to SIGTERM: the delayed SIGKILL must reach both.
        QTest::addRow("stop, wrapper ignores it") << "trap '' TERM\n" + ffmpeg + "while :; do wait $!; done\n"
                                                  << u"cancel"_qs;
        // The wrapper ends by itself and leaves ffmpeg behind.
        QTest::addRow("wrapper leaves early") << ffmpeg + "exit 0\n" << QString();
    }

    void stopReachesWhatAWrapperStarted()
    {
        QFETCH(QByteArray, wrapper);
        QFETCH(QString, stop);
        // The data tag names the script file. For example, "stop, wrapper ignores it" becomes
        // "wrapper-stop-wrapper-ignores-it".
        const QString script = tool(u"wrapper-%1"_qs.arg(QString::fromLatin1(QTest::currentDataTag())).replace(u' ', u'-').remove(u','));
        writeScript(script, wrapper);
        const QString marker = script + u".pid"_qs;
        FFmpegRunner runner(m_resources, {});
        FFmpegRunner::RunOptions options;
        options.control = std::make_shared<RunControl>();
        auto pending = std::async(std::launch::async, [&] { return runner.run(script, {marker}, options); });
        QVERIFY(waitForFile(marker));
        QTRY_VERIFY(pidFrom(marker) > 0);
        const qint64 grandchild = pidFrom(marker);
        if (stop == u"cancel")
            options.control->cancel();
        else if (stop == u"kill")
            options.control->kill();
        QCOMPARE(pending.wait_for(60s), std::future_status::ready);
        const auto result = pending.get();
        // With no stop, the run's result depends on the wrapper's exit, so only the grandchild's
        // end is checked.
        if (!stop.isEmpty())
            QCOMPARE(result.error().kind, EngineError::Kind::cancelled);
        // The grandchild is not the runner's direct child and may linger as a zombie, so
        // processEnded is used.
        QVERIFY2(eventually([&] { return processEnded(grandchild); }), "the real ffmpeg outlived its run");
    }

    void cancelWithoutRunHasNoEffect()
    {
        FFmpegRunner runner(m_resources, {});
        // A cancel with nothing running does not carry over. The next run executes normally and
        // reports abc's exit 1.
        runner.cancel();
        const auto result = runner.run(tool(u"abc"_qs), {});
        QVERIFY(!result);
        QCOMPARE(result.error().exitStatus, std::optional(1));
    }

    void cancelReachesOnlyItsOwnJob()
    {
        FFmpegRunner runner(m_resources, {});
        const QString batchMarker = tool(u"batch.pid"_qs);
        const QString measureMarker = tool(u"measure.pid"_qs);
        FFmpegRunner::RunOptions batch;
        batch.control = std::make_shared<RunControl>();
        // Two runs share one runner. Only the batch run has its own control, and the measuring run
        // uses the default.
        auto batchRun = std::async(std::launch::async,
                                   [&] { return runner.run(tool(u"sleeper"_qs), {batchMarker}, batch); });
        auto measureRun = std::async(std::launch::async,
                                     [&] { return runner.run(tool(u"sleeper"_qs), {measureMarker}); });
        QVERIFY(waitForFile(batchMarker));
        QVERIFY(waitForFile(measureMarker));
        QTRY_VERIFY(pidFrom(measureMarker) > 0);
        // Only the batch control is cancelled. The measuring run must go on untouched.
        batch.control->cancel();
        QCOMPARE(batchRun.wait_for(10s), std::future_status::ready);
        QCOMPARE(batchRun.get().error().kind, EngineError::Kind::cancelled);
        // A later run of the cancelled job does not even start.
        const auto again = runner.run(tool(u"silent"_qs), {}, batch);
        QCOMPARE(again.error().kind, EngineError::Kind::cancelled);
        // The other run ends only by the signal sent now: a SIGTERM from the
        // cancel, sent before it, would have ended it as such, and a cancel
        // of its control would make it report a cancel.
        ::kill(static_cast<pid_t>(pidFrom(measureMarker)), SIGUSR1);
        QCOMPARE(measureRun.wait_for(10s), std::future_status::ready);
        // The measuring run ends by SIGUSR1 alone, which proves neither the cancel's SIGTERM nor
        // its SIGKILL reached it.
        QCOMPARE(measureRun.get().error().signal, std::optional(int(SIGUSR1)));
    }

    void destroyedServiceReapsItsChildren()
    {
        QTemporaryDir bundle;
        const QString marker = QDir(bundle.path()).filePath(u"child.pid"_qs);
        // The script named ffmpeg records its pid in the marker and then execs sleep, so that pid
        // is the sleeping child.
        writeScript(QDir(bundle.path()).filePath(u"ffmpeg"_qs),
                    "echo $$ > '" + QFile::encodeName(marker) + "'\nexec sleep 30\n");
        // The script named ffprobe prints a fixed answer: one audio stream coded as 16-bit
        // little-endian PCM.
        writeScript(QDir(bundle.path()).filePath(u"ffprobe"_qs),
                    "echo '{\"streams\": [{\"index\": 0, \"codec_type\": \"audio\", \"codec_name\": \"pcm_s16le\"}]}'\n");
        QTemporaryDir out;
        // A real WAV (a second of 8 kHz mono silence): the reading worker
        // probes it before the stand-in ffmpeg measures it.
        QFile input(QDir(out.path()).filePath(u"in.wav"_qs));
        QVERIFY(input.open(QIODevice::WriteOnly));
        // Little-endian encoding in the given number of bytes. For example, le(16000, 4) gives
        // 0x80 0x3E 0x00 0x00.
        const auto le = [](quint32 value, int bytes) {
            QByteArray field;
            for (int n = 0; n < bytes; ++n)
                field += char((value >> (8 * n)) & 0xff);
            return field;
        };
        // One second of 16-bit mono at 8 kHz is 2 × 8000 = 16000 data bytes.
        const quint32 rate = 8000, dataBytes = 2 * rate;
        // A standard 44-byte PCM WAV header. The RIFF size is 36 plus the data size. The fmt chunk
        // has 16 bytes: format 1, 1 channel, 8000 Hz, 16000 bytes per second, block align 2 and 16
        // bits per sample.
        input.write("RIFF" + le(36 + dataBytes, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(rate, 4)
                    + le(2 * rate, 4) + le(2, 2) + le(16, 2) + "data" + le(dataBytes, 4) + QByteArray(dataBytes, '\0'));
        input.close();
        // The bundle folder supplies both scripts, so the service runs them instead of anything on
        // PATH.
        auto service = std::make_unique<ProcessService>(std::make_shared<FFmpegRunner>(bundle.path(), FFmpegRunner::Lookup()));
        auto pending = std::async(std::launch::async, [&] {
            return processFile(*service, pathOf(input.fileName()),
                                    {.scene = SceneKind::speech, .exportFormat = ExportFormat::wav24_48}, std::nullopt, pathOf(out.path()));
        });
        QVERIFY(waitForFile(marker));
        QTRY_VERIFY(pidFrom(marker) > 0);
        // Destroying the service while the script sleeps must stop and reap the child.
        service.reset();
        // Checked right after reset, with no polling: destruction returns only once the child is
        // fully gone.
        QVERIFY(processGone(pidFrom(marker)));
        QCOMPARE(pending.wait_for(10s), std::future_status::ready);
        QCOMPARE(pending.get().error().kind, EngineError::Kind::cancelled);
        // Only the input remains, including among hidden files, so the stopped job left no output
        // or partial file behind.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"in.wav"_qs});
    }
};

// Builds main with a non-GUI application object and runs every private slot above.
QTEST_GUILESS_MAIN(TestFFmpegRunner)
#include "tst_ffmpegrunner.moc"
