# The service's web origin is the one configuration point of the whole build.
# Every other spelling of the domain (hosts, application identifier, storage-key
# prefix, permission patterns, absolute site addresses) is derived here and handed
# to C++ through a generated header and to the site tools through a JSON file.

set(CORVIX_WEB_ORIGIN "https://corvix.app" CACHE STRING
    "Web origin of the corvix service: https://HOST or https://HOST:PORT")

if(NOT CORVIX_WEB_ORIGIN MATCHES "^https://([a-z0-9]([a-z0-9-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)*)(:([0-9]+))?$")
  message(FATAL_ERROR "CORVIX_WEB_ORIGIN must be https://HOST[:PORT] with a lower-case host, got '${CORVIX_WEB_ORIGIN}'")
endif()
set(CORVIX_APEX_HOST "${CMAKE_MATCH_1}")
set(CORVIX_WEB_PORT "${CMAKE_MATCH_6}")
set(CORVIX_WWW_HOST "www.${CORVIX_APEX_HOST}")
set(CORVIX_DOMAIN "${CORVIX_APEX_HOST}")
if(CORVIX_WEB_PORT)
  set(_port_suffix ":${CORVIX_WEB_PORT}")
else()
  set(_port_suffix "")
endif()
set(CORVIX_WWW_ORIGIN "https://${CORVIX_WWW_HOST}${_port_suffix}")

# Reverse-domain identifier: the domain's labels reversed, then "desktop".
string(REPLACE "." ";" _labels "${CORVIX_DOMAIN}")
list(REVERSE _labels)
list(APPEND _labels "desktop")
list(JOIN _labels "." CORVIX_APP_IDENTIFIER)

# A development origin (a loopback host, as in the dev presets) turns on what
# local runs and the tests need; production builds have none of it.
set(CORVIX_DEVELOPMENT_ORIGIN OFF)
if(CORVIX_APEX_HOST STREQUAL "localhost" OR CORVIX_APEX_HOST MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
  set(CORVIX_DEVELOPMENT_ORIGIN ON)
endif()

set(CORVIX_PRODUCT_NAME "corvix")
set(CORVIX_VERSION "${PROJECT_VERSION}")
set(CORVIX_DEEP_LINK_SCHEME "corvix")

include(SiteSettings)

set(CORVIX_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_SOURCE_DIR}/lib/config/web_origin.h.in"
               "${CORVIX_GENERATED_DIR}/include/corvix/config/web_origin.h" @ONLY)
configure_file("${CMAKE_SOURCE_DIR}/lib/config/site-config.json.in"
               "${CORVIX_GENERATED_DIR}/site-config.json" @ONLY)
set(CORVIX_SITE_CONFIG "${CORVIX_GENERATED_DIR}/site-config.json")
message(STATUS "corvix web origin: ${CORVIX_WEB_ORIGIN} (identifier ${CORVIX_APP_IDENTIFIER})")
