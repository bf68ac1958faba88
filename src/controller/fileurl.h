// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/base/localpath.h"

#include <QUrl>

namespace Norvane {

// The window's edge between file URLs (QML, drops, dialogs) and the
// engine's byte paths. A file URL can carry every name: its
// percent-encoding holds any byte.
namespace FileUrl {

// The path of a local-file URL, byte for byte; empty for other URLs.
FilePath toPath(const QUrl &url);
// A file URL for an absolute path; equal to QUrl::fromLocalFile() whenever
// the path is valid UTF-8.
QUrl fromPath(const FilePath &path);

// A file URL whose name was decoded lossily before it reached us (Qt's file
// dialogs decode names as UTF-8 and replace the bytes that are not): when
// the path names nothing, each component that does not exist is matched
// against its folder's entries decoded the same way; a single match gives
// the name's real bytes. Any other URL comes back unchanged.
QUrl recoverBytes(const QUrl &url);

} // namespace FileUrl

} // namespace Norvane
