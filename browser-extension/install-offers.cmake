# Run at install time: offers the extension to each browser that adds the
# extensions of installed software by itself, in the way that browser reads.
#
# Google Chrome, Edge and Vivaldi read a preference file <id>.json naming the
# packed extension in their folder under the share folder. Chrome documents
# the folder; Edge and Vivaldi keep the same layout under their own names.
#
# Debian's Chromium reads such files from its folder too, but Debian's
# launcher also hands every entry of that folder to the browser as an
# unpacked extension folder (--load-extension): a file there is an error
# window at every start. So Chromium's folder gets the unpacked extension, a
# link to the package's copy, and no preference file; its manifest's key
# keeps the id that the host's manifest allows.
#
# Brave and Opera read no such folder: their users add the unpacked folder.
# Needs extension_id, extension_version and datadir (relative to the prefix).
foreach(browser_folder IN ITEMS google-chrome microsoft-edge vivaldi)
  set(folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${datadir}/${browser_folder}/extensions")
  set(file "${folder}/${extension_id}.json")
  message(STATUS "Installing: ${file}")
  file(MAKE_DIRECTORY "${folder}")
  file(WRITE "${file}" "{\n  \"external_crx\": \"${CMAKE_INSTALL_PREFIX}/${datadir}/kelvo/kelvo.crx\",\n  \"external_version\": \"${extension_version}\"\n}\n")
endforeach()

set(folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${datadir}/chromium/extensions")
set(link "${folder}/kelvo")
message(STATUS "Installing: ${link}")
file(MAKE_DIRECTORY "${folder}")
# Relative, so that the link holds below any root the package is unpacked into.
file(CREATE_LINK ../../kelvo/browser-extension "${link}" SYMBOLIC)
