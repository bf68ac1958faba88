// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

namespace Norvane {

// A local file's path as the bytes the kernel knows it by, with a form to
// show people. Qt 6 decodes file names as UTF-8 and replaces bytes that are
// not valid UTF-8, so a QString cannot carry every name: the engine keeps
// paths as this value from argv, drops and dialogs down to ffmpeg's argument
// vector and back. (File URLs are the window's: it converts at its edge.)
class FilePath
{
public:
    FilePath() = default;
    explicit FilePath(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    // A path as a command line or a caller gives it, made absolute against
    // the working folder.
    static FilePath fromArgument(const QByteArray &argument);

    const QByteArray &bytes() const { return m_bytes; }
    const char *constData() const { return m_bytes.constData(); }
    bool isEmpty() const { return m_bytes.isEmpty(); }
    // For messages and display only: invalid bytes become U+FFFD.
    QString display() const;

    // The last component ("c.wav" of "/a/b/c.wav").
    QByteArray fileName() const;
    // The folder part ("/a/b" of "/a/b/c.wav", "/" of "/c.wav").
    FilePath folder() const;
    FilePath child(const QByteArray &name) const;

    friend bool operator==(const FilePath &, const FilePath &) = default;

private:
    QByteArray m_bytes;
};

// The byte operations behind FilePath.
namespace LocalPath {

// An absolute path for a path given relative to the working folder.
QByteArray absolute(const QByteArray &path);
QByteArray fileName(const QByteArray &path);
QByteArray folder(const QByteArray &path);
QByteArray join(const QByteArray &folder, const QByteArray &name);

// Whether the bytes decode as UTF-8 and encode back to themselves.
bool isUtf8(const QByteArray &bytes);
// For messages and display only: invalid bytes become U+FFFD.
QString display(const QByteArray &path);

} // namespace LocalPath

} // namespace Norvane
