// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Reads mono 16-bit samples at the classifier's rate (8 kHz) from
// each file named and prints one line per 1 s window:
//   <file> <window> <kind> <speech score> <music score> <marks...> <level>
// kind is the classifier's smoothed decision (s, m, n).
#include "engine/plan/speechclassifier.h"

#include <QFile>

#include <cstdio>

using namespace Norvane;
namespace SC = SpeechClassifier;

int main(int argc, char **argv)
{
    for (int a = 1; a < argc; ++a) {
        QFile file(QString::fromLocal8Bit(argv[a]));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", argv[a]);
            return 1;
        }
        const QList<SC::Window> windows = SC::windowsOfRaw(file.readAll());
        const QList<SC::Kind> kinds = SC::classify(windows);
        const QList<double> above = SC::aboveFloor(windows);
        for (qsizetype n = 0; n < windows.size(); ++n) {
            const SC::Window &w = windows.at(n);
            const SC::Scores s = SC::scores(w, above.at(n));
            const char kind = kinds.at(n) == SC::Kind::speech ? 's' : kinds.at(n) == SC::Kind::music ? 'm' : 'n';
            std::printf("%s %lld %c %.4f %.4f", argv[a], static_cast<long long>(n), kind, s.speech, s.music);
            for (const double mark : SC::marks(w, above.at(n)))
                std::printf(" %.5f", mark);
            std::printf(" %.2f\n", w.levelDb);
        }
    }
    return 0;
}
