// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Qt Quick Test of the window's components. The QML cases are in qml/;
// this main sets up the engine like the program does and offers fixtures
// for what QML cannot make itself (file items in a given state, a real
// audio file).

#include "controller/appcontroller.h"
#include "controller/platform.h"
#include "controller/fileitem.h"
#include "model/mediaanalysis.h"
#include "ui/appmain.h"
#include "common/testmedia.h"
#include "common/testplatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QJSValue>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include <vector>

Q_IMPORT_QML_PLUGIN(NorvanePlugin)
Q_IMPORT_QML_PLUGIN(Norvane_ControllerPlugin)

using namespace Norvane;

namespace {

std::optional<MediaAnalysis> analysisFrom(const QVariant &value)
{
    QVariant v = value;
    if (v.metaType() == QMetaType::fromType<QJSValue>())
        v = v.value<QJSValue>().toVariant();
    if (v.metaType().id() != QMetaType::QVariantMap)
        return std::nullopt;
    return MediaAnalysis::fromJson(QJsonObject::fromVariantMap(v.toMap()));
}

// The platform of the controller made last (QML makes them).
std::weak_ptr<Norvane::Test::TestPlatform> lastPlatform;

} // namespace

class Fixtures : public QObject
{
    Q_OBJECT

public:
    explicit Fixtures(QObject *parent = nullptr) : QObject(parent) {}

    // A list entry for /files/<name> with the analysis given as a map
    // (e.g. {format: "WAV", integratedLufs: -9.96}), or none for undefined.
    Q_INVOKABLE Norvane::FileItem *makeItem(const QString &name, const QVariant &analysis)
    {
        FileItemPtr item = FileItem::create(FilePath(QFile::encodeName(QStringLiteral("/files/") + name)), {analysisFrom(analysis), std::nullopt});
        QQmlEngine::setObjectOwnership(item.get(), QQmlEngine::CppOwnership);
        m_items.push_back(item);
        return item.get();
    }
    Q_INVOKABLE void setAnalysis(Norvane::FileItem *item, const QVariant &analysis)
    {
        item->setAnalysis(analysisFrom(analysis));
    }
    // status: "pending", "processing", "done" (detail: output path),
    // "done-latin1" (detail: output path written in Latin-1 bytes),
    // "failed", "stopped" or "skipped" (detail: message). The figures set
    // before stay.
    Q_INVOKABLE void setStatus(Norvane::FileItem *item, const QString &status, const QString &detail)
    {
        FileOutcome outcome;
        outcome.input = item->path();
        outcome.loudness = item->loudnessResult();
        if (status == u"processing") {
            item->setProcessing();
            return;
        }
        if (status == u"done" || status == u"done-latin1") {
            outcome.status = FileStatus::done;
            // done-latin1: the path's bytes are the detail in Latin-1, not UTF-8
            outcome.output = FilePath(status == u"done" ? QFile::encodeName(detail) : detail.toLatin1());
        } else if (status == u"failed") {
            outcome.status = FileStatus::failed;
            outcome.error = EngineError::withMessage(EngineError::Kind::inputUnreadable, detail);
        } else if (status == u"stopped") {
            outcome.status = FileStatus::stopped;
            outcome.error = EngineError::withMessage(EngineError::Kind::cancelled, detail);
        } else if (status == u"skipped") {
            outcome.status = FileStatus::skipped;
            outcome.output = FilePath(QFile::encodeName(detail));
        } else {
            item->setPending();
            return;
        }
        item->setOutcome(outcome);
    }
    // What an export reached: target, loudness and true peak of the file,
    // loudness and true peak of its input.
    Q_INVOKABLE void setLoudness(Norvane::FileItem *item, double target, double lufs, double peak,
                                 double inputLufs, double inputPeak, double peakReduction = 0.0,
                                 double limitingNeeded = 0.0)
    {
        LoudnessResult result;
        result.targetLufs = target;
        result.outputLufs = lufs;
        result.outputTruePeak = peak;
        result.inputLufs = inputLufs;
        result.inputTruePeak = inputPeak;
        result.peakReductionDb = peakReduction;
        result.limitingNeededDb = limitingNeeded;
        item->setLoudnessResult(result);
    }
    // The delivery target the export was held to, its ceiling and the
    // verdict on it.
    Q_INVOKABLE void setDelivery(Norvane::FileItem *item, const QString &name, double ceiling, bool pass,
                                 const QString &reason)
    {
        LoudnessResult result = item->loudnessResult().value_or(LoudnessResult());
        result.delivery = name;
        result.ceilingDbtp = ceiling;
        result.verdict = DeliveryVerdict{pass, reason};
        item->setLoudnessResult(result);
    }
    Q_INVOKABLE void setProgress(Norvane::FileItem *item, double progress) { item->setProgress(progress); }
    // A 1 s, 48 kHz, 16-bit stereo WAV made by ffmpeg (once per run).
    Q_INVOKABLE QUrl stereoWav()
    {
        const QString path = m_dir.filePath(QStringLiteral("tone.wav"));
        if (!QFileInfo::exists(path))
            Test::makeTone(path, 1, {QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")});
        return QUrl::fromLocalFile(path);
    }
    // A file URL in the temporary folder that names no file.
    Q_INVOKABLE QUrl missingFile(const QString &name) const
    {
        return QUrl::fromLocalFile(m_dir.filePath(name));
    }

    // A fresh application state for one test, with the stand-in platform;
    // QML owns it.
    Q_INVOKABLE Norvane::AppController *makeApp()
    {
        auto platform = std::make_shared<Norvane::Test::TestPlatform>(m_dir.filePath(QStringLiteral("settings.ini")));
        QFile::remove(platform->settingsFile());
        lastPlatform = platform;
        return new AppController(platform, Norvane::Test::testService());
    }

    // How often the controller made last asked for files through the dialog.
    Q_INVOKABLE int chooseFilesCalls() const
    {
        const auto platform = lastPlatform.lock();
        return platform ? platform->fileDialogs : -1;
    }

private:
    QTemporaryDir m_dir;
    std::vector<FileItemPtr> m_items;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        prepareWindowEnvironment(*QCoreApplication::instance());
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        prepareEngine(*engine);
        engine->rootContext()->setContextProperty(QStringLiteral("fixtures"), &m_fixtures);
    }

private:
    Fixtures m_fixtures;
};

QUICK_TEST_MAIN_WITH_SETUP(ui_components, Setup)

#include "tst_ui_components.moc"
