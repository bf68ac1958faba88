# Engine sources. No Qt GUI classes here.
target_sources(norvane_core PRIVATE
    engine/engineerror.h
    engine/resourcelocator.h engine/resourcelocator.cpp
    engine/runcontrol.h engine/runcontrol.cpp
    engine/ffmpegrunner.h engine/ffmpegrunner.cpp
    engine/loudnormmeasurement.h engine/loudnormmeasurement.cpp
    engine/filterchains.h engine/filterchains.cpp
    engine/outputnaming.h engine/outputnaming.cpp
    engine/processservice.h engine/processservice.cpp
)
