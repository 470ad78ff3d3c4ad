# Assembles the unpacked extension in OUT: its own files, and the program's
# locked page with its script moved into a file of its own (extension pages
# run no inline script) and its image beside it. The manifest gets the public
# key of the build's signing key, which fixes the extension's id, and the
# version from browser-extension/VERSION.
#   cmake -DSOURCE=<this folder> -DPAGE=<locked.html> -DIMAGE=<png> -DKEY=<base64 public key> -DVERSION=<version>
#         -DOUT=<folder> -P assemble.cmake
file(MAKE_DIRECTORY ${OUT})
file(COPY ${SOURCE}/background.js DESTINATION ${OUT})
file(READ ${SOURCE}/manifest.json manifest)
string(JSON manifest SET "${manifest}" version "\"${VERSION}\"")
string(JSON manifest SET "${manifest}" key "\"${KEY}\"")
file(WRITE ${OUT}/manifest.json "${manifest}\n")
file(COPY_FILE ${IMAGE} ${OUT}/locked-icon.png ONLY_IF_DIFFERENT)
file(READ ${PAGE} page)
string(FIND "${page}" "<script>" open)
string(FIND "${page}" "</script>" close)
if(open EQUAL -1 OR close EQUAL -1)
  message(FATAL_ERROR "the locked page has no script block")
endif()
math(EXPR script_start "${open} + 8")
math(EXPR script_length "${close} - ${script_start}")
string(SUBSTRING "${page}" ${script_start} ${script_length} script)
string(SUBSTRING "${page}" 0 ${open} before)
math(EXPR after_start "${close} + 9")
string(SUBSTRING "${page}" ${after_start} -1 after)
file(WRITE ${OUT}/locked.js "${script}")
file(WRITE ${OUT}/locked.html "${before}<script src=\"locked.js\"></script>${after}")
