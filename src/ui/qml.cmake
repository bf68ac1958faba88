# The window: C++ start-up code in the core library, and the QML files of the
# module "Norvane" (paths relative to src/; ui/ is stripped in the module).
set(NORVANE_UI_SOURCES
    ui/appmain.h ui/appmain.cpp
)
set(NORVANE_QML_FILES
    ui/Main.qml
)
set(NORVANE_QML_RESOURCES
)
