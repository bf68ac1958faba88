#include "loudnessresult.h"

#include <cmath>

namespace Norvane {

bool LoudnessResult::reachedTarget() const
{
    return std::fabs(outputLufs - targetLufs) <= LoudnessGoals::tolerance;
}

bool LoudnessResult::belowTarget() const
{
    return outputLufs < targetLufs - LoudnessGoals::belowTargetWarning;
}

} // namespace Norvane
