// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "reportwriter.h"

#include "engine/base/localpath.h"
#include "engine/base/timeaxis.h"
#include "engine/output/temporaryoutput.h"

#include "model/jobsettings.h"
#include "model/l10n.h"

#include <QFile>

#include <algorithm>
#include <cmath>

#include <unistd.h>

namespace Norvane {

namespace {

// Text from names and messages goes into element content and attribute
// values alike, in HTML and in the inline SVG (XML): all five characters are
// escaped everywhere.
QString escaped(const QString &text)
{
    QString out;
    // Sixteen spare characters leave room for a few entities without growing the string.
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'"': out += u"&quot;"; break;
        // Each character is handled once, so an ampersand that comes from an entity is never
        // escaped again; the numeric reference for the apostrophe is understood by both HTML and
        // XML.
        case u'\'': out += u"&#39;"; break;
        default:
            // Control characters other than tab and line ends are not
            // allowed in XML; a file name may hold them.
            if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
                out += QChar(0xFFFD);
            else
                out += c;
        }
    }
    return out;
}

// The same isolation in text where no element can go (an SVG title): the
// first-strong and pop isolate characters around it.
QString isolatedText(const QString &name)
{
    // U+2068 opens a first-strong isolate and U+2069 closes it; an SVG title is plain text, so no
    // bdi element can do this there.
    return QChar(0x2068) + name + QChar(0x2069);
}

// Numbers always with a point, whatever the locale.
QString number(double value, int decimals = 1)
{
    // QString::number ignores the locale and always uses a point.
    const QString text = QString::number(value, 'f', decimals);
    // A small negative value rounds to a signed zero: -0.04 at one decimal gives "-0.0", which is
    // shown as "0.0".
    return text == u"-0.0" || text == u"-0.00" ? text.mid(1) : text;
}

QString figure(const std::optional<double> &value, const char *unit, int decimals = 1)
{
    // A missing figure or one that is not finite (such as an integrated loudness of -inf) is shown
    // as an em dash.
    if (!value || !std::isfinite(*value))
        return QStringLiteral("—");
    // The no-break space keeps the number and its unit on one line.
    return number(*value, decimals) + QChar(0x00A0) + QString::fromLatin1(unit);
}

// A delivery target's display name; the custom scene's figures have none.
QString deliveryLabel(const QString &name)
{
    const std::optional<DeliveryTarget> target = DeliveryTargets::find(name);
    // A name with no known target is shown as it is.
    return target ? target->displayName() : name;
}

// The short-term curves before and after and the target, as an inline SVG
// on a LUFS axis, with the true-peak ceiling as a figure beside it.
QString plot(const FileOutcome &entry, int index)
{
    const LoudnessCurve before = entry.before(), after = entry.after(), levelCurve = entry.levelCurve();
    const std::optional<double> targetLufs = entry.value(FigureId::targetLufs);
    // The voice leveller's gain gets a band of its own under the plot.
    const bool levelled = !levelCurve.isEmpty();
    // The gain band starts at y 306, just under the 300-unit loudness plot, is 64 units high and
    // spans -10 dB at its bottom to +15 dB at its top.
    constexpr double bandTop = 306, bandH = 64, bandLow = -10, bandHigh = 15;
    constexpr double width = 760, top = 16, bottom = 46;
    // 300 units without the band; with it, 306 + 64 + 12 = 382.
    const double height = levelled ? bandTop + bandH + 12 : 300;
    constexpr double left = 64, right = 200;
    // The plot area is 760 - 64 - 200 = 496 units wide and 300 - 16 - 46 = 238 high; the 200 on
    // the right hold the labels and the legend.
    const double plotW = width - left - right, plotH = 300 - top - bottom;
    const double ceiling = entry.ceilingDbtp;

    // At least one second, so that x() never divides by zero for an empty or very short clip.
    const double seconds = std::max({before.seconds(), after.seconds(), 1.0});
    const TimeAxis axis = TimeAxis::forLength(seconds);
    // Starting at 0 means only negative values can lower it; silence (-inf) is skipped.
    double lowest = 0;
    for (const LoudnessCurve *curve : {&before, &after}) {
        for (const float value : curve->shortTerm) {
            if (std::isfinite(value))
                lowest = std::min(lowest, double(value));
        }
    }
    // The floor is 3 LU under the quietest value, or 20 LU under the target, whichever is lower,
    // rounded down to a multiple of 10 and never under the absolute gate. For a lowest of -38 and
    // a target of -16: min(-41, -36) = -41, and floor(-4.1) * 10 = -50. With no target, -23 is
    // used.
    double floorLufs = std::min(lowest - 3, targetLufs.value_or(-23) - 20);
    floorLufs = std::max(LoudnessGoals::absoluteGateLufs, std::floor(floorLufs / 10) * 10);
    const double topLufs = 0;
    // Times past the end are clamped onto the right edge.
    const auto x = [&](double s) { return left + plotW * std::clamp(s / seconds, 0.0, 1.0); };
    const auto y = [&](double lufs) {
        // 0 LUFS lies at the top and floorLufs at the bottom; with a floor of -50, -25 LUFS maps
        // to 16 + 238 * 25 / 50 = 135.
        return top + plotH * (topLufs - std::clamp(lufs, floorLufs, topLufs)) / (topLufs - floorLufs);
    };
    // Coordinates are written with one decimal.
    const auto pt = [](double v) { return QString::number(v, 'f', 1); };

    const bool minutes = axis.minutes;
    // A clip too short for the 3 s window is drawn from its momentary loudness.
    const QString title = before.momentary || after.momentary
                              ? L10n::t(QStringLiteral("Report_Plot_LoudnessMomentary"))
                              : L10n::t(QStringLiteral("Report_Plot_Loudness"));
    QString svg;
    // The id carries the file's index, so that each plot's aria-labelledby names its own title
    // when several plots share the page.
    svg += QStringLiteral("<svg viewBox=\"0 0 %1 %2\" role=\"img\" "
                          "aria-labelledby=\"plot%3\" class=\"plot\">\n<title id=\"plot%3\">%4</title>\n")
               .arg(pt(width), pt(height), QString::number(index), escaped(title + QStringLiteral(" — ") + isolatedText(entry.input.display())));
    svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" class=\"area\"/>\n")
               .arg(pt(left), pt(top), pt(plotW), pt(plotH));

    // Grid and y labels every 10 LU.
    for (double lufs = floorLufs; lufs <= topLufs + 0.01; lufs += 10) {
        // The floor is a multiple of 10, so the lines land on round levels: from -50 they are -50,
        // -40 and so on up to 0, six in all; the 0.01 keeps the 0 line despite rounding.
        svg += QStringLiteral("<line x1=\"%1\" x2=\"%2\" y1=\"%3\" y2=\"%3\" class=\"grid\"/>"
                              "<text x=\"%4\" y=\"%5\" class=\"tick\" text-anchor=\"end\">%6</text>\n")
                   .arg(pt(left), pt(left + plotW), pt(y(lufs)), pt(left - 6), pt(y(lufs) + 4), number(lufs, 0));
    }
    // The small tolerance lets a tick that falls exactly on the end still be drawn after the steps
    // have added up in floating point.
    for (double s = 0; s <= seconds + 1e-9; s += axis.step) {
        // In minutes, whole minutes are shown without a decimal: 120 s gives "2", 90 s gives
        // "1.5".
        const QString label = minutes ? number(s / 60, s / 60 == std::floor(s / 60) ? 0 : 1) : number(s, 0);
        svg += QStringLiteral("<line x1=\"%1\" x2=\"%1\" y1=\"%2\" y2=\"%3\" class=\"grid\"/>"
                              "<text x=\"%1\" y=\"%4\" class=\"tick\" text-anchor=\"middle\">%5</text>\n")
                   .arg(pt(x(s)), pt(top), pt(top + plotH), pt(top + plotH + 16), label);
    }
    // The time label sits at y 292, under the loudness plot, even when the gain band is drawn
    // below it.
    svg += QStringLiteral("<text x=\"%1\" y=\"%2\" class=\"axis\" text-anchor=\"middle\">%3</text>\n")
               .arg(pt(left + plotW / 2), pt(300 - 8),
                    escaped(minutes ? L10n::t(QStringLiteral("Report_Plot_TimeMinutes"))
                            : L10n::t(QStringLiteral("Report_Plot_TimeSeconds"))));
    // The y label is rotated a quarter turn and centred on the plot's height, 16 units from the
    // left edge.
    svg += QStringLiteral("<text transform=\"translate(16 %1) rotate(-90)\" class=\"axis\" "
                          "text-anchor=\"middle\">%2</text>\n")
               .arg(pt(top + plotH / 2), escaped(title));

    // The curves: a gap where nothing was heard.
    const auto path = [&](const LoudnessCurve &curve, const char *cls) {
        QString d;
        bool pen = false;
        for (qsizetype i = 0; i < curve.shortTerm.size(); ++i) {
            const float value = curve.shortTerm.at(i);
            // A value that is not finite or lies under the floor lifts the pen, so the next point
            // starts a new subpath with M and leaves a gap.
            if (!std::isfinite(value) || value < floorLufs) {
                pen = false;
                continue;
            }
            // Value i is drawn at the end of its window, (i + 1) * interval: with an interval of
            // 0.1 s the first point stands at 0.1 s.
            d += QChar(pen ? u'L' : u'M') + pt(x((double(i) + 1) * curve.interval)) + QChar(u',') + pt(y(value))
                + QChar(u' ');
            pen = true;
        }
        // A curve with no drawable point adds no path element, since an empty d attribute would be
        // invalid.
        if (!d.isEmpty())
            svg += QStringLiteral("<path d=\"%1\" class=\"%2\"/>\n").arg(d.trimmed(), QString::fromLatin1(cls));
    };
    path(before, "before");
    path(after, "after");

    if (levelled) {
        const auto gainY = [&](double db) {
            // +15 dB is at the band's top and -10 dB at its bottom; 0 dB lands at 306 + 64 * 15 /
            // 25 = 334.
            return bandTop + bandH * (bandHigh - std::clamp(db, bandLow, bandHigh)) / (bandHigh - bandLow);
        };
        svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" class=\"area\"/>\n")
                   .arg(pt(left), pt(bandTop), pt(plotW), pt(bandH));
        // Grid lines at the band's two ends and at 0 dB; positive labels get an explicit plus
        // sign.
        for (const double db : {bandLow, 0.0, bandHigh}) {
            svg += QStringLiteral("<line x1=\"%1\" x2=\"%2\" y1=\"%3\" y2=\"%3\" class=\"grid\"/>"
                                  "<text x=\"%4\" y=\"%5\" class=\"tick\" text-anchor=\"end\">%6</text>\n")
                       .arg(pt(left), pt(left + plotW), pt(gainY(db)), pt(left - 6), pt(gainY(db) + 4),
                            (db > 0 ? QStringLiteral("+") : QString()) + number(db, 0));
        }
        QString d;
        for (qsizetype i = 0; i < levelCurve.shortTerm.size(); ++i)
            d += QChar(i == 0 ? u'M' : u'L') + pt(x(double(i) * levelCurve.interval)) + QChar(u',')
                + pt(gainY(levelCurve.shortTerm.at(i))) + QChar(u' ');
        svg += QStringLiteral("<path d=\"%1\" class=\"gain\"/>\n").arg(d.trimmed());
        svg += QStringLiteral("<text x=\"%1\" y=\"%2\" class=\"legend\">%3</text>\n")
                   .arg(pt(left + plotW + 8), pt(bandTop + bandH / 2 + 4),
                        escaped(L10n::t(QStringLiteral("Details_LevelGain"))));
    }

    // Reference lines, labelled at the right edge of the plot area.
    const double labelX = left + plotW + 8;
    struct Mark
    {
        double value;
        QString cls;
        QString label;
        QString figure;
    };
    QList<Mark> marks;
    // The list holds the target only when there is one; an empty list leaves lastLabelY at -100.
    if (targetLufs)
        marks.append({*targetLufs, QStringLiteral("target"), L10n::t(QStringLiteral("Report_Plot_Target")),
                      number(*targetLufs, 1) + QStringLiteral(" LUFS")});
    double lastLabelY = -100;
    for (const Mark &mark : marks) {
        const double lineY = y(mark.value);
        // Each label goes at its line's height, but at least 30 units below the previous label;
        // the first label is not pushed, because lastLabelY starts at -100.
        const double labelY = std::max(lineY, lastLabelY + 30);
        lastLabelY = labelY;
        svg += QStringLiteral("<line x1=\"%1\" x2=\"%2\" y1=\"%3\" y2=\"%3\" class=\"%4\"/>"
                              "<text x=\"%5\" y=\"%6\" class=\"mark %4\">%7</text>"
                              "<text x=\"%5\" y=\"%8\" class=\"mark %4\">%9</text>\n")
                   .arg(pt(left), pt(left + plotW), pt(lineY), mark.cls, pt(labelX), pt(labelY - 2),
                        escaped(mark.label), pt(labelY + 13), escaped(mark.figure));
    }

    // The true-peak ceiling is a sample peak in dBTP, not a loudness: on
    // the LUFS axis its line would stand at a level that means nothing
    // there. It is given as a figure beside the plot.
    const double ceilingY = std::max(lastLabelY + 34, top + 12.0);
    svg += QStringLiteral("<text x=\"%1\" y=\"%2\" class=\"mark ceiling\">%3</text>"
                          "<text x=\"%1\" y=\"%4\" class=\"mark ceiling\">%5</text>\n")
               .arg(pt(labelX), pt(ceilingY - 2), escaped(L10n::t(QStringLiteral("Report_Plot_Ceiling"))),
                    pt(ceilingY + 13),
                    escaped(number(ceiling, ceiling == std::round(ceiling) ? 0 : 1) + QStringLiteral(" dBTP")));
    lastLabelY = ceilingY;

    // Legend under the labels.
    double legendY = std::max(lastLabelY + 40, top + plotH - 36);
    const std::pair<const char *, QString> legend[] = {{"before", L10n::t(QStringLiteral("Report_Before"))},
                                                       {"after", L10n::t(QStringLiteral("Report_After"))}};
    for (const auto &[cls, text] : legend) {
        svg += QStringLiteral("<line x1=\"%1\" x2=\"%2\" y1=\"%3\" y2=\"%3\" class=\"%4\"/>"
                              "<text x=\"%5\" y=\"%6\" class=\"legend\">%7</text>\n")
                   .arg(pt(labelX), pt(labelX + 22), pt(legendY), QString::fromLatin1(cls), pt(labelX + 28),
                        pt(legendY + 4), escaped(text));
        legendY += 20;
    }
    svg += QStringLiteral("</svg>\n");
    return svg;
}

// The style is put inline in the page, the only kind of style the page's Content-Security-Policy
// lets in.
const char *const style = R"(
:root { color-scheme: light; }
body { font-family: "Noto Sans", "Noto Sans CJK SC", "Source Han Sans SC", "WenQuanYi Micro Hei",
       "Microsoft YaHei", "PingFang SC", "Hiragino Sans GB", "DejaVu Sans", system-ui, sans-serif;
       color: #1d232c; background: #fff; margin: 24px auto; max-width: 1000px; padding: 0 20px;
       line-height: 1.45; }
h1 { font-size: 1.6em; margin: 0 0 4px; }
h2 { font-size: 1.15em; margin: 0 0 8px; overflow-wrap: anywhere; }
.meta { color: #5a6472; margin: 0 0 20px; }
table { border-collapse: collapse; }
th, td { padding: 5px 10px; text-align: left; vertical-align: top; border-bottom: 1px solid #dde2e8; }
th { background: #f2f4f7; font-weight: 600; }
td.num, th.num { text-align: right; white-space: nowrap; font-variant-numeric: tabular-nums; }
.summary { width: 100%; margin-bottom: 28px; }
.summary td.name { overflow-wrap: anywhere; }
section { border: 1px solid #dde2e8; border-radius: 6px; padding: 14px 16px; margin: 0 0 18px; }
.status { display: inline-block; padding: 1px 8px; border-radius: 10px; font-size: 0.9em; white-space: nowrap; }
.s-done { background: #e3f4e8; color: #17653a; }
.s-failed { background: #fbe4e4; color: #9b1c1c; }
.s-skipped, .s-notStarted { background: #eceef1; color: #48515d; }
.s-stopped { background: #fdf0d8; color: #8a5300; }
.figures { margin: 8px 0; }
.paths { margin: 6px 0; color: #48515d; overflow-wrap: anywhere; }
.message { margin: 6px 0; overflow-wrap: anywhere; }
.verdict.fail { color: #b3261e; font-weight: 600; }
.verdict.pass { color: #1e7b34; }
svg.plot { display: block; width: 100%; max-width: 760px; height: auto; margin-top: 8px; }
svg .area { fill: #fbfcfd; stroke: #c5ccd5; }
svg .grid { stroke: #e3e7ec; stroke-width: 1; }
svg text { font-family: inherit; fill: #3b4450; }
svg .tick { font-size: 11px; }
svg .axis { font-size: 12px; }
svg .mark { font-size: 11.5px; font-weight: 600; }
svg .legend { font-size: 12px; }
svg path { fill: none; stroke-linejoin: round; }
svg path.before, svg line.before { stroke: #9aa3af; stroke-width: 1.5; }
svg path.after, svg line.after { stroke: #1a66d2; stroke-width: 2; }
svg path.gain { stroke: #17853f; stroke-width: 1.5; }
svg line.target { stroke: #17853f; stroke-width: 1.5; stroke-dasharray: 6 4; }
svg text.target { fill: #17653a; }
svg line.ceiling { stroke: #c42b2b; stroke-width: 1.5; stroke-dasharray: 2 3; }
svg text.ceiling { fill: #a11f1f; }
)";

// A name kept apart from the text around it: a right-to-left override in
// it cannot reorder what follows, nor the page reverse it.
QString isolated(const QString &name)
{
    // The name is escaped inside the bdi, so the element isolates text and cannot also carry
    // markup from the name.
    return QStringLiteral("<bdi>") + escaped(name) + QStringLiteral("</bdi>");
}

QString row(const QString &label, const QStringList &cells)
{
    QString html = QStringLiteral("<tr><th scope=\"row\">") + escaped(label) + QStringLiteral("</th>");
    for (const QString &cell : cells)
        html += QStringLiteral("<td class=\"num\">") + cell + QStringLiteral("</td>");
    return html + QStringLiteral("</tr>\n");
}

QString statusBadge(FileStatus status)
{
    // The status word becomes the class suffix that the s-done, s-failed and similar style rules
    // match.
    return QStringLiteral("<span class=\"status s-%1\">%2</span>").arg(statusWord(status), escaped(statusText(status)));
}

QString label(const Figure &row)
{
    return L10n::t(QString::fromLatin1(row.labelKey));
}

QString figure(const FileOutcome &entry, const Figure &row)
{
    return figure(entry.value(row.id), row.unit);
}

// Spreadsheets run a cell that starts with one of these as a formula.
// Some locale's reader starts a cell at any ';' (where the decimal mark is a
// comma), ',' or tab, or a line end, and does not keep a quoted part
// together once an earlier field of the line has put it off: so wherever a
// cell could start, an apostrophe goes in front of a formula start, which
// makes spreadsheets show it as text.
QString defusedFormulas(const QString &text)
{
    // The characters that can start a formula, including a tab or carriage return that opens a
    // cell.
    const QStringView starts = u"=+-@\t\r";
    QString value;
    value.reserve(text.size() + 1);
    bool atCellStart = true;
    for (const QChar c : text) {
        // Spaces keep a cell open, so after a separator they do not stop the guard: "a; =1"
        // becomes "a; '=1", and "-3" at the very start becomes "'-3".
        if (atCellStart && starts.contains(c))
            value += u'\'';
        value += c;
        if (c == u';' || c == u',' || c == u'\t' || c == u'\n' || c == u'\r')
            atCellStart = true;
        else if (c != u' ')
            atCellStart = false;
    }
    return value;
}

// Every text field is quoted, so that a reader that honours quotes never
// splits it at a ';', ',' or tab of its own.
// Control characters (C0, DEL, C1) as the CLI's terminal lines show them,
// so that a report read in a terminal cannot steer it with an ESC from a
// file name. Line ends and tabs stay: a quoted field keeps them as CSV
// readers expect, and they steer nothing.
QString withoutControls(const QString &text)
{
    QString value;
    value.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Printable text is kept: everything from 0x20 up except DEL and the C1 range 0x80 to
        // 0x9F, and tab, line feed and carriage return besides.
        if ((u >= 0x20 && u != 0x7f && (u < 0x80 || u > 0x9f)) || u == u'\t' || u == u'\n' || u == u'\r') {
            value += c;
            continue;
        }
        switch (u) {
        case u'\a': value += QStringLiteral("\\a"); continue;
        case u'\b': value += QStringLiteral("\\b"); continue;
        case u'\v': value += QStringLiteral("\\v"); continue;
        case u'\f': value += QStringLiteral("\\f"); continue;
        default: break;
        }
        // Octal of each UTF-8 byte, as the terminal lines write them.
        for (const char byte : QString(c).toUtf8())
            value += QStringLiteral("\\%1").arg(uint(quint8(byte)), 3, 8, QChar(u'0'));
    }
    return value;
}

QString csvField(const QString &text, bool fromOutside)
{
    // Formulas are defused first, so the apostrophe lands in front of a tab or carriage return
    // before the control pass sees it.
    QString value = withoutControls(fromOutside ? defusedFormulas(text) : text);
    // Quotes are doubled inside the quoted field, as CSV requires: a"b becomes "a""b".
    value.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QChar(u'"') + value + QChar(u'"');
}

QString csvNumber(const std::optional<double> &value)
{
    // A missing or non-finite value leaves the cell empty; the others get two decimals.
    return value && std::isfinite(*value) ? number(*value, 2) : QString();
}

bool writeAll(QFile &file, const QByteArray &bytes)
{
    // write, then flush Qt's buffer, then fsync, so the bytes are on disk before the temporary
    // file is published under its name.
    return file.write(bytes) == bytes.size() && file.flush() && ::fsync(file.handle()) == 0;
}

} // namespace

std::optional<ReportWriter::Format> ReportWriter::formatOf(const QByteArray &path)
{
    // The extension is compared in lower case, so "Loud.HTM" is read as HTML.
    const QByteArray name = LocalPath::fileName(path).toLower();
    if (name.endsWith(".html") || name.endsWith(".htm"))
        return Format::html;
    if (name.endsWith(".csv"))
        return Format::csv;
    return std::nullopt;
}

QByteArray ReportWriter::csv(const ReportBatch &batch)
{
    QStringList header;
    // Header and rows filter the same table in the same order, so each column stays under its key.
    for (const Figure &row : figureTable()) {
        if (row.in(Figure::csv))
            header.append(QString::fromLatin1(row.key));
    }
    // Lines end with CRLF, as CSV readers expect.
    QString out = header.join(u',') + QStringLiteral("\r\n");
    for (const FileOutcome &e : batch.entries) {
        QStringList cells;
        for (const Figure &row : figureTable()) {
            if (!row.in(Figure::csv))
                continue;
            switch (row.csvForm) {
            case Figure::CsvForm::number: cells.append(csvNumber(e.value(row.id))); break;
            case Figure::CsvForm::quoted: cells.append(csvField(row.ofOutcome(e), false)); break;
            case Figure::CsvForm::fromOutside: cells.append(csvField(row.ofOutcome(e), true)); break;
            // Bare values go in without quotes, defusing or control escaping.
            case Figure::CsvForm::bare: cells.append(row.ofOutcome(e)); break;
            }
        }
        out += cells.join(u',') + QStringLiteral("\r\n");
    }
    // UTF-8, written without a byte order mark.
    return out.toUtf8();
}

QByteArray ReportWriter::html(const ReportBatch &batch)
{
    QString language = L10n::tableLanguage();
    // A locale name such as "pt_BR" becomes the language tag "pt-BR" for the lang attribute.
    language.replace(u'_', u'-');
    QString h;
    // default-src 'none' keeps the page from loading or running anything; only inline styles are
    // allowed, and the SVG plots are markup in the page, not resources it loads.
    h += QStringLiteral("<!DOCTYPE html>\n<html lang=\"%1\">\n<head>\n<meta charset=\"utf-8\">\n"
                        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                        "style-src 'unsafe-inline'\">\n"
                        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                        "<title>%2</title>\n<style>%3</style>\n</head>\n<body>\n")
             .arg(language, escaped(L10n::t(QStringLiteral("Report_Title"))), QString::fromUtf8(style));
    h += QStringLiteral("<h1>%1</h1>\n<p class=\"meta\">").arg(escaped(L10n::t(QStringLiteral("Report_Title"))));
    const QString colon = L10n::t(QStringLiteral("Report_LabelSeparator"));
    // An invalid date is left out of the meta line.
    if (batch.date.isValid())
        h += escaped(L10n::t(QStringLiteral("Report_Date")) + colon + batch.date.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    if (!batch.settings.isEmpty())
        h += QStringLiteral("<br>") + escaped(L10n::t(QStringLiteral("Report_Settings")) + colon + batch.settings);
    h += QStringLiteral("</p>\n");

    // The batch at a glance: name, status and the summary's figures.
    h += QStringLiteral("<table class=\"summary\">\n<thead><tr><th>%1</th><th>%2</th>")
             .arg(escaped(label(figure(FigureId::input))), escaped(label(figure(FigureId::status))));
    for (const Figure &column : figureTable()) {
        if (column.in(Figure::summary))
            h += QStringLiteral("<th class=\"num\">%1</th>").arg(escaped(L10n::t(QString::fromLatin1(column.columnKey))));
    }
    h += QStringLiteral("</tr></thead>\n<tbody>\n");
    for (qsizetype i = 0; i < batch.entries.size(); ++i) {
        const FileOutcome &e = batch.entries.at(i);
        // The link targets "file1", "file2" and so on, the ids of the sections below, counted from
        // 1.
        h += QStringLiteral("<tr><td class=\"name\"><a href=\"#file%1\">%2</a></td><td>%3</td>")
                 .arg(QString::number(i + 1), isolated(LocalPath::display(e.input.fileName())), statusBadge(e.status));
        for (const Figure &column : figureTable()) {
            if (column.in(Figure::summary))
                h += QStringLiteral("<td class=\"num\">%1</td>").arg(figure(e, column));
        }
        h += QStringLiteral("</tr>\n");
    }
    h += QStringLiteral("</tbody>\n</table>\n");

    // One section per input.
    for (qsizetype i = 0; i < batch.entries.size(); ++i) {
        const FileOutcome &e = batch.entries.at(i);
        h += QStringLiteral("<section id=\"file%1\">\n<h2>%2</h2>\n<div>%3</div>\n")
                 .arg(QString::number(i + 1), isolated(e.input.display()), statusBadge(e.status));
        // The output line appears only when the figure gives text for this outcome.
        if (const QString output = figure(FigureId::output).ofOutcome(e); !output.isEmpty())
            h += QStringLiteral("<p class=\"paths\">%1</p>\n")
                     .arg(escaped(label(figure(FigureId::output)) + colon) + isolated(output));
        if (const QString message = e.message(); !message.isEmpty())
            h += QStringLiteral("<p class=\"message\">%1</p>\n").arg(escaped(message));
        // Before and after: each before figure's row, with the after figure
        // of the same label beside it.
        QString rows;
        bool anyFigure = false;
        for (const Figure &before : figureTable()) {
            if (!before.in(Figure::before))
                continue;
            // The after figure is matched by sharing the before figure's label key.
            const auto after = std::find_if(figureTable().begin(), figureTable().end(), [&](const Figure &f) {
                return f.in(Figure::after) && qstrcmp(f.labelKey, before.labelKey) == 0;
            });
            // A row marked whereGiven is left out when neither side has a value; other rows always
            // show, with dashes.
            if (before.in(Figure::whereGiven) && !e.value(before.id) && !e.value(after->id))
                continue;
            anyFigure = anyFigure || e.value(before.id) || e.value(after->id);
            rows += row(label(before), {figure(e, before), figure(e, *after)});
        }
        // The table, the summary line and the shares are written only when at least one row holds
        // a value.
        if (anyFigure) {
            h += QStringLiteral("<table class=\"figures\">\n<thead><tr><th></th><th class=\"num\">%1</th>"
                                "<th class=\"num\">%2</th></tr></thead>\n<tbody>\n")
                     .arg(escaped(L10n::t(QStringLiteral("Report_Before"))), escaped(L10n::t(QStringLiteral("Report_After"))));
            h += rows;
            h += QStringLiteral("</tbody>\n</table>\n");
            QStringList line;
            for (const Figure &f : figureTable()) {
                if (f.in(Figure::line))
                    line.append(escaped(label(f) + colon) + figure(e, f));
            }
            h += QStringLiteral("<p>%1</p>\n").arg(line.join(QStringLiteral(" &nbsp;·&nbsp; ")));
            // The gain's shares, as the window's details give them: what
            // the scene's filters, the levelling, the limiter and the
            // encoder moved the loudness by, where they moved it. With the
            // gain they add up to the change from before to after.
            QStringList shares;
            for (const Figure &f : figureTable()) {
                const std::optional<double> share = e.value(f.id);
                // Shares under 0.05 in size are left out, since they would read as 0.0 at one
                // decimal; positive shares get a plus sign.
                if (f.in(Figure::details) && f.detailsForm == Figure::DetailsForm::share && share
                    && std::isfinite(*share) && std::fabs(*share) >= 0.05)
                    shares.append(escaped(label(f) + colon) + (*share > 0 ? QStringLiteral("+") : QString())
                                  + figure(e, f));
            }
            if (!shares.isEmpty())
                h += QStringLiteral("<p class=\"shares\">%1</p>\n").arg(shares.join(QStringLiteral(" &nbsp;·&nbsp; ")));
        }
        // A verdict only against a named delivery target: a scene's own
        // target gets none, as in the window.
        const std::optional<DeliveryTarget> held = DeliveryTargets::find(e.delivery);
        // A verdict is written only when there is one, the delivery names a known target, and that
        // target is not a scene's default.
        if (e.verdict && held && !held->sceneDefault)
            h += QStringLiteral("<p class=\"verdict %1\">%2</p>\n")
                     .arg(figure(FigureId::deliveryPass).ofOutcome(e),
                          escaped(label(figure(FigureId::delivery)) + colon + deliveryLabel(e.delivery) + QStringLiteral(" — ")
                                  + L10n::t(e.verdict->pass ? QStringLiteral("Delivery_Pass") : QStringLiteral("Delivery_Fail"))
                                  + (e.verdict->reason.isEmpty() ? QString() : QStringLiteral(": ") + e.verdict->reason)));
        if (e.status == FileStatus::done) {
            // A finished file with no curve gets a note, and its plot is still drawn, with axes
            // and no lines.
            if (e.before().isEmpty() && e.after().isEmpty())
                h += QStringLiteral("<p class=\"message\">%1</p>\n").arg(escaped(L10n::t(QStringLiteral("Report_Plot_NoCurve"))));
            // The 1-based index keeps each plot's title id unique on the page.
            h += plot(e, int(i + 1));
        }
        h += QStringLiteral("</section>\n");
    }
    h += QStringLiteral("</body>\n</html>\n");
    return h.toUtf8();
}

ReportWriter::Result ReportWriter::write(const QByteArray &path, const ReportBatch &batch)
{
    Result result;
    const std::optional<Format> format = formatOf(path);
    if (!format) {
        // refused tells an unsupported extension apart from a write that failed.
        result.refused = true;
        result.error = L10n::t(QStringLiteral("Report_Error_Extension"));
        return result;
    }
    // The whole report is built before any file is created.
    const QByteArray bytes = *format == Format::html ? html(batch) : csv(batch);
    const QByteArray target = LocalPath::absolute(path);
    const auto failed = [&](const QString &reason) {
        result.error = L10n::t(QStringLiteral("Report_Error_NotWritten")) + reason;
        return result;
    };

    QString reason;
    // The temporary file is made in the target's own folder, where it is later published.
    const std::unique_ptr<TemporaryOutput> temporary = TemporaryOutput::create(LocalPath::folder(target), &reason);
    if (!temporary)
        return failed(reason);
    QFile file;
    // An unnamed temporary is written through its descriptor; DontCloseHandle leaves closing that
    // descriptor to TemporaryOutput.
    const bool opened = temporary->isUnnamed()
        ? file.open(temporary->descriptorForChild(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)
        : [&] {
              file.setFileName(QFile::decodeName(temporary->childPath()));
              return file.open(QIODevice::WriteOnly);
          }();
    if (!opened || !writeAll(file, bytes)) {
        // The error string is read before close(), which could replace it; the temporary file is
        // discarded, and what it leaves behind is not reported.
        const QString error = file.errorString();
        file.close();
        QString leftBehind;
        temporary->discard(&leftBehind);
        return failed(error);
    }
    file.close();

    const QByteArray name = LocalPath::fileName(target);
    const qsizetype dot = name.lastIndexOf('.');
    // formatOf already required a .html, .htm or .csv ending, so a dot is found: "loud.csv" splits
    // into "loud" and ".csv".
    const QByteArray stem = name.left(dot), extension = name.mid(dot);
    int attempt = 0;
    // Names offered to publish, numbered from 1: "loud_1.csv", "loud_2.csv" and so on.
    const auto nextName = [&] {
        return LocalPath::join(LocalPath::folder(target), stem + '_' + QByteArray::number(++attempt) + extension);
    };
    const std::optional<QByteArray> published = temporary->publish(target, nextName, &reason);
    if (!published)
        return failed(reason);
    // The path published under can differ from the one asked for.
    result.path = *published;
    return result;
}

} // namespace Norvane

namespace Norvane {

QString ReportBatch::settingsLine(const JobSettings &settings, bool measuring)
{
    const DeliveryTarget target = settings.deliveryTarget();
    // The ceiling always with one decimal, as in "-1.0 dBTP".
    const QString ceiling = QString::number(target.ceilingDbtp, 'f', 1) + QStringLiteral(" dBTP");
    // A measuring run reports only the target and its ceiling; the scene and the export format
    // play no part in it.
    if (measuring)
        return target.label() + QStringLiteral(" · ") + ceiling;
    // What the speech scene does beyond its chain, where it is on.
    QString speech;
    if (settings.evensOutVoices())
        speech += QStringLiteral(" · ") + L10n::t(QStringLiteral("Speech_EvenOutVoices_Title"));
    if (settings.reducesNoise())
        speech += QStringLiteral(" · ") + L10n::t(QStringLiteral("Speech_ReduceNoise_Title"));
    // A named delivery is shown by its target's label and ceiling; without one, the target
    // loudness is shown in LUFS instead.
    if (!settings.delivery.isEmpty())
        return QStringLiteral("%1 · %2 · %3 · %4")
                   .arg(displayName(settings.scene), target.label(), ceiling, displayName(settings.exportFormat))
            + speech;
    return QStringLiteral("%1 · %2 LUFS · %3")
               .arg(displayName(settings.scene), QString::number(settings.targetLufs(), 'f', 1),
                    displayName(settings.exportFormat))
        + speech;
}

ReportBatch ReportBatch::of(const JobSettings &settings, bool measuring, QList<FileOutcome> outcomes)
{
    const double target = settings.targetLufs();
    // Outcomes that have no target figure get the settings' target, so that each file's plot has a
    // target line; a target already set is kept.
    for (FileOutcome &outcome : outcomes) {
        if (!outcome.value(FigureId::targetLufs))
            outcome.setValue(FigureId::targetLufs, target);
    }
    // The date is the time the batch is built, not the time it is written.
    return {QDateTime::currentDateTime(), settingsLine(settings, measuring), std::move(outcomes)};
}

} // namespace Norvane
