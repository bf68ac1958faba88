// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "clibatch.h"

namespace Norvane {

Q_LOGGING_CATEGORY(lcCli, "norvane.cli", QtInfoMsg)

bool writeLine(std::FILE *stream, const QByteArray &line)
{
    const QByteArray bytes = line + '\n';
    const bool written = std::fwrite(bytes.constData(), 1, bytes.size(), stream) == size_t(bytes.size());
    return std::fflush(stream) == 0 && written;
}

bool writeLine(std::FILE *stream, const QString &line)
{
    return writeLine(stream, line.toUtf8());
}

} // namespace Norvane
