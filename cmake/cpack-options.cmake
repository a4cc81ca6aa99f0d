# Read by cpack before it makes each package (CPACK_PROJECT_CONFIG_FILE).
#
# Reproducible packages: every date in them is SOURCE_DATE_EPOCH, which
# cpack's archive writer reads from its environment (the .deb's dates, no
# date in gzip headers) and cmake/cpack-stage.cmake gives every staged file.
set(VESKO_SOURCE_DIR ${CPACK_VESKO_SOURCE_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/source-date-epoch.cmake)
