# Run by `cmake --install` and CPack, after the variables ZEMT_* of
# cmake/packaging.cmake are set: configures the launcher, the menu entry and
# the man page for the prefix being installed to, compresses the man page and
# the changelog as Debian wants them, and installs them.
set(ZEMT_DATA_DIR "${CMAKE_INSTALL_PREFIX}/${ZEMT_DATA_ROOT}/zemt")
set(ZEMT_PROGRAM "${CMAKE_INSTALL_PREFIX}/${ZEMT_LIBEXEC_DIR}/zemt/Zemt")

configure_file(${ZEMT_PACKAGING}/zemt.in ${ZEMT_STAGE}/zemt @ONLY)
configure_file(${ZEMT_PACKAGING}/zemt.desktop.in ${ZEMT_STAGE}/zemt.desktop @ONLY)
configure_file(${ZEMT_PACKAGING}/zemt.6.in ${ZEMT_STAGE}/zemt.6 @ONLY)

# gzip -n: no name or time stamp, so the same input gives the same bytes.
foreach(source IN ITEMS ${ZEMT_STAGE}/zemt.6 ${ZEMT_PACKAGING}/changelog)
  get_filename_component(name ${source} NAME)
  execute_process(COMMAND gzip -9 -n -c ${source}
    OUTPUT_FILE ${ZEMT_STAGE}/${name}.gz
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${source} failed: ${status}")
  endif()
endforeach()

file(INSTALL ${ZEMT_STAGE}/zemt DESTINATION "${CMAKE_INSTALL_PREFIX}/${ZEMT_BIN_DIR}"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
file(INSTALL ${ZEMT_STAGE}/zemt.desktop
  DESTINATION "${CMAKE_INSTALL_PREFIX}/${ZEMT_DATA_ROOT}/applications")
file(INSTALL ${ZEMT_STAGE}/zemt.6.gz DESTINATION "${CMAKE_INSTALL_PREFIX}/${ZEMT_MAN_DIR}/man6")
file(INSTALL ${ZEMT_STAGE}/changelog.gz DESTINATION "${CMAKE_INSTALL_PREFIX}/${ZEMT_DOC_DIR}")
