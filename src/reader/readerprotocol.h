// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The reading worker's protocol, written and read by both sides: the worker
// (norvane-reader, no Qt) and the engine that starts it (ReaderWorker). Plain
// C++ only.
//
// Every message is one line: a word, then fields "name=value" separated by
// single blanks. A value is text with every byte that could end or split it
// (blanks, control bytes, '%', '=', ',' and bytes from 0x7f) written as %XX,
// so paths of any bytes but NUL travel as they are; a number as C writes it
// ("-23.4500", "-inf", "nan") whatever the locale; a list joined with ','.
// A reader looks fields up by name: the order of the fields is free, a
// field it does not know is left alone, a missing one makes the line
// malformed.
//
// The worker's first line says which version of this protocol it speaks:
//   norvane-reader version=<n>
// and an engine that speaks another does not use it. Then requests, each
// answered by zero or more lines and "end":
//   read path=<p>                   every audio stream's figures
//   measure path=<p> streams=<i,…>  the figures of the streams numbered
//   probe path=<p>                  the file's streams
// A read or measure with "peaks=0" leaves the peaks of each 100 ms out
// (an empty series; the stream's true peak is the same), which costs
// less; a worker that does not know the field answers them all the same.
// A request that fails is answered "fail reason=<text>" and "end". Figures
// are one line per audio stream, in the order asked or the file's:
//   track channels rate samples integrated range truepeak nonfinite dc
//         threshold layout momentary shortterm peaks
// a probe a "format" line (tags name), then a line per stream in the file's
// order:
//   stream index type codec default picture tags rate channels
//          sampleformat layout

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace NorvaneReader::Protocol {

// Raised with every change to a line's meaning or to a field's name.
inline constexpr int64_t version = 2;

namespace Word {
inline constexpr std::string_view hello = "norvane-reader";
inline constexpr std::string_view read = "read";
inline constexpr std::string_view measure = "measure";
inline constexpr std::string_view probe = "probe";
inline constexpr std::string_view fail = "fail";
inline constexpr std::string_view end = "end";
inline constexpr std::string_view track = "track";
inline constexpr std::string_view format = "format";
inline constexpr std::string_view stream = "stream";
} // namespace Word

namespace Field {
inline constexpr std::string_view version = "version";
inline constexpr std::string_view path = "path";
inline constexpr std::string_view streams = "streams";
inline constexpr std::string_view reason = "reason";
// track
inline constexpr std::string_view channels = "channels";
inline constexpr std::string_view rate = "rate";
inline constexpr std::string_view samples = "samples";
inline constexpr std::string_view integrated = "integrated";
inline constexpr std::string_view range = "range";
inline constexpr std::string_view truePeak = "truepeak";
inline constexpr std::string_view nonFinite = "nonfinite";
inline constexpr std::string_view dc = "dc";
inline constexpr std::string_view threshold = "threshold";
inline constexpr std::string_view layout = "layout";
inline constexpr std::string_view momentary = "momentary";
inline constexpr std::string_view shortTerm = "shortterm";
inline constexpr std::string_view peaks = "peaks";
// format and stream
inline constexpr std::string_view tags = "tags";
inline constexpr std::string_view name = "name";
inline constexpr std::string_view index = "index";
inline constexpr std::string_view type = "type";
inline constexpr std::string_view codec = "codec";
inline constexpr std::string_view isDefault = "default";
inline constexpr std::string_view picture = "picture";
inline constexpr std::string_view sampleFormat = "sampleformat";
} // namespace Field

// Decimals of the figures on the wire: loudness and peaks to 1/10000 dB,
// the DC offset as a share of full scale, the 100 ms series as the meters'
// own lines print them.
inline constexpr int figureDecimals = 4;
inline constexpr int dcDecimals = 9;
inline constexpr int seriesDecimals = 2;

// One message line, to be written or as read.
class Line
{
public:
    explicit Line(std::string_view word)
        : m_word(word)
    {
    }

    const std::string &word() const { return m_word; }

    Line &add(std::string_view name, std::string_view text)
    {
        m_fields.emplace_back(std::string(name), escaped(text));
        return *this;
    }
    Line &add(std::string_view name, const char *text) { return add(name, std::string_view(text)); }
    Line &add(std::string_view name, const std::string &text) { return add(name, std::string_view(text)); }
    Line &add(std::string_view name, int64_t value)
    {
        m_fields.emplace_back(std::string(name), std::to_string(value));
        return *this;
    }
    Line &add(std::string_view name, int value) { return add(name, int64_t(value)); }
    Line &add(std::string_view name, bool value) { return add(name, int64_t(value ? 1 : 0)); }
    Line &add(std::string_view name, double value, int decimals)
    {
        m_fields.emplace_back(std::string(name), number(value, decimals));
        return *this;
    }
    template <typename T> Line &add(std::string_view name, const std::vector<T> &values, int decimals = 0)
    {
        std::string list;
        for (size_t n = 0; n < values.size(); ++n) {
            if (n > 0)
                list += ',';
            if constexpr (std::is_floating_point_v<T>)
                list += number(double(values[n]), decimals);
            else
                list += std::to_string(values[n]);
        }
        m_fields.emplace_back(std::string(name), std::move(list));
        return *this;
    }

    // The line as written, ending in a line break.
    std::string text() const
    {
        std::string line = m_word;
        for (const auto &[name, value] : m_fields) {
            line += ' ';
            line += name;
            line += '=';
            line += value;
        }
        return line + '\n';
    }

    // A line as read (without its line break); no value where it is not
    // a word and fields.
    static std::optional<Line> parse(std::string_view text)
    {
        std::vector<std::string_view> parts;
        for (size_t start = 0;;) {
            const size_t blank = text.find(' ', start);
            parts.push_back(text.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start));
            if (blank == std::string_view::npos)
                break;
            start = blank + 1;
        }
        if (parts.front().empty() || parts.front().find('=') != std::string_view::npos)
            return std::nullopt;
        Line line(parts.front());
        for (size_t n = 1; n < parts.size(); ++n) {
            const size_t equals = parts[n].find('=');
            if (equals == 0 || equals == std::string_view::npos)
                return std::nullopt;
            std::optional<std::string> value = unescaped(parts[n].substr(equals + 1));
            if (!value)
                return std::nullopt;
            line.m_fields.emplace_back(std::string(parts[n].substr(0, equals)), std::move(*value));
        }
        return line;
    }

    // A field's value as text; no value where the line lacks it.
    std::optional<std::string> text(std::string_view name) const
    {
        for (const auto &[field, value] : m_fields) {
            if (field == name)
                return value;
        }
        return std::nullopt;
    }
    std::optional<int64_t> integer(std::string_view name) const
    {
        const std::optional<std::string> value = text(name);
        return value ? toInteger(*value) : std::nullopt;
    }
    std::optional<double> number(std::string_view name) const
    {
        const std::optional<std::string> value = text(name);
        return value ? toNumber(*value) : std::nullopt;
    }
    std::optional<std::vector<float>> series(std::string_view name) const
    {
        return listOf<float>(name, [](std::string_view item) -> std::optional<float> {
            const std::optional<double> value = toNumber(item);
            return value ? std::optional<float>(float(*value)) : std::nullopt;
        });
    }
    std::optional<std::vector<int>> integers(std::string_view name) const
    {
        return listOf<int>(name, [](std::string_view item) -> std::optional<int> {
            const std::optional<int64_t> value = toInteger(item);
            return value && *value >= INT32_MIN && *value <= INT32_MAX ? std::optional<int>(int(*value)) : std::nullopt;
        });
    }

    // A number as the protocol writes it: fixed decimals in C's form,
    // "inf", "-inf" and "nan" for the others.
    static std::string number(double value, int decimals)
    {
        char buffer[400];
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                                decimals);
        return error == std::errc() ? std::string(buffer, end) : std::string("nan");
    }

private:
    static std::string escaped(std::string_view text)
    {
        static constexpr char hex[] = "0123456789ABCDEF";
        std::string out;
        out.reserve(text.size());
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte <= 0x20 || byte >= 0x7f || c == '%' || c == '=' || c == ',') {
                out += '%';
                out += hex[byte >> 4];
                out += hex[byte & 0xf];
            } else {
                out += c;
            }
        }
        return out;
    }

    static std::optional<std::string> unescaped(std::string_view text)
    {
        const auto digit = [](char c) {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            return -1;
        };
        std::string out;
        out.reserve(text.size());
        for (size_t n = 0; n < text.size(); ++n) {
            if (text[n] != '%') {
                out += text[n];
                continue;
            }
            if (n + 2 >= text.size())
                return std::nullopt;
            const int high = digit(text[n + 1]);
            const int low = digit(text[n + 2]);
            // NUL ends a C string: no path or word holds one.
            if (high < 0 || low < 0 || (high == 0 && low == 0))
                return std::nullopt;
            out += char(high * 16 + low);
            n += 2;
        }
        return out;
    }

    static std::optional<int64_t> toInteger(std::string_view text)
    {
        int64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size() || text.empty())
            return std::nullopt;
        return value;
    }

    // Read as C writes it, whatever LC_NUMERIC says.
    static std::optional<double> toNumber(std::string_view text)
    {
        double value = 0.0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size() || text.empty())
            return std::nullopt;
        return value;
    }

    template <typename T, typename Convert>
    std::optional<std::vector<T>> listOf(std::string_view name, Convert convert) const
    {
        const std::optional<std::string> value = text(name);
        if (!value)
            return std::nullopt;
        std::vector<T> values;
        const std::string_view list(*value);
        for (size_t start = 0; !list.empty();) {
            const size_t comma = list.find(',', start);
            const std::optional<T> item =
                convert(list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
            if (!item)
                return std::nullopt;
            values.push_back(*item);
            if (comma == std::string_view::npos)
                break;
            start = comma + 1;
        }
        return values;
    }

    std::string m_word;
    std::vector<std::pair<std::string, std::string>> m_fields;
};

// The worker's first line.
inline std::string hello()
{
    return Line(Word::hello).add(Field::version, version).text();
}

} // namespace NorvaneReader::Protocol
