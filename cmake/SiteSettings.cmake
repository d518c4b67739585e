# Site settings that the origin does not determine: the support address shown on
# the pages and in the metadata files, and the ownership codes that outside search
# and directory services issue for the site. The codes also name two of the
# site's files, so a wrong shape would break the asset table; each is checked here.
# Included by WebOrigin.cmake before the site configuration is written.

set(CORVIX_SUPPORT_EMAIL "" CACHE STRING
    "Support address shown on the site (empty: support@ followed by the service's domain)")
if(CORVIX_SUPPORT_EMAIL)
  set(CORVIX_SUPPORT_ADDRESS "${CORVIX_SUPPORT_EMAIL}")
else()
  set(CORVIX_SUPPORT_ADDRESS "support@${CORVIX_DOMAIN}")
endif()
if(NOT CORVIX_SUPPORT_ADDRESS MATCHES "^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+$")
  message(FATAL_ERROR "CORVIX_SUPPORT_EMAIL must be a plain e-mail address, got '${CORVIX_SUPPORT_ADDRESS}'")
endif()

set(CORVIX_BING_SITE_AUTH_CODE "6F2C94A1D03B58E7C1A4F90B2D6E8375" CACHE STRING
    "Site ownership code for /BingSiteAuth.xml: 32 upper-case hexadecimal digits")
set(CORVIX_SITE_OWNERSHIP_KEY "a3f19c6e0b8d4275e6c01f9a8b3d72e4" CACHE STRING
    "Search-engine ownership key: 32 lower-case hexadecimal digits; served as /<key>.txt")
set(CORVIX_STARTUPRANKING_CODE "1734052219784630" CACHE STRING
    "Directory verification number: 16 digits; served as /startupranking<number>.html")

if(NOT CORVIX_BING_SITE_AUTH_CODE MATCHES "^[0-9A-F]+$" OR NOT CORVIX_BING_SITE_AUTH_CODE MATCHES "^................................$")
  message(FATAL_ERROR "CORVIX_BING_SITE_AUTH_CODE must be 32 upper-case hexadecimal digits")
endif()
if(NOT CORVIX_SITE_OWNERSHIP_KEY MATCHES "^[0-9a-f]+$" OR NOT CORVIX_SITE_OWNERSHIP_KEY MATCHES "^................................$")
  message(FATAL_ERROR "CORVIX_SITE_OWNERSHIP_KEY must be 32 lower-case hexadecimal digits")
endif()
if(NOT CORVIX_STARTUPRANKING_CODE MATCHES "^[0-9]+$" OR NOT CORVIX_STARTUPRANKING_CODE MATCHES "^................$")
  message(FATAL_ERROR "CORVIX_STARTUPRANKING_CODE must be 16 digits")
endif()
