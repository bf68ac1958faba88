#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace Norvane {

// File-system paths as the bytes the kernel knows them by. Qt 6 decodes
// file names as UTF-8 and replaces bytes that are not valid UTF-8, so a
// QString cannot carry every name; a file URL can (its percent-encoding
// holds any byte). The engine keeps paths as bytes from the URL it is given
// down to ffmpeg's argument vector, and builds the URLs it hands back from
// bytes.
namespace LocalPath {

// The path of a local-file URL, byte for byte; empty for other URLs.
QByteArray fromUrl(const QUrl &url);
// A file URL for an absolute path; equal to QUrl::fromLocalFile() whenever
// the path is valid UTF-8.
QUrl toUrl(const QByteArray &path);

// An absolute path for a path given relative to the working folder.
QByteArray absolute(const QByteArray &path);
// The last component ("c.wav" of "/a/b/c.wav").
QByteArray fileName(const QByteArray &path);
// The folder part ("/a/b" of "/a/b/c.wav", "/" of "/c.wav").
QByteArray folder(const QByteArray &path);
QByteArray join(const QByteArray &folder, const QByteArray &name);

// A file URL whose name was decoded lossily before it reached us (Qt's file
// dialogs decode names as UTF-8 and replace the bytes that are not): when
// the path names nothing, each component that does not exist is matched
// against its folder's entries decoded the same way; a single match gives
// the name's real bytes. Any other URL comes back unchanged.
QUrl recoverBytes(const QUrl &url);

// Whether the bytes decode as UTF-8 and encode back to themselves.
bool isUtf8(const QByteArray &bytes);
// For messages and display only: invalid bytes become U+FFFD.
QString display(const QByteArray &path);

} // namespace LocalPath

} // namespace Norvane
