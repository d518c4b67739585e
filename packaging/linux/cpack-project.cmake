# Read by cpack once per generator (CPACK_PROJECT_CONFIG_FILE). For the .deb,
# when the release command hands over its repository key (CORVIX_REPO_KEYRING,
# an armoured public key) and the build allows it (CORVIX_DEB_ADDS_REPOSITORY),
# the desktop package gets the maintainer scripts that add its package
# repository: the key itself is written into them, so the package needs no
# file of its own for it.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_CORVIX_DEB_ADDS_REPOSITORY AND NOT "$ENV{CORVIX_REPO_KEYRING}" STREQUAL "")
  file(READ "$ENV{CORVIX_REPO_KEYRING}" CORVIX_REPO_KEY_TEXT)
  string(STRIP "${CORVIX_REPO_KEY_TEXT}" CORVIX_REPO_KEY_TEXT)
  if(NOT CORVIX_REPO_KEY_TEXT MATCHES "^-----BEGIN PGP PUBLIC KEY BLOCK-----\n.*\n-----END PGP PUBLIC KEY BLOCK-----$")
    message(FATAL_ERROR "CORVIX_REPO_KEYRING ($ENV{CORVIX_REPO_KEYRING}) is not an armoured public key")
  endif()
  set(CORVIX_REPO_URL "${CPACK_CORVIX_REPO_URL}")
  set(CORVIX_REPO_KEYRING "${CPACK_CORVIX_REPO_KEYRING}")
  set(CORVIX_REPO_SOURCES "${CPACK_CORVIX_REPO_SOURCES}")
  foreach(_script IN ITEMS postinst postrm)
    configure_file("${CPACK_CORVIX_DESKTOP_SCRIPTS}/${_script}.in" "${CPACK_CORVIX_SCRIPTS_OUT}/${_script}" @ONLY)
  endforeach()
  set(CPACK_DEBIAN_SHELL_PACKAGE_CONTROL_EXTRA "${CPACK_CORVIX_SCRIPTS_OUT}/postinst;${CPACK_CORVIX_SCRIPTS_OUT}/postrm")
endif()
