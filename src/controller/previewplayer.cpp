#include "previewplayer.h"

namespace Norvane {

PreviewPlayer::~PreviewPlayer() = default;

} // namespace Norvane
