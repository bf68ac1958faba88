// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "clioptions.h"

#include "engine/base/localpath.h"
#include "engine/plan/outputnaming.h"
#include "engine/report/reportwriter.h"
#include "model/deliverytarget.h"
#include "model/optiontables.h"

#include <climits>
#include <cmath>

#include <sys/stat.h>
#include <unistd.h>

namespace Norvane {

namespace {

// Why the report cannot be written where asked, found before any work: the
// batch would otherwise run for nothing.
std::optional<QString> reportRefusal(const QByteArray &report)
{
    // The path as shown in messages is worked out once, from the bytes as given; the checks below
    // run from the cheapest to the ones that touch the file system, and the first that fails gives
    // the message.
    const QString shown = LocalPath::display(report);
    // Checked first, so a name with another extension is refused before anything is looked up on
    // disk.
    if (!ReportWriter::formatOf(report))
        return QStringLiteral("--report takes a file ending in .html or .csv: ") + shown;
    // lstat and not stat: a symbolic link at the report's path counts as existing even when it
    // points nowhere, so the report never writes through a link.
    struct stat info;
    if (::lstat(report.constData(), &info) == 0)
        return QStringLiteral("report file already exists (it is never replaced): ") + shown;
    // The folder is taken from the absolute path, so a bare name such as r.html is checked against
    // the folder it resolves to.
    const QByteArray folder = LocalPath::folder(LocalPath::absolute(report));
    // stat follows links, so a report folder reached through a symbolic link is accepted as long
    // as the link ends at a folder.
    if (::stat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return QStringLiteral("report folder does not exist: ") + LocalPath::display(folder);
    // Creating a file needs both write and search permission on the folder, so both are asked for.
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        return QStringLiteral("report folder is not writable: ") + LocalPath::display(folder);
    // As output names are: a name the folder cannot hold fails only when the
    // report is written, after the whole batch.
    const QByteArray absolute = LocalPath::absolute(report);
    // The last component is held against the folder's own name limit; the whole path must stay
    // below PATH_MAX, which counts the terminating NUL: with a PATH_MAX of 4096, a 4095-byte path
    // passes and a 4096-byte one is refused.
    if (LocalPath::fileName(absolute).size() > OutputNaming::nameMax(folder) || absolute.size() >= PATH_MAX)
        return QStringLiteral("report file name is too long for its folder: ") + shown;
    // No reason found: the caller goes on to accept the options.
    return std::nullopt;
}


// The raw values of a table's rows: "speech|classical|custom" (joined by
// separator, or ", " and " or " before the last).
template <typename Row> QString rawValues(std::span<const Row> rows, const QString &separator = {})
{
    // The rows' raw values are kept in table order; each raw is read as Latin-1.
    QStringList raw;
    for (const Row &row : rows)
        raw.append(QString::fromLatin1(row.raw));
    // With a separator, or with fewer than two values, a plain join is enough: one row gives just
    // its value and no rows give an empty string.
    if (!separator.isEmpty() || raw.size() < 2)
        return raw.join(separator);
    // With three rows and no separator, speech, classical and custom become "speech, classical or
    // custom"; with two, just "speech or classical".
    const QString last = raw.takeLast();
    return raw.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

// --help's line of a table: each raw value with its note, the default's
// marked.
template <typename Row, typename E> QString helpLine(std::span<const Row> rows, E defaultValue, bool markInline)
{
    // Each entry is the raw value followed by its notes in parentheses, and the entries are joined
    // by ", ".
    QStringList entries;
    for (const Row &row : rows) {
        QString entry = QString::fromLatin1(row.raw);
        QStringList notes;
        // markInline puts "default" inside the default row's own parentheses, ahead of its note.
        if (markInline && row.kind == defaultValue)
            notes.append(QStringLiteral("default"));
        // A note is shown only when its C string has a first character; an empty note adds
        // nothing, so an entry without notes has no parentheses.
        if (*row.cliNote)
            notes.append(QString::fromUtf8(row.cliNote));
        if (!notes.isEmpty())
            entry += QStringLiteral(" (") + notes.join(QStringLiteral(", ")) + u')';
        entries.append(entry);
    }
    QString line = entries.join(QStringLiteral(", "));
    // Without inline marking, the default is named once at the end instead, for example "...;
    // default speech".
    if (!markInline)
        line += QStringLiteral("; default ") + rawValue(defaultValue);
    return line;
}

// --status DIR: reads the folder a batch writes into and writes nothing, so
// it takes only what the batch's output names depend on (the scene and
// format options) and the list of inputs: FILEs or --blocks.
std::optional<CliOptions> checkStatus(CliOptions options, bool writing,
                                      const QList<std::pair<QString, SceneKind>> &sceneOptions, QString *error)
{
    // Same contract as parse's fail: the message goes to error only when the caller gave one, and
    // the return is an empty result.
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return std::nullopt;
    };
    // writing is worked out by the caller from --out, --report and the batch options; --status
    // refuses them, as well as --measure, --watch and --shard.
    if (writing || options.measure || !options.watchDir.isEmpty() || options.shard)
        return fail(QStringLiteral("--status takes the scene and format options, --blocks, --json and FILEs; no --out, "
                                   "--measure, --watch, --shard, --report or batch options"));
    // Output names depend on the scene, so an option that belongs to another scene than the final
    // --scene would count the wrong outputs.
    for (const auto &[option, scene] : sceneOptions) {
        if (scene != options.settings.scene)
            return fail(QStringLiteral("%1 applies only to --scene %2").arg(option, rawValue(scene)));
    }
    struct stat info;
    // Existence is checked on the path as given, and only then is it made absolute.
    if (::stat(options.statusDir.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return fail(QStringLiteral("--status folder does not exist: ") + LocalPath::display(options.statusDir));
    options.statusDir = LocalPath::absolute(options.statusDir);
    // Both empty or both given fail alike: exactly one source of inputs is required.
    if (options.files.isEmpty() == options.blocksDir.isEmpty())
        return fail(QStringLiteral("--status takes either FILEs or --blocks BLOCKS"));
    if (!options.blocksDir.isEmpty()) {
        // The blocks folder is only read here, so unlike --measure --blocks no write permission is
        // asked for.
        if (::stat(options.blocksDir.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
            return fail(QStringLiteral("--blocks folder does not exist: ") + LocalPath::display(options.blocksDir));
        options.blocksDir = LocalPath::absolute(options.blocksDir);
    }
    // The options are returned with both folders made absolute.
    return options;
}

// A figure of --help: -14, -0.5, 2.
QString helpFigure(double value)
{
    // Six significant digits in 'g' form drop trailing zeros: -14.0 prints as -14, -0.5 as -0.5,
    // and a share of 0.25 times 100 as 25.
    return QString::number(value, 'g', 6);
}

// --help's list of delivery targets, one row of the table each: its name,
// then its figures and display name, wrapped under the figures. Every row
// shows its tolerance, the default 0.5 LU too.
QString deliveryList()
{
    // Rows start under the option column at 22 spaces; names take 13 columns, so the figures start
    // at column 35; lines are wrapped at 90 characters.
    constexpr int indent = 22;
    constexpr int nameWidth = 13;
    constexpr int width = 90;
    QString list;
    // One row per target, in the order DeliveryTargets::deliveries() gives them.
    for (const DeliveryTarget &target : DeliveryTargets::deliveries()) {
        QString text = QStringLiteral("%1 LUFS \u00b1%2 LU, %3 dBTP")
                           .arg(helpFigure(target.targetLufs), helpFigure(target.toleranceLu),
                                helpFigure(target.ceilingDbtp));
        // The short-term limit, the dialogue rules and the loudness-range cap appear only for
        // targets that set them.
        if (target.maxShortTermLufs)
            text += QStringLiteral(", short-term loudness never above %1 LUFS").arg(helpFigure(*target.maxShortTermLufs));
        if (target.dialogueGated) {
            text += QStringLiteral(", judged on the dialogue");
            if (target.maxDialogueLra)
                text += QStringLiteral(" (its loudness range at most %1 LU)").arg(helpFigure(*target.maxDialogueLra));
            // The programme share is held as a fraction and shown as a percentage: 0.25 becomes
            // "25 %".
            text += QStringLiteral("; %1 LUFS for the programme when speech is %2 % of it or less")
                        .arg(helpFigure(target.programmeLufs), helpFigure(100.0 * target.programmeShare));
        }
        text += QStringLiteral("; ") + target.displayName();
        // The name is padded to 12 characters plus one space; leftJustified does not cut, so a
        // longer name pushes the figures to the right.
        QString line = QString(indent, u' ') + target.name.leftJustified(nameWidth - 1) + u' ';
        const qsizetype textColumn = indent + nameWidth;
        bool first = true;
        // Greedy wrap on single spaces: a word stays on the line unless a space and the word would
        // take it past 90 characters.
        for (const QString &word : text.split(u' ')) {
            // The first word always follows the name, whatever its length; from a line of 85
            // characters, a 6-character word (85 + 1 + 6 = 92) moves to a new line indented to
            // column 35.
            if (!first && line.size() + 1 + word.size() > width) {
                list += line + u'\n';
                line = QString(textColumn, u' ') + word;
            } else {
                line += (first ? QString() : QStringLiteral(" ")) + word;
            }
            first = false;
        }
        // The last, partly filled line of each row is flushed here, with its own newline.
        list += line + u'\n';
    }
    return list;
}

} // namespace

// The help text, filled from the option tables and the delivery list, so the values it names are
// the ones parse accepts.
QString CliOptions::usage()
{
    // A default-constructed JobSettings supplies the defaults shown, so help and behaviour take
    // them from one place.
    const JobSettings defaults;
    // The multi-argument arg() fills %1 to %6 in a single pass, so a "%" inside a filled-in text,
    // such as the delivery list's "25 %", is not taken as a marker.
    return QStringLiteral(
        "Usage:\n"
        "  norvane-cli --out DIR [--scene %1] [--format %2]\n"
        "              [--target LUFS] [--delivery NAME] [--ceiling DBTP] [--compress] [--no-reverb]\n"
        "              [--room small|large] [--amount small|medium|large] [--no-leveller]\n"
        "              [--denoise | --no-denoise]\n"
        "              [--album [--album-anchor album|loudest] [--blocks BLOCKS] [--album-new-gain]]\n"
        "              [--jobs N] [--skip-existing] [--shard K/N] [--json] [--report FILE.html|FILE.csv]\n"
        "              [--verbose] FILE...\n"
        "  norvane-cli --measure [--jobs N] [--json] [--verbose] FILE...\n"
        "  norvane-cli --measure --delivery NAME [--report FILE.html|FILE.csv] [--jobs N] [--json]\n"
        "              [--verbose] FILE...\n"
        "  norvane-cli --measure --blocks BLOCKS [scene and format options] [--jobs N] [--json] FILE...\n"
        "  norvane-cli --watch IN --out DIR [scene and format options] [--jobs N] [--json] [--verbose]\n"
        "  norvane-cli --status DIR [scene and format options] [--json] FILE... | --blocks BLOCKS\n"
        "  norvane-cli --help | --version\n"
        "\n"
        "Normalises the loudness of each FILE with ffmpeg (measured, then a gain or a limiter) and writes\n"
        "the result into DIR as <name>_[<Scene>].<ext>, never over an existing file.\n"
        "\n"
        "  --out DIR         output folder (must exist and be writable)\n"
        "  --scene S         %3\n"
        "  --format F        %4\n"
        "  --target LUFS     custom scene target, -70 to -5; default -20.0\n"
        "  --delivery NAME   with any scene, the loudness, true-peak ceiling and rules a\n"
        "                    platform or broadcaster asks for; each file gets a verdict\n"
        "                    (pass, or fail and why):\n"
        "%5"
        "                    (not with --target or --ceiling)\n"
        "  --ceiling DBTP    the true-peak ceiling, -9 to -0.1; default -1 (lossy outputs keep\n"
        "                    1 dB more room under it)\n"
        "  --compress        custom scene: presence boost and narrower loudness range\n"
        "  --no-reverb       classical scene: no concert-hall reverb (default: reverb on)\n"
        "  --room R          classical reverb room: small (default) or large\n"
        "  --amount A        classical reverb amount: small, medium (default), large\n"
        "  --no-leveller     speech scene: do not even out the voices (by default a gain\n"
        "                    over time brings quiet and loud speakers to one loudness,\n"
        "                    never lifting pauses; not with --album)\n"
        "  --denoise, --no-denoise\n"
        "                    speech scene: where the voices are evened out, reduce the\n"
        "                    background noise under a lifted voice by as much as it is\n"
        "                    lifted, so the room stays at one level (default: %6)\n"
        "                    (the options of one scene are refused with another scene)\n"
        "  --report R        after the batch, write a report of every file to R: a\n"
        "                    self-contained HTML page with figures and loudness curves\n"
        "                    before and after (R.html), or one CSV row per file (R.csv);\n"
        "                    an existing R is refused, and is never replaced\n"
        "  --album           one gain for all FILEs, so they keep their level differences:\n"
        "                    every file is measured first, then the album (all files as one\n"
        "                    programme) goes to the target with a plain gain, capped so that\n"
        "                    no true peak passes -1 dBTP; nothing is limited\n"
        "  --album-anchor A  with --album: album (default) or loudest, which puts the\n"
        "                    loudest file on the target instead of the album as a whole\n"
        "  --blocks BLOCKS   an album split over several calls (or machines): --measure\n"
        "                    stores each file's measurement in the folder BLOCKS (one file\n"
        "                    per input); --album then takes the gain from every measurement\n"
        "                    stored there and writes only the FILEs given. A measurement\n"
        "                    whose input changed, or taken with other settings, is refused\n"
        "  --album-new-gain  with --album --skip-existing: also write when the album's gain\n"
        "                    differs from the one its existing outputs were written with\n"
        "                    (otherwise such a run writes nothing and says why)\n"
        "  --measure         only measure each file's integrated loudness; with --delivery,\n"
        "                    check each file as it is: its verdict, integrated loudness,\n"
        "                    true peak and loudest short-term loudness, nothing written\n"
        "                    (exit status 1 when any file fails the target)\n"
        "  --verbose         on standard error, each ffmpeg command line and the whole\n"
        "                    log of a pass that failed\n"
        "  --jobs N          files at once, 1 to 64; default one per core (1: one after another)\n"
        "  --skip-existing   skip a file whose output name (without _n) already exists, or\n"
        "                    that another --skip-existing run is writing into DIR now; with\n"
        "                    --album, the skipped files are measured too, so the album keeps\n"
        "                    its one gain (recorded in DIR/.norvane-album-gains)\n"
        "  --shard K/N       only the K-th of N slices of the FILEs (K from 1 to N), for a batch\n"
        "                    spread over N calls that are each given every FILE: a file's\n"
        "                    slice follows from a hash of its size and first 64 KiB, so every\n"
        "                    file is in exactly one slice whatever the order of the list or\n"
        "                    the path it is reached by. Without\n"
        "                    it, a Slurm array task (SLURM_ARRAY_TASK_ID, SLURM_ARRAY_TASK_COUNT)\n"
        "                    or a Kubernetes Indexed Job (JOB_COMPLETION_INDEX with NORVANE_SHARDS\n"
        "                    set to its completions) takes its slice; the first line on standard\n"
        "                    error says which. --shard 1/1 takes every file. An album over\n"
        "                    several slices needs --blocks\n"
        "  --watch IN        process every file that appears in the folder IN into DIR once it\n"
        "                    has not changed for 10 s and its header says it is whole (IN is\n"
        "                    looked at twice a second; hidden files are left alone), until\n"
        "                    stopped. Files whose output exists are skipped, as with\n"
        "                    --skip-existing, so a restart writes nothing twice; a file that\n"
        "                    changes after it was written is written again under a new name;\n"
        "                    a file that fails is reported once and taken again only after it\n"
        "                    changes; a file stopped mid-way is taken at the next start\n"
        "  --status DIR      count the FILEs (or the inputs measured into --blocks) that a batch\n"
        "                    with these scene and format options has done in DIR, that a live\n"
        "                    run is writing, that failed (recorded by runs with --skip-existing\n"
        "                    or --watch) and that are left; writes nothing. Exit status 0 when\n"
        "                    every input is done. --watch prints the same line on standard\n"
        "                    error after each round\n"
        "  --json            one JSON object per line\n"
        "  -h, --help        show this help\n"
        "  --version         show the program's name and version\n"
        "  --                every later argument is a FILE\n"
        "\n"
        "Output: one line per file in the given order, the input and then the output path or\n"
        "the error message; a file that a stop kept from starting says \"not started\". Inputs\n"
        "that are not regular files are refused. On a terminal, one progress line for the\n"
        "batch on standard error.\n"
        "Paths are written as the bytes given, control characters escaped as ls -b does; in\n"
        "JSON, bytes that are not UTF-8 become U+FFFD and the exact bytes follow in base64.\n"
        "Exit status: 0 all files succeeded, 1 some failed or the report could not be written,\n"
        "2 bad use, 129/130/143 stopped by SIGHUP/SIGINT/SIGTERM (finished files are kept, the\n"
        "unfinished ones are removed; an ffmpeg that has not ended 5 s later, or at a second\n"
        "signal, is killed), 141 standard output closed (stopped the same way).\n")
        .arg(rawValues(OptionTables::scenes(), QStringLiteral("|")), rawValues(OptionTables::formats(), QStringLiteral("|")),
             helpLine(OptionTables::scenes(), defaults.scene, false),
             helpLine(OptionTables::formats(), defaults.exportFormat, true), deliveryList(),
             defaults.speechReduceNoise ? QStringLiteral("on") : QStringLiteral("off"));
}

// NORVANE_VERSION must be a string literal: it is joined to the text at compile time.
QString CliOptions::versionText()
{
    return QStringLiteral("norvane-cli " NORVANE_VERSION "\n");
}

// Two stages: the loop reads every argument into options and records which kinds of option were
// given; the checks after it then refuse combinations and test folders in a fixed order, and the
// first failure is the one reported.
std::optional<CliOptions> CliOptions::parse(const QList<QByteArray> &arguments, QString *error)
{
    // Each job runs one ffmpeg at a time; more than this helps no machine.
    constexpr int maxJobs = 64;
    // Both ends of the ceiling range are inclusive.
    constexpr double minCeiling = -9.0;
    constexpr double maxCeiling = -0.1;
    CliOptions options;
    // These record what the user gave, as opposed to the values in options, which already hold
    // defaults.
    bool outGiven = false;
    // Set by every option that changes what is written (scene, format, album, ceiling and so on);
    // plain --measure and --measure --delivery refuse any of them.
    bool processingOption = false;
    bool anchorGiven = false;
    bool ceilingGiven = false;
    bool targetGiven = false;
    // Options of a batch that writes files, which --measure --blocks refuses
    // while it takes the settings a measurement depends on.
    bool writingOption = false;
    // Scene options given, in order, each with the scene it belongs to.
    QList<std::pair<QString, SceneKind>> sceneOptions;
    // Writes the message only when error is non-null, and returns an empty optional that converts
    // to the function's return type.
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return std::nullopt;
    };

    // The index also moves inside rawValue when a value is taken from the next argument, so that
    // argument is not read again as an option.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QByteArray &bytes = arguments.at(i);
        const QString argument = QString::fromUtf8(bytes);
        // Everything after "--" is a FILE, even "-h" or "--out".
        if (bytes == "--") {
            options.files += arguments.mid(i + 1);
            break;
        }
        // A lone "-" has size 1, so it is taken as a FILE name; "-h" is the only short option, and
        // any other single-dash argument is refused.
        if (!bytes.startsWith("--")) {
            if (bytes.startsWith('-') && bytes.size() > 1) {
                if (bytes == "-h") {
                    options.help = true;
                    continue;
                }
                return fail(QStringLiteral("unknown option: ") + argument);
            }
            options.files += bytes;
            continue;
        }
        // "--name=value" is split at the first '=', so the value may hold more '='; eq is at least
        // 2 here because the argument starts with "--".
        QString name = argument;
        std::optional<QByteArray> inlineValue;
        if (const qsizetype eq = bytes.indexOf('='); eq > 0) {
            name = QString::fromUtf8(bytes.first(eq));
            inlineValue = bytes.sliced(eq + 1);
        }
        // Values as bytes (--out is a path); the others are read as text.
        auto rawValue = [&]() -> std::optional<QByteArray> {
            if (inlineValue)
                return inlineValue;
            if (i + 1 < arguments.size())
                return arguments.at(++i);
            return std::nullopt;
        };
        // Options whose values are words or numbers read them as UTF-8 text; path values stay as
        // raw bytes through rawValue.
        auto value = [&]() -> std::optional<QString> {
            const auto raw = rawValue();
            return raw ? std::optional(QString::fromUtf8(*raw)) : std::nullopt;
        };
        // A switch given a value, such as "--json=1", fails flag() and falls through to "unknown
        // option"; --help does not ask for it, so "--help=x" still shows help.
        auto flag = [&]() { return !inlineValue; };

        if (name == u"--help") {
            options.help = true;
        } else if (name == u"--version" && flag()) {
            options.version = true;
        } else if (name == u"--json" && flag()) {
            options.json = true;
        } else if (name == u"--verbose" && flag()) {
            options.verbose = true;
        } else if (name == u"--measure" && flag()) {
            options.measure = true;
        } else if (name == u"--skip-existing" && flag()) {
            // Skip-existing, album and album-new-gain both change what is written and belong to a
            // writing batch, so both flags are set.
            options.skipExisting = true;
            processingOption = true;
            writingOption = true;
        } else if (name == u"--album" && flag()) {
            options.album = true;
            processingOption = true;
            writingOption = true;
        } else if (name == u"--album-new-gain" && flag()) {
            options.albumNewGain = true;
            processingOption = true;
            writingOption = true;
        } else if (name == u"--watch") {
            const auto v = rawValue();
            if (!v || v->isEmpty())
                return fail(QStringLiteral("--watch needs a folder"));
            options.watchDir = *v;
        } else if (name == u"--status") {
            const auto v = rawValue();
            if (!v || v->isEmpty())
                return fail(QStringLiteral("--status needs a folder"));
            options.statusDir = *v;
        } else if (name == u"--shard") {
            const auto v = value();
            options.shard = v ? ShardSelection::parse(*v) : std::nullopt;
            if (!options.shard)
                return fail(QStringLiteral("--shard takes K/N, a slice K from 1 to N"));
        } else if (name == u"--blocks") {
            const auto v = rawValue();
            if (!v || v->isEmpty())
                return fail(QStringLiteral("--blocks needs a folder"));
            options.blocksDir = *v;
        } else if (name == u"--album-anchor") {
            const auto v = value();
            // v is an optional string: a missing value compares equal to neither word and is
            // refused below.
            if (v == u"album")
                options.albumLoudest = false;
            else if (v == u"loudest")
                options.albumLoudest = true;
            else
                return fail(QStringLiteral("--album-anchor takes album or loudest"));
            anchorGiven = true;
            processingOption = true;
            writingOption = true;
        } else if (name == u"--jobs") {
            const auto v = value();
            bool ok = false;
            // A missing value leaves ok false; text such as "4x" or "0" fails the parse or the
            // range of 1 to 64.
            const int jobs = v ? v->toInt(&ok) : 0;
            if (!ok || jobs < 1 || jobs > maxJobs)
                return fail(QStringLiteral("--jobs takes a number of files from 1 to %1").arg(maxJobs));
            options.jobs = jobs;
        } else if (name == u"--compress" && flag()) {
            options.settings.custom.enableCompression = true;
            processingOption = true;
            // Scene options are only recorded here and checked after the loop, because --scene may
            // come after them.
            sceneOptions.append({name, SceneKind::custom});
        } else if (name == u"--no-leveller" && flag()) {
            options.settings.speechEvenOutVoices = false;
            processingOption = true;
            sceneOptions.append({name, SceneKind::speech});
        } else if ((name == u"--denoise" || name == u"--no-denoise") && flag()) {
            // Both spellings share one setting; the last one given wins.
            options.settings.speechReduceNoise = name == u"--denoise";
            processingOption = true;
            sceneOptions.append({name, SceneKind::speech});
        } else if (name == u"--no-reverb" && flag()) {
            options.settings.classicalAddSpace = false;
            processingOption = true;
            sceneOptions.append({name, SceneKind::classical});
        } else if (name == u"--out") {
            const auto v = rawValue();
            if (!v || v->isEmpty())
                return fail(QStringLiteral("--out needs a folder"));
            options.outDir = *v;
            outGiven = true;
        } else if (name == u"--report") {
            const auto v = rawValue();
            if (!v || v->isEmpty())
                return fail(QStringLiteral("--report needs a file"));
            // --report marks a writing batch but is not a processing option: --measure --delivery
            // accepts it, while plain --measure refuses it explicitly below.
            options.report = *v;
            writingOption = true;
        } else if (name == u"--scene") {
            const auto v = value();
            // An unknown or missing scene lists the accepted raw values in the message, "a, b or
            // c".
            const auto scene = v ? fromRawValue<SceneKind>(*v) : std::nullopt;
            if (!scene)
                return fail(QStringLiteral("--scene takes ") + rawValues(OptionTables::scenes()));
            options.settings.scene = *scene;
            processingOption = true;
        } else if (name == u"--format") {
            const auto v = value();
            const auto format = v ? fromRawValue<ExportFormat>(*v) : std::nullopt;
            if (!format)
                return fail(QStringLiteral("--format takes ") + rawValues(OptionTables::formats()));
            options.settings.exportFormat = *format;
            processingOption = true;
        } else if (name == u"--room") {
            const auto v = value();
            const auto room = v ? fromRawValue<ReverbRoomType>(*v) : std::nullopt;
            if (!room)
                return fail(QStringLiteral("--room takes small or large"));
            options.settings.classicalRoomType = *room;
            processingOption = true;
            sceneOptions.append({name, SceneKind::classical});
        } else if (name == u"--amount") {
            const auto v = value();
            const auto amount = v ? fromRawValue<ReverbAmount>(*v) : std::nullopt;
            if (!amount)
                return fail(QStringLiteral("--amount takes small, medium or large"));
            options.settings.classicalReverbAmount = *amount;
            processingOption = true;
            sceneOptions.append({name, SceneKind::classical});
        } else if (name == u"--target") {
            const auto v = value();
            bool ok = false;
            const double target = v ? v->toDouble(&ok) : 0.0;
            // isfinite is needed: a NaN would pass both range comparisons, since any comparison
            // with NaN is false. The range is inclusive.
            if (!ok || !std::isfinite(target) || target < -70.0 || target > -5.0)
                return fail(QStringLiteral("--target takes a loudness from -70 to -5 (LUFS)"));
            options.settings.custom.targetLufs = target;
            processingOption = true;
            targetGiven = true;
            sceneOptions.append({name, SceneKind::custom});
        } else if (name == u"--delivery") {
            const auto v = value();
            // Only an exact, case-sensitive match of a listed delivery name is accepted.
            if (!v || !DeliveryTargets::deliveryNames().contains(*v))
                return fail(QStringLiteral("--delivery takes ") + DeliveryTargets::deliveryNames().join(QStringLiteral(", ")));
            options.settings.delivery = *v;
        } else if (name == u"--ceiling") {
            const auto v = value();
            bool ok = false;
            const double ceiling = v ? v->toDouble(&ok) : 0.0;
            // Same NaN reasoning as --target, with the limits from minCeiling and maxCeiling.
            if (!ok || !std::isfinite(ceiling) || ceiling < minCeiling || ceiling > maxCeiling)
                return fail(QStringLiteral("--ceiling takes a true peak from -9 to -0.1 (dBTP)"));
            options.settings.ceilingDbtp = ceiling;
            ceilingGiven = true;
            processingOption = true;
        } else {
            // Reached by unknown names and by switches that were given an inline value.
            return fail(QStringLiteral("unknown option: ") + argument);
        }
    }

    // Help and version return without the checks below, so "--help" works without --out or FILEs;
    // an unknown option has already failed in the loop.
    if (options.help || options.version)
        return options;
    // --status is decided before any delivery or writing check and has rules of its own; writing
    // covers --out, --report and the batch options.
    if (!options.statusDir.isEmpty())
        return checkStatus(std::move(options), outGiven || writingOption || !options.report.isEmpty(), sceneOptions, error);
    // An empty delivery name means no delivery target was given.
    const bool delivery = !options.settings.delivery.isEmpty();
    // A delivery target brings its own loudness and ceiling.
    if (delivery && ceilingGiven)
        return fail(QStringLiteral("--ceiling cannot be combined with --delivery: the delivery target sets the ceiling"));
    if (delivery && targetGiven)
        return fail(QStringLiteral("--target cannot be combined with --delivery: the delivery target sets the loudness"));
    // This branch returns in every case, so none of the blocks, out or watch checks below apply to
    // a delivery check.
    if (options.measure && delivery) {
        // Checks each file as it is against the target: nothing is written,
        // so nothing about writing counts.
        if (outGiven || processingOption || !options.blocksDir.isEmpty()
            || !options.watchDir.isEmpty())
            return fail(QStringLiteral("--measure --delivery takes only --report, --jobs, --json and --verbose"));
        // The report is checked before any file is measured, as in the writing batch.
        if (!options.report.isEmpty()) {
            if (const std::optional<QString> why = reportRefusal(options.report))
                return fail(*why);
        }
        if (options.files.isEmpty())
            return fail(QStringLiteral("no files given"));
        return options;
    }
    // --blocks alone, or with another mode, is refused before its folder is looked at.
    if (!options.blocksDir.isEmpty()) {
        if (!options.measure && !options.album)
            return fail(QStringLiteral("--blocks needs --measure or --album"));
        const QString shown = LocalPath::display(options.blocksDir);
        struct stat info;
        if (::stat(options.blocksDir.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
            return fail(QStringLiteral("--blocks folder does not exist: ") + shown);
        // Only --measure stores measurements in the folder, so write permission is asked for only
        // then; --album just reads them.
        if (options.measure && ::access(options.blocksDir.constData(), W_OK | X_OK) != 0)
            return fail(QStringLiteral("--blocks folder is not writable: ") + shown);
        // Made absolute only after the checks, which use the path as given.
        options.blocksDir = LocalPath::absolute(options.blocksDir);
    }
    if (options.albumNewGain && !options.album)
        return fail(QStringLiteral("--album-new-gain needs --album"));
    // Stored measurements must match the album that will be written, so scene options are held
    // against the final scene here too, while writing options stay refused.
    if (options.measure && !options.blocksDir.isEmpty()) {
        // Stored for an album: measured as the album will be written, so
        // the scene's options count here.
        if (outGiven || writingOption)
            return fail(QStringLiteral("--measure --blocks takes the scene and format options, no --out or batch options"));
        for (const auto &[option, scene] : sceneOptions) {
            if (scene != options.settings.scene)
                return fail(QStringLiteral("%1 applies only to --scene %2").arg(option, rawValue(scene)));
        }
    } else if (options.measure) {
        if (outGiven || processingOption || !options.report.isEmpty())
            return fail(QStringLiteral("--measure takes no --out or processing options"));
    } else {
        // An option of another scene would be dropped without a word, and the
        // user would get that scene's loudness instead of the one asked for.
        for (const auto &[option, scene] : sceneOptions) {
            if (scene != options.settings.scene)
                return fail(QStringLiteral("%1 applies only to --scene %2").arg(option, rawValue(scene)));
        }
        // Checked only here, so --album-anchor alone reaches this message only in a writing batch.
        if (anchorGiven && !options.album)
            return fail(QStringLiteral("--album-anchor needs --album"));
        if (!outGiven)
            return fail(QStringLiteral("missing --out DIR"));
        const QString shown = LocalPath::display(options.outDir);
        struct stat info;
        // stat and S_ISDIR are checked apart, so a missing folder and a path that is a file get
        // different messages.
        if (::stat(options.outDir.constData(), &info) != 0)
            return fail(QStringLiteral("output folder does not exist: ") + shown);
        if (!S_ISDIR(info.st_mode))
            return fail(QStringLiteral("output folder is not a folder: ") + shown);
        if (::access(options.outDir.constData(), W_OK | X_OK) != 0)
            return fail(QStringLiteral("output folder is not writable: ") + shown);
        // The output folder is made absolute before reportRefusal, which makes its own absolute
        // path for the report.
        options.outDir = LocalPath::absolute(options.outDir);
        if (!options.report.isEmpty()) {
            if (const std::optional<QString> why = reportRefusal(options.report))
                return fail(*why);
        }
    }
    // A writing --watch reaches this point only after the output folder has passed the checks
    // above; a measuring one is refused here.
    if (!options.watchDir.isEmpty()) {
        if (options.measure || options.album || !options.report.isEmpty() || options.shard || !options.blocksDir.isEmpty())
            return fail(QStringLiteral("--watch takes no --measure, --album, --report, --shard or --blocks"));
        if (!options.files.isEmpty())
            return fail(QStringLiteral("--watch takes no FILEs: it takes the files that appear in its folder"));
        const QString shown = LocalPath::display(options.watchDir);
        struct stat info;
        if (::stat(options.watchDir.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
            return fail(QStringLiteral("--watch folder does not exist: ") + shown);
        if (::access(options.watchDir.constData(), R_OK | X_OK) != 0)
            return fail(QStringLiteral("--watch folder cannot be read: ") + shown);
        // Outputs would come back as inputs, without end.
        struct stat out;
        // Device and inode identify the folder itself, so the same folder is caught when reached
        // by another path, through a link or a relative name.
        if (::stat(options.outDir.constData(), &out) == 0 && out.st_dev == info.st_dev && out.st_ino == info.st_ino)
            return fail(QStringLiteral("--watch folder and --out folder must differ"));
        options.watchDir = LocalPath::absolute(options.watchDir);
        // Forced on, as the help says, so that on a restart a file whose output already exists is
        // skipped and nothing is written twice.
        options.skipExisting = true;
        return options;
    }
    // Reached by the writing batch, --measure and --measure --blocks; each needs at least one
    // FILE.
    if (options.files.isEmpty())
        return fail(QStringLiteral("no files given"));
    return options;
}

} // namespace Norvane
