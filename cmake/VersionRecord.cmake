# The description of the version record that every executable of the project carries
# (a standard VS_VERSIONINFO block, see version/versioninfo.h). The fixed file and product
# versions come from project(VERSION).

set(TRAWLIX_COMPANY_NAME "ZELMORA")
set(TRAWLIX_PRODUCT_NAME "Trawlix")
string(TIMESTAMP TRAWLIX_YEAR "%Y" UTC)

set(TRAWLIX_VERSION_STRINGS
    "CompanyName=${TRAWLIX_COMPANY_NAME}"
    "FileDescription=${TRAWLIX_PRODUCT_NAME} URL collector"
    "FileVersion=${PROJECT_VERSION}"
    "InternalName=${TRAWLIX_PRODUCT_NAME}"
    "LegalCopyright=Copyright (c) ${TRAWLIX_YEAR} ${TRAWLIX_COMPANY_NAME}"
    "LegalTrademarks=${TRAWLIX_PRODUCT_NAME} is a trademark of ${TRAWLIX_COMPANY_NAME}"
    "OriginalFilename=trawlix"
    "ProductName=${TRAWLIX_PRODUCT_NAME}"
    "ProductVersion=${PROJECT_VERSION}"
    "Comments=Collects the URLs that web pages link to")

# Compiles the version record into TARGET, as an ELF section of its own. A PE executable
# carries the record as its version resource, for which no resource script is written yet.
function(trawlix_add_version_record TARGET)
    if(NOT CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
        message(SEND_ERROR "${TARGET}: the version record is written for ELF executables only; "
            "this platform needs a version resource")
        return()
    endif()
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${TARGET}_versionrecord.cpp)
    add_custom_command(
        OUTPUT ${output}
        COMMAND versionblock
            --output ${output}
            --file-version ${PROJECT_VERSION}
            --product-version ${PROJECT_VERSION}
            --translation 0409:04E4
            ${TRAWLIX_VERSION_STRINGS}
        DEPENDS versionblock ${PROJECT_SOURCE_DIR}/cmake/VersionRecord.cmake
        COMMENT "Writing the version record of ${TARGET}"
        VERBATIM)
    target_sources(${TARGET} PRIVATE ${output})
endfunction()
