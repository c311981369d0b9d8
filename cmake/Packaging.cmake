# The Debian package, made by CPack: `make package` writes build/trawlix_3.2.0_amd64.deb,
# whose Depends dpkg-shlibdeps computes from the executables.

# The maker's domain, taken from its web host: the package's contact address and the
# desktop metadata's identifier (the domain reversed) follow the host setting.
string(REGEX REPLACE "^www\\." "" TRAWLIX_MAKER_DOMAIN "${TRAWLIX_WEB_HOST}")
set(TRAWLIX_MAINTAINER "${TRAWLIX_COMPANY_NAME} <trawlix@${TRAWLIX_MAKER_DOMAIN}>")
string(REPLACE "." ";" maker_labels "${TRAWLIX_MAKER_DOMAIN}")
list(REVERSE maker_labels)
list(JOIN maker_labels "." reversed_domain)
string(TOLOWER "${reversed_domain}.trawlix" TRAWLIX_APPSTREAM_ID)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX ${TRAWLIX_PACKAGE_PREFIX})
set(CPACK_PACKAGE_NAME trawlix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
set(CPACK_PACKAGE_VENDOR ${TRAWLIX_COMPANY_NAME})
set(CPACK_PACKAGE_CONTACT ${TRAWLIX_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "collect the URLs that web pages link to")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${PROJECT_SOURCE_DIR}/packaging/description.txt)
set(CPACK_PACKAGE_HOMEPAGE_URL https://${TRAWLIX_WEB_HOST}/)
# Debian's own names: trawlix_3.2.0_amd64.deb.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
