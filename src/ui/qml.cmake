# The window: C++ start-up code and helpers in the core library, and the QML
# files of the module "Norvane" (paths relative to src/; ui/ is stripped in
# the module).
set(NORVANE_UI_SOURCES
    ui/appmain.h ui/appmain.cpp
    ui/apparguments.h ui/apparguments.cpp
    ui/appinfo.h ui/appinfo.cpp
    ui/infotext.h ui/infotext.cpp
    ui/symbolimage.h ui/symbolimage.cpp
)
set(NORVANE_QML_FILES
    ui/Main.qml
    ui/Theme.qml
    ui/ContentView.qml
    ui/FileColumn.qml
    ui/FileRowView.qml
    ui/SettingsColumn.qml
    ui/SegmentedPickerView.qml
    ui/SymbolButton.qml
    ui/ProminentButton.qml
    ui/AboutDialog.qml
    ui/ErrorAlert.qml
)
set(NORVANE_QML_RESOURCES
)
set_source_files_properties(ui/Theme.qml PROPERTIES QT_QML_SINGLETON_TYPE TRUE)

# The application icon, also installed into the icon theme, as
# :/icons/org.norvane.Norvane.svg (the window icon).
qt_add_resources(norvane_core norvane_app_icon
    PREFIX /icons
    BASE ${PROJECT_SOURCE_DIR}/resources/desktop
    FILES ${PROJECT_SOURCE_DIR}/resources/desktop/org.norvane.Norvane.svg)
