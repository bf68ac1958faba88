#pragma once

#include "loudnessresult.h"

#include <QUrl>

namespace Norvane {

// A file that went through both passes and was checked and published: where
// it is and the loudness it reached.
struct ProcessedFile
{
    QUrl output;
    LoudnessResult loudness;
};

} // namespace Norvane
