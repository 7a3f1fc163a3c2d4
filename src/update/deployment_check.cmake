# Refuses a build that would take updates from a server without checking them: an update
# address (web or file server) needs the public key that the update description is signed with.
# Also runs on its own for the tests: cmake -DNORD5_UPDATE_DESCRIPTION_URL=... -P this file.
if(NORD5_UPDATE_DESCRIPTION_URL OR NORD5_UPDATE_FTP_HOST)
  if(NOT NORD5_UPDATE_PUBLIC_KEY)
    message(FATAL_ERROR
      "An update address is set (NORD5_UPDATE_DESCRIPTION_URL or NORD5_UPDATE_FTP_HOST) but no "
      "NORD5_UPDATE_PUBLIC_KEY. Without the key anyone on the network could make the program "
      "install their file. Set -DNORD5_UPDATE_PUBLIC_KEY=<base64 of the Ed25519 public key> "
      "(see the README's section on updates), or leave the update addresses empty.")
  endif()
endif()
if(NORD5_UPDATE_PUBLIC_KEY AND NOT NORD5_UPDATE_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/]([A-Za-z0-9+/]*)=$")
  message(FATAL_ERROR "NORD5_UPDATE_PUBLIC_KEY is not the base64 text of an Ed25519 public key")
endif()
if(NORD5_UPDATE_PUBLIC_KEY)
  string(LENGTH "${NORD5_UPDATE_PUBLIC_KEY}" _nord5_key_length)
  if(NOT _nord5_key_length EQUAL 44)
    message(FATAL_ERROR
      "NORD5_UPDATE_PUBLIC_KEY must be 44 base64 characters (the 32 bytes of an Ed25519 public key)")
  endif()
endif()
