# The page: built by npm into frontend/dist (assets_dir, done when assets_stamp is made).
set(BRIMWELL_DIST ${CMAKE_SOURCE_DIR}/frontend/dist)
set(assets_stamp ${CMAKE_BINARY_DIR}/frontend.stamp)

if(BRIMWELL_FRONTEND)
  find_program(NPM npm REQUIRED)
  file(GLOB_RECURSE frontend_inputs CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/frontend/src/*
    ${CMAKE_SOURCE_DIR}/frontend/build/*
    ${CMAKE_SOURCE_DIR}/frontend/public/*)
  list(APPEND frontend_inputs
    ${CMAKE_SOURCE_DIR}/frontend/index.html
    ${CMAKE_SOURCE_DIR}/frontend/package.json
    ${CMAKE_SOURCE_DIR}/frontend/package-lock.json
    ${CMAKE_SOURCE_DIR}/frontend/vite.config.ts
    ${CMAKE_SOURCE_DIR}/frontend/tailwind.config.js
    ${CMAKE_SOURCE_DIR}/frontend/postcss.config.js
    ${CMAKE_SOURCE_DIR}/frontend/tsconfig.json)
  add_custom_command(
    OUTPUT ${assets_stamp}
    COMMAND ${NPM} run --silent build
    COMMAND ${CMAKE_COMMAND} -E touch ${assets_stamp}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/frontend
    DEPENDS ${frontend_inputs}
    COMMENT "Building the front end"
    VERBATIM)
  set(assets_dir ${BRIMWELL_DIST})
else()
  # Library-only builds (a helper's quick test build) embed a one-line page instead.
  set(assets_dir ${CMAKE_SOURCE_DIR}/cmake/placeholder_page)
  add_custom_command(OUTPUT ${assets_stamp} COMMAND ${CMAKE_COMMAND} -E touch ${assets_stamp})
endif()

