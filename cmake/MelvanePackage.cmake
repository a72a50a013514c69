# The Debian package of the installed layout (see products/melvane and
# products/sorvint): `cpack -G DEB` in the build tree, run by
# scripts/package-deb.sh. Its dependencies are the shared libraries the
# program, the helper and the plug-in link (dpkg-shlibdeps; the ONNX Runtime
# library it carries is its own) and the packages it opens at run time: the
# fonts, the native file dialogs and the opener of links and folders.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME melvane)
set(CPACK_PACKAGE_VERSION 0.1.0)
set(CPACK_PACKAGE_VENDOR "Quelor Software")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "vocal pitch and timing correction, with the Sorvint VST3 vocal effect")
set(CPACK_PACKAGE_DESCRIPTION "Melvane corrects the pitch and timing of sung vocals: it decodes a take, detects \
its pitch, segments its notes for editing on a piano roll, resynthesises the corrected voice and harmonies and \
exports WAV, FLAC and MIDI. The package also installs Sorvint, a VST3 vocal effect rack, where VST3 hosts look.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quelor Software")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${SORVINT_VENDOR_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS /usr/lib/melvane)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-inter, fonts-dejavu-core, fonts-noto-cjk, zenity, xdg-utils")
include(CPack)
