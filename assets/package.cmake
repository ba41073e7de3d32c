# The Debian package (`make package`, CPack's DEB generator):
# kvreader_VERSION_ARCH.deb with the reader and kvreader-backdrop in
# /usr/bin, the backdrop and the guide in /usr/share/kvreader and the man
# pages of both.
set(KV_MAINTAINER "Kelvarn Reader maintainers <maintainers@kvreader.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kvreader)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KV_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen terminal reader for paged documents")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Kelvarn Reader lists the page titles of a paged document (a plain text file
whose pages each begin with a line that starts with a form feed) in a framed
list over a backdrop picture, lets you mark the pages you want, and shows
just those in a viewer that pages and scrolls sideways. Its screen is 80x25
cells in 16 colours with the glyphs of code page 437, on any terminal of at
least that size. It comes with its guide, itself a paged document, and
kvreader-backdrop, which makes backdrop pictures.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KV_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link, as dpkg-shlibdeps finds them (dpkg-dev);
# without it, the three they need, by hand.
find_program(KV_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KV_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libutf8proc2")
endif()
include(CPack)
