// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/base/localpath.h"
#include "engine/plan/albumloudness.h"
#include "normalizejob.h"

#include "model/jobsettings.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace Norvane {

// An album's measurements kept in a folder, one small file per input, so
// that calls on several machines decide the same album gain: each call
// reads every stored measurement instead of only measuring the files it
// was handed.
//
// A stored measurement holds what the album's gain is decided from: the
// 400 ms blocks of the file's default track as the exact floats the meter
// gave (binary, so nothing is lost to text rounding and the gain comes out
// the same to the last bit), its integrated loudness, each track's true peak
// and whether that track is written lossily, its length; and what it was
// taken from: the input's absolute path, size and modification time, and
// the settings. A measurement is usable only while all of those still hold.
namespace MeasurementStore {

struct Entry
{
    // The input as measured: its absolute path, size and time (ns since
    // the epoch).
    QByteArray input;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    // settingsKey() of the settings it was measured with.
    QString settings;
    double seconds = 0.0;
    double integratedLufs = 0.0;
    QList<float> blocks;
    QList<double> truePeaks;
    QList<bool> lossy;

    // What the album's gain takes from this file, reckoned as a batch
    // reckons a file it measured itself.
    AlbumLoudness::File albumFile() const;
};

// The settings that change a measurement or the gain decided from it, as
// one line of text (scene, its options, target, format).
QString settingsKey(const JobSettings &settings);

// The entry for an input just measured; no value when the input cannot be
// read (its size and time are taken now).
std::optional<Entry> entryFor(const FilePath &input, const JobSettings &settings,
                              const NormalizeJob::Measurement &measured);

// Writes entry into folder, replacing the older measurement of the same
// input (a whole file or none: written aside, then renamed). The error as
// text when it fails.
std::optional<QString> store(const QByteArray &folder, const Entry &entry);

// Every measurement in folder, sorted by input path (the order the album
// is summed in, the same in every call), or why it cannot be used: each
// stored file that cannot be read, whose input has changed or is gone, or
// that was measured with other settings than settings, gives one message in
// *problems.
QList<Entry> load(const QByteArray &folder, const JobSettings &settings, QStringList *problems);

// The file name a measurement of input gets in the folder.
QByteArray fileNameFor(const QByteArray &absoluteInput);

} // namespace MeasurementStore

} // namespace Norvane
