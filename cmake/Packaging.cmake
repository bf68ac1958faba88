# SPDX-FileCopyrightText: 2026 The Norvane developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The Debian package, made by CPack from the install rules
# (scripts/package): dist/norvane_<version>_<arch>.deb.
#
# The libraries the programs link are found by dpkg-shlibdeps; what they load
# at run time is listed here: ffmpeg (run as a child process), Qt's platform
# plug-ins (xcb; libqt6gui6 only recommends them), the QML modules the window
# imports (with the Fusion style), the SVG plug-ins that draw the window icon,
# and the GStreamer plug-ins behind the preview player.

# The installed programs use the system's Qt: drop the $ORIGIN search path
# that qt_standard_project_setup() gives them for libraries installed alongside.
foreach(program norvane norvane-cli)
    if(TARGET ${program})
        set_target_properties(${program} PROPERTIES INSTALL_RPATH "")
    endif()
endforeach()

set(NORVANE_PACKAGE_MAINTAINER "" CACHE STRING
    "Maintainer field of the Debian package, \"Name <address>\"; empty: the team's name without an address")
if(NORVANE_PACKAGE_MAINTAINER STREQUAL "Norvane developers <norvane@example.org>")
    set_property(CACHE NORVANE_PACKAGE_MAINTAINER PROPERTY VALUE "")
endif()
# dpkg needs a Maintainer field; without a real address it names the team
# and gives no address, rather than one that reaches nobody.
set(NORVANE_MAINTAINER_FIELD "${NORVANE_PACKAGE_MAINTAINER}")
if(NORVANE_MAINTAINER_FIELD STREQUAL "")
    set(NORVANE_MAINTAINER_FIELD "The Norvane developers")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME norvane)
set(CPACK_PACKAGE_VENDOR "The Norvane team")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bring audio and video files to a target loudness")
set(CPACK_PACKAGE_DESCRIPTION
    "Norvane brings the loudness of a batch of audio files, and of the audio
track of video files, to a target level (speech, classical or a custom
target) and exports the results as new files; it never overwrites a file.
Every file is measured by an ebur128 pass of ffmpeg, then written with a
gain, or a gain and a true-peak limiter, and checked again.
The package holds the window (norvane) and the command-line front end
(norvane-cli).")
# No Homepage field without a homepage.
set(CPACK_PACKAGE_HOMEPAGE_URL "${NORVANE_HOMEPAGE_URL}")
set(CPACK_PACKAGE_CONTACT "${NORVANE_MAINTAINER_FIELD}")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NORVANE_MAINTAINER_FIELD}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What dpkg-shlibdeps cannot see from the programs' links: ffmpeg, which is
# run, not linked, and the plugins and QML modules loaded at run time. The
# libraries norvane-reader links (libav*, libebur128) it finds itself, with
# their versions; naming them here too listed each twice.
set(NORVANE_RUNTIME_PACKAGES ffmpeg)
if(TARGET norvane)
    list(APPEND NORVANE_RUNTIME_PACKAGES
        qt6-qpa-plugins
        libqt6svg6
        qml6-module-qtqml-workerscript
        qml6-module-qtquick
        qml6-module-qtquick-window
        qml6-module-qtquick-templates
        qml6-module-qtquick-controls
        qml6-module-qtquick-layouts
        qml6-module-qtcharts
        gstreamer1.0-plugins-base
        gstreamer1.0-plugins-good
        gstreamer1.0-libav)
    # Sound output of the preview, Qt's translations of standard buttons, the
    # desktop's theme and file dialogs, a font with Chinese glyphs, Wayland,
    # and the opener of the donation page.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
        "gstreamer1.0-pulseaudio | gstreamer1.0-alsa, qt6-translations-l10n, qt6-gtk-platformtheme, fonts-wqy-microhei | fonts-noto-cjk, qt6-wayland, xdg-utils")
endif()
list(JOIN NORVANE_RUNTIME_PACKAGES ", " CPACK_DEBIAN_PACKAGE_DEPENDS)

# The licence, in Debian's machine-readable copyright format.
install(FILES ${PROJECT_SOURCE_DIR}/resources/package/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/norvane)

include(CPack)
