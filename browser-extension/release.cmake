# The browser extension's version against the record of its releases.
#
# Chrome, Edge and Vivaldi replace an extension named in their folder for
# extensions of installed software only by one with a higher version, so an
# extension whose files changed under the version of a release never reaches
# the browsers that have that release. browser-extension/releases.txt holds
# one line per released version, oldest first: "<version> <digest>", the
# digest being the SHA-256 over the files the extension is made of (below).
#
#   cmake -DSOURCE_DIR=<source tree> -P release.cmake
#     The check (every build runs it): files that differ from the last
#     release's need a version (browser-extension/VERSION) above that release's.
#   cmake -DSOURCE_DIR=<source tree> -DRECORD=ON -P release.cmake
#     At a release: adds the files as they are under the raised version.
#   cmake -DSOURCE_DIR=<source tree> -DPACKAGE=ON -P release.cmake
#     Before a package is made (cpack runs it, see packaging/): a package
#     ships the extension, so its version must be the last one recorded, with
#     these very files. A version shipped unrecorded would let its files change
#     under it unnoticed.

# As cpack's pre-build script, the tree comes from the package's settings.
if(CPACK_KELVO_SOURCE_DIR)
  set(SOURCE_DIR ${CPACK_KELVO_SOURCE_DIR})
  set(PACKAGE ON)
endif()
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "release.cmake needs -DSOURCE_DIR=<source tree>")
endif()

# What goes into the assembled extension; its signing key is a build setting.
set(extension_files
    browser-extension/manifest.json
    browser-extension/background.js
    browser-extension/assemble.cmake
    src/resources/locked.html
    packaging/com.kelvo.app.svg)
set(listing "")
foreach(path IN LISTS extension_files)
  if(NOT EXISTS ${SOURCE_DIR}/${path})
    message(FATAL_ERROR "The browser extension's file ${path} is missing")
  endif()
  file(SHA256 ${SOURCE_DIR}/${path} digest)
  string(APPEND listing "${digest}  ${path}\n")
endforeach()
string(SHA256 files_digest "${listing}")

# A version as the browsers read it: one to four numbers of 0 to 65535, without leading zeros.
set(number "(0|[1-9][0-9]?[0-9]?[0-9]?[0-9]?)")
set(version_pattern "^${number}(\\.${number})?(\\.${number})?(\\.${number})?$")
file(STRINGS ${SOURCE_DIR}/browser-extension/VERSION version LIMIT_COUNT 1)
string(STRIP "${version}" version)
if(NOT version MATCHES "${version_pattern}")
  message(FATAL_ERROR "browser-extension/VERSION holds \"${version}\", which is no extension version "
                      "(one to four numbers of 0 to 65535, such as 1.2.0)")
endif()

set(record ${SOURCE_DIR}/browser-extension/releases.txt)
file(STRINGS ${record} lines REGEX "^[^#]")
set(released_version "")
set(released_digest "")
foreach(line IN LISTS lines)
  set(line_version "")
  if(line MATCHES "^([0-9.]+) ([0-9a-f]+)$")
    set(line_version ${CMAKE_MATCH_1})
    set(line_digest ${CMAKE_MATCH_2})
  endif()
  if(NOT line_version MATCHES "${version_pattern}")
    message(FATAL_ERROR "browser-extension/releases.txt: \"${line}\" is no \"<version> <sha256>\" line")
  endif()
  if(released_version AND NOT line_version VERSION_GREATER released_version)
    message(FATAL_ERROR "browser-extension/releases.txt: ${line_version} follows ${released_version}")
  endif()
  set(released_version ${line_version})
  set(released_digest ${line_digest})
endforeach()
if(NOT released_version)
  message(FATAL_ERROR "browser-extension/releases.txt names no release")
endif()

set(how_to_record "cmake -DSOURCE_DIR=<source tree> -DRECORD=ON -P browser-extension/release.cmake")
if(RECORD)
  if(version VERSION_EQUAL released_version AND files_digest STREQUAL released_digest)
    message(STATUS "Browser extension ${version} is already recorded")
  elseif(NOT version VERSION_GREATER released_version)
    message(FATAL_ERROR "Browser extension ${released_version} is the last release recorded: raise "
                        "browser-extension/VERSION above it (now ${version}) before recording a release")
  else()
    file(APPEND ${record} "${version} ${files_digest}\n")
    message(STATUS "Recorded browser extension ${version} as released (${files_digest})")
  endif()
  return()
endif()

if(version VERSION_LESS released_version)
  message(FATAL_ERROR "browser-extension/VERSION (${version}) is below the last release, ${released_version}: "
                      "browsers would keep that release. Set a version above it.")
endif()
if(NOT files_digest STREQUAL released_digest AND version VERSION_EQUAL released_version)
  message(FATAL_ERROR
          "The browser extension's files changed since its release ${released_version}, but its version did not: "
          "browsers that have ${released_version} would never get the change. Raise browser-extension/VERSION "
          "above ${released_version} (once per release), and at the release record it with: ${how_to_record}")
endif()
if(PACKAGE AND NOT version VERSION_EQUAL released_version)
  message(FATAL_ERROR
          "browser-extension/VERSION (${version}) is not recorded as released (the last release recorded is "
          "${released_version}): a package ships the extension, so record the version with its files first: "
          "${how_to_record}")
endif()
