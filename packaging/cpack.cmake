# The Debian packages, one per install component (see CMakeLists.txt here), built by
# scripts/package.sh from a Release build with prefix /usr.
set(OMBREL_MAINTAINER "The Ombrel developers <ombrel@users.noreply.github.com>" CACHE STRING
    "Maintainer field of the Debian packages: name <address>")
set(OMBREL_DEBIAN_REVISION 1 CACHE STRING "Debian revision of the packages")
set(deb_version ${PROJECT_VERSION}-${OMBREL_DEBIAN_REVISION})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ombrel)
set(CPACK_PACKAGE_VENDOR "The Ombrel developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${OMBREL_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL common program)
if(TARGET indi_ombrel_ccd)
    list(APPEND CPACK_COMPONENTS_ALL indi)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${OMBREL_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${OMBREL_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${OMBREL_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SOURCE ombrel)
# Dependencies on Debian's libraries come from dpkg-shlibdeps; our own libraries are found in the
# build's bin folder and are private (no SONAME version), so they add no dependency there: the
# exact dependency on ombrel-common below says where they come from.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${OMBREL_BIN_DIR})

set(CPACK_DEBIAN_COMMON_PACKAGE_NAME ombrel-common)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME ombrel)
set(CPACK_DEBIAN_INDI_PACKAGE_NAME indi-ombrel)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "ombrel-common (= ${deb_version})")
set(CPACK_DEBIAN_INDI_PACKAGE_DEPENDS "ombrel-common (= ${deb_version})")
set(CPACK_DEBIAN_INDI_PACKAGE_ENHANCES "indi-bin, kstars")

set(CPACK_COMPONENT_COMMON_DESCRIPTION
"parallel-port CCD camera libraries and tools of Ombrel
The port layer, the camera libraries for the Starlight Xpress SXL8, HX516 and
MX516 parallel-port CCD cameras, the servo filter wheel driver and a
protocol-level simulator of the cameras and the wheel, shared by the Ombrel
program and its INDI driver.

ombrel-portinfo shows the port backend in use and which way to the parallel
port works for the user; ombrel-simshot takes one exposure of the simulated
sky with each camera model.")
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION
"control parallel-port CCD cameras and a filter wheel at the telescope
Ombrel drives Starlight Xpress parallel-port CCD cameras (SXL8, HX516, MX516)
and a servo filter wheel (Homeyer, SBIG CFW-8, or a manual wheel). Focus on a
small frame with the star's HFD and FWHM measured on every frame, take single
exposures and runs through up to six filters saved as FITS files, keep and
subtract darks, stretch the contrast, and switch to night vision.

A simulator of the cameras and the wheel lets it run without any camera.")
set(CPACK_COMPONENT_INDI_DESCRIPTION
"INDI driver for parallel-port CCD cameras (Ombrel)
indi_ombrel_ccd drives the Starlight Xpress SXL8, HX516 and MX516
parallel-port CCD cameras and a servo filter wheel from KStars/Ekos and other
INDI clients, on the camera libraries of Ombrel. It can also run on the
simulated cameras.")

# Each package carries the copyright file and changelog Debian asks for, in
# share/doc/<package>/, and its lintian overrides, each with its reason (only when packaging: a
# plain install has no use for them).
if(OMBREL_DEBIAN_DOCS)
    foreach(component common program indi)
        string(TOUPPER ${component} upper)
        set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
        if(NOT component IN_LIST CPACK_COMPONENTS_ALL)
            continue()
        endif()
        set(doc ${CMAKE_CURRENT_BINARY_DIR}/doc/${package})
        file(MAKE_DIRECTORY ${doc})
        configure_file(debian/copyright.in ${doc}/copyright @ONLY)
        configure_file(debian/changelog.in ${doc}/changelog.Debian @ONLY)
        execute_process(COMMAND ${OMBREL_GZIP} -9nf ${doc}/changelog.Debian COMMAND_ERROR_IS_FATAL ANY)
        install(FILES ${doc}/copyright ${doc}/changelog.Debian.gz
                DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
        configure_file(debian/lintian-overrides.in ${doc}/lintian-overrides @ONLY)
        install(FILES ${doc}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
                RENAME ${package} COMPONENT ${component})
    endforeach()
endif()

include(CPack)
