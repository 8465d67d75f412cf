# Values the application carries compiled in. They are build settings, not run-time
# configuration: nothing is read from files, the environment or the command line.

set(TARVELO_PRODUCTION_ORIGIN "https://app.tarvelo.com" CACHE STRING
    "Origin of the hosted web application (scheme and host, no path)")
set(TARVELO_STAGING_ORIGIN "https://staging.app.tarvelo.com" CACHE STRING
    "Origin of the staging deployment of the hosted web application")
set(TARVELO_REDIRECT_SCHEME
    "com.googleusercontent.apps.483920175264-k3v9q0w7m2x8c5n1b6z4h7j2l9p0r3t5" CACHE STRING
    "Sign-in redirect URL scheme: reversed provider domain, 'apps.', client identifier")
# The application identifier: the configuration's, the session-bus name of the running
# program, and the name of its desktop entry and icon.
set(TARVELO_IDENTIFIER "com.fernhollow.tarvelo.desktop")
set(TARVELO_FRONTEND "production" CACHE STRING
    "Front end compiled in: 'production' (the hosted page) or 'demo' (a bundled offline page)")
set_property(CACHE TARVELO_FRONTEND PROPERTY STRINGS production demo)
option(TARVELO_TEST_COMMANDS
    "Test builds only: add the granted command plugin:test|echo, which answers with its payload" OFF)
option(TARVELO_TEST_TRUST_CERT
    "Test builds only: trust the certificate in TARVELO_TEST_CERT_FILE for TARVELO_TEST_CERT_HOST" OFF)
set(TARVELO_TEST_CERT_FILE "" CACHE FILEPATH "PEM certificate trusted when TARVELO_TEST_TRUST_CERT is on")
set(TARVELO_TEST_CERT_HOST "127.0.0.1" CACHE STRING "Host the test certificate is trusted for")

string(LENGTH "${TARVELO_REDIRECT_SCHEME}" _scheme_length)
if(NOT _scheme_length EQUAL 72)
  message(FATAL_ERROR "TARVELO_REDIRECT_SCHEME must be 72 characters long (it is ${_scheme_length})")
endif()
if(NOT TARVELO_PRODUCTION_ORIGIN MATCHES "^https://[^/]+$" OR NOT TARVELO_STAGING_ORIGIN MATCHES "^https://[^/]+$")
  message(FATAL_ERROR "the web app origins must have the form https://host")
endif()

set(TARVELO_FRONTEND_ASSETS "" CACHE PATH
    "Test builds only: compile in the files of this folder as the assets served at shell://localhost")

if(TARVELO_FRONTEND STREQUAL "production")
  set(TARVELO_WINDOW_URL "${TARVELO_PRODUCTION_ORIGIN}/?desktop=1")
  set(TARVELO_ASSET_DIR "${CMAKE_SOURCE_DIR}/src/context/assets/production")
elseif(TARVELO_FRONTEND STREQUAL "demo")
  set(TARVELO_WINDOW_URL "index.html")
  set(TARVELO_ASSET_DIR "${CMAKE_SOURCE_DIR}/src/context/assets/demo")
else()
  message(FATAL_ERROR "TARVELO_FRONTEND must be 'production' or 'demo'")
endif()
if(TARVELO_FRONTEND_ASSETS)
  set(TARVELO_ASSET_DIR "${TARVELO_FRONTEND_ASSETS}")
endif()
