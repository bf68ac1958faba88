// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "writestage.h"

#include "engine/base/enginelog.h"
#include "engine/base/jobprogress.h"
#include "engine/base/localpath.h"
#include "engine/base/runcontrol.h"
#include "engine/output/heldinput.h"
#include "engine/output/temporaryoutput.h"
#include "engine/plan/filterchains.h"
#include "dialoguestage.h"
#include "measurementstore.h"

#include <QCryptographicHash>

#include <cmath>

namespace Norvane {

WriteStage::WriteStage(const PlannedFile &file)
    : m_file(file)
{
}


// The number Ogg's stream serials count from: the same for the same input
// (its name and measured loudness) and settings, whichever call writes it.
quint32 WriteStage::streamSerial() const
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(LocalPath::fileName(m_file.env.request.inputPath));
    hash.addData(MeasurementStore::settingsKey(m_file.env.request.settings).toUtf8());
    for (const MeasuredInput &input : m_file.measured.inputs)
        hash.addData(QByteArray::number(input.integratedLufs, 'f', 2));
    const QByteArray digest = hash.result();
    return quint32(quint8(digest[0])) << 24 | quint32(quint8(digest[1])) << 16 | quint32(quint8(digest[2])) << 8
        | quint32(quint8(digest[3]));
}

// A written track lasts as long as its input; a silent one may stay silent;
// one that stores float samples holds no more DC than its input did after
// the gain (with room for the filters' own).
OutputVerifier::Expectation WriteStage::expectation(qsizetype track, const GainPlan &plan) const
{
    constexpr double dcAllowance = 0.01;
    const TrackFindings &findings = m_file.measured.findings.at(track);
    OutputVerifier::Expectation expected{
        .seconds = m_file.measured.inputs.at(track).seconds, .mayBeSilent = findings.silent, .largestDcOffset = std::nullopt};
    if (findings.dcOffset && std::isfinite(*findings.dcOffset)) {
        const double gain = findings.silent ? 1.0 : std::pow(10.0, plan.gainDb() / 20.0);
        expected.largestDcOffset = dcAllowance + 2.0 * std::fabs(*findings.dcOffset) * gain;
    } else if (m_file.probed.streams.audio.at(track).input.storesFloatSamples()) {
        expected.largestDcOffset = dcAllowance;
    }
    return expected;
}

// Writes into a new temporary output in the output folder and checks every
// audio track it wrote, all in one read by a reading worker, against the
// length of the input track it came from. Only a file that passed is kept.
Outcome<WrittenFile> WriteStage::run(const QList<GainPlan> &plans) const
{
    QStringList chains;
    for (qsizetype n = 0; n < m_file.probed.streams.audio.size(); ++n) {
        const StreamPlan::AudioTrack &track = m_file.probed.streams.audio.at(n);
        const std::optional<double> levelGain = m_file.levelled.levelGains.value(n);
        if (m_file.measured.findings.at(n).silent)
            chains.append(m_file.measured.headChain(m_file.probed.streams, n));
        else
            chains.append(FilterChains::join(
                {m_file.measured.headChain(m_file.probed.streams, n), m_file.env.trackChain(track),
                 m_file.voices.roomStage(n, m_file.env.trackRate(track)), m_file.voices.stage(n, m_file.env.trackRate(track)),
                 levelGain ? FilterChains::leveller(*levelGain, DialogueAim::programmeAimFor(
                                                                    m_file.env, m_file.measured, m_file.voices, n))
                           : QString(),
                 plans.at(n).filters(m_file.env.trackRate(track))}));
    }
    QString reason;
    WrittenFile written{TemporaryOutput::create(m_file.env.request.outputFolder, &reason), {}};
    if (!written.file)
        return JobErrors::output(m_file.probed.shownOutput, reason);
    FFmpegRunner::RunOptions options = m_file.env.options;
    // An unnamed file reaches ffmpeg as a descriptor, for writing and reading.
    options.passedDescriptor = written.file->descriptorForChild();

    StreamPlan streams = m_file.probed.streams;
    streams.streamSerial = streamSerial();
    m_file.env.beginPass(1);
    const Outcome<QString> pass = m_file.env.runner.runFFmpegBytes(
        streams.processArguments(m_file.env.input->childPath(), chains, written.file->childPath()), options);
    if (!pass) {
        EngineError error = JobErrors::writingFailed(pass.error(), pass.error().log);
        JobErrors::discardTemporary(*written.file, &error);
        return error;
    }
    m_file.env.beginPass(2);
    QList<OutputVerifier::Expectation> expected;
    for (qsizetype track = 0; track < m_file.measured.inputs.size(); ++track)
        expected.append(expectation(track, plans.at(track)));
    const Outcome<QList<OutputMeasurement>> measured =
        OutputVerifier::readBack(m_file.env.readers, written.file->readerPath(), expected, m_file.env.control.get());
    if (!measured) {
        // ffmpeg exits 0 on a full disk: its own complaint while writing
        // tells why the file came out short.
        EngineError error = JobErrors::writingFailed(measured.error(), pass.value());
        JobErrors::discardTemporary(*written.file, &error);
        return error;
    }
    written.measured = measured.value();
    for (qsizetype n = 0; n < written.measured.size(); ++n)
        qCDebug(lcEngine).noquote() << QStringLiteral("read back: track %1 at %2 LUFS, %3 dBTP (gain %4 dB%5)")
                                           .arg(n)
                                           .arg(written.measured.at(n).integratedLufs, 0, 'f', 2)
                                           .arg(written.measured.at(n).truePeak, 0, 'f', 2)
                                           .arg(plans.at(n).gainDb(), 0, 'f', 2)
                                           .arg(plans.at(n).limiterCeiling()
                                                    ? QStringLiteral(", limited at %1 dBTP")
                                                          .arg(*plans.at(n).limiterCeiling(), 0, 'f', 2)
                                                    : QString());
    if (JobProgress *progress = m_file.env.control->progress())
        progress->endPass();
    return written;
}

} // namespace Norvane
