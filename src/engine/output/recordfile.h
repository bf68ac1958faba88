// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Norvane {

// A small text file of lines kept beside the outputs in an export folder
// (the album's gains, the failures that --status reads), which several
// runs, also on several machines, read and append to at once: reads take
// a shared flock, appends an exclusive one, so a line is never read half
// written. (On a network file system this relies on its locks reaching
// every machine, as NFS's do.)
namespace RecordFile {

// The whole file; empty when it is missing or cannot be read.
QByteArray read(const QByteArray &path);

// Appends line (with its newline) to path, creating the file; the error as
// text when it could not be written.
std::optional<QString> append(const QByteArray &path, const QByteArray &line);

} // namespace RecordFile

} // namespace Norvane
