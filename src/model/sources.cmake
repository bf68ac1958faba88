target_sources(norvane_core PRIVATE
    model/options.h model/options.cpp
    model/mediaanalysis.h model/mediaanalysis.cpp
    model/fileitemstatus.h model/fileitemstatus.cpp
    model/fileitem.h model/fileitem.cpp
    model/l10n.h model/l10n.cpp
)
