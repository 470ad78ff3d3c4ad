# Run at install time: writes the preference file that names the packed
# extension into each browser's folder for extensions of installed software.
# Chromium (Debian's package) and Google Chrome document these folders; Edge and
# Vivaldi keep the same layout under their own names. Brave and Opera read no
# such folder: their users add the unpacked folder.
# Needs extension_id, extension_version and datadir (relative to the prefix).
foreach(browser_folder IN ITEMS chromium google-chrome microsoft-edge vivaldi)
  set(folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${datadir}/${browser_folder}/extensions")
  set(file "${folder}/${extension_id}.json")
  message(STATUS "Installing: ${file}")
  file(MAKE_DIRECTORY "${folder}")
  file(WRITE "${file}" "{\n  \"external_crx\": \"${CMAKE_INSTALL_PREFIX}/${datadir}/kelvo/kelvo.crx\",\n  \"external_version\": \"${extension_version}\"\n}\n")
endforeach()
