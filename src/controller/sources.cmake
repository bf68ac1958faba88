# Controller sources.
target_sources(norvane_core PRIVATE
    controller/audiofilereader.h controller/audiofilereader.cpp
    controller/exportdirstore.h controller/exportdirstore.cpp
    controller/filelistmodel.h controller/filelistmodel.cpp
    controller/loudnessviewmodel.h controller/loudnessviewmodel.cpp
    controller/mediapreviewplayer.h controller/mediapreviewplayer.cpp
    controller/platform.h controller/platform.cpp
    controller/previewplayer.h
)
