// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QUrl>

namespace Norvane {

// The sound output of one preview: plays one file once. Errors may arrive
// later and more than once; the controller takes the first and stops.
class PreviewPlayer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~PreviewPlayer() override;

    // Starts playing the file from its beginning. False (with a description
    // in *error) when the file cannot be opened at all.
    virtual bool play(const QUrl &url, QString *error) = 0;
    virtual void stop() = 0;

signals:
    void errorOccurred(const QString &description);
};

} // namespace Norvane
