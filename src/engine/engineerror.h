#pragma once

#include "loudnessresult.h"

#include <QString>

#include <optional>

#include <utility>
#include <variant>

namespace Norvane {

// A failure of an ffmpeg run: domain "FFMPEG", a code (-1000 launch failed,
// -999 cancelled, -1010 and -1011 a file refused before any pass, else the
// exit status) and the message shown to the user.
struct EngineError
{
    static constexpr int launchFailed = -1000;
    static constexpr int cancelled = -999;
    // The input has no audio stream.
    static constexpr int noAudio = -1010;
    // No encoder or container can write this output.
    static constexpr int unsupportedOutput = -1011;

    EngineError(qint64 errorCode = 0, QString text = {})
        : code(errorCode)
        , message(std::move(text))
    {
    }

    qint64 code = 0;
    QString message;
    // What a file that was written but not published reached, when its
    // figures are known (a correction that could not be written).
    std::optional<LoudnessResult> reached;

    static QString domain() { return QStringLiteral("FFMPEG"); }
};

// A value or an EngineError.
template <typename T>
class Outcome
{
public:
    Outcome(T value) : m_data(std::move(value)) {}
    Outcome(EngineError error) : m_data(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(m_data); }
    explicit operator bool() const { return ok(); }
    const T &value() const { return std::get<T>(m_data); }
    const EngineError &error() const { return std::get<EngineError>(m_data); }

private:
    std::variant<T, EngineError> m_data;
};

} // namespace Norvane
