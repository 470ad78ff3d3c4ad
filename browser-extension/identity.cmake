# The extension's identity: one RSA signing key gives the extension's id (the
# first 16 bytes of the SHA-256 of its public key, written with the letters
# a-p), the public key in its manifest, the native-messaging host's
# allowed_origins and the signature of the packed file.
#
# Releases give their key with -DKELVO_EXTENSION_KEY=<PEM file> and must give
# the same key every time: a new key is a new extension to every browser.
# Without it each build tree makes a key of its own once and keeps it. The key
# never lives in the source tree.
set(KELVO_EXTENSION_KEY "" CACHE FILEPATH
    "RSA private key (PEM) that signs the browser extension; empty: one generated for this build tree")

find_program(KELVO_OPENSSL openssl REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

if(KELVO_EXTENSION_KEY)
  get_filename_component(key "${KELVO_EXTENSION_KEY}" ABSOLUTE)
  if(NOT EXISTS "${key}")
    message(FATAL_ERROR "KELVO_EXTENSION_KEY names ${key}, which does not exist")
  endif()
  cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${key}" NORMALIZE key_in_sources)
  if(key_in_sources)
    message(FATAL_ERROR "The extension's signing key must not be kept in the source tree (${key})")
  endif()
else()
  set(key ${PROJECT_BINARY_DIR}/extension-signing-key.pem)
  if(NOT EXISTS ${key})
    execute_process(COMMAND ${KELVO_OPENSSL} genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out ${key}
                    RESULT_VARIABLE result ERROR_VARIABLE error)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "Could not make the extension's signing key: ${error}")
    endif()
    file(CHMOD ${key} PERMISSIONS OWNER_READ OWNER_WRITE)
    message(STATUS "Made the browser extension's signing key for this build tree: ${key}")
  endif()
endif()
set(KELVO_EXTENSION_KEY_FILE ${key} CACHE INTERNAL "The key the extension is signed with")

set(public_der ${PROJECT_BINARY_DIR}/extension-public-key.der)
execute_process(COMMAND ${KELVO_OPENSSL} pkey -in ${key} -pubout -outform DER -out ${public_der}
                RESULT_VARIABLE result ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The extension's signing key ${key} cannot be read: ${error}")
endif()
execute_process(COMMAND ${KELVO_OPENSSL} base64 -A -in ${public_der}
                OUTPUT_VARIABLE public_base64 OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR public_base64 STREQUAL "")
  message(FATAL_ERROR "Could not encode the extension's public key")
endif()
file(SHA256 ${public_der} digest)
string(SUBSTRING ${digest} 0 32 digest)
set(id "")
foreach(i RANGE 31)
  string(SUBSTRING ${digest} ${i} 1 nibble)
  string(FIND "0123456789abcdef" ${nibble} value)
  string(SUBSTRING "abcdefghijklmnop" ${value} 1 letter)
  string(APPEND id ${letter})
endforeach()
set(KELVO_EXTENSION_ID ${id} CACHE INTERNAL "The browser extension's id, from its signing key")
set(KELVO_EXTENSION_PUBLIC_KEY ${public_base64} CACHE INTERNAL "The extension's public key (base64 DER)")

# The version the assembled manifest, the packed file and the browsers'
# preference files carry; release.cmake keeps it above the last release's
# whenever the extension's files changed.
set(version_file ${PROJECT_SOURCE_DIR}/browser-extension/VERSION)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${version_file})
file(STRINGS ${version_file} version LIMIT_COUNT 1)
string(STRIP "${version}" version)
set(KELVO_EXTENSION_VERSION ${version} CACHE INTERNAL "The browser extension's version")
message(STATUS "Browser extension ${KELVO_EXTENSION_ID}, version ${KELVO_EXTENSION_VERSION}")
