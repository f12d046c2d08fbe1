# Installation as a Linux command (`cmake --install`) and the Debian package (`cpack -G DEB`):
# the executables, their manual pages, the bash completion and, for the package, the Debian
# copyright and changelog. Included at the end of the top-level CMakeLists.txt, once every
# executable target exists.

include(GNUInstallDirs)

set(QUORVADEL_MAINTAINER "Quorvadel Maintainers <maintainers@quorvadel.invalid>"
    CACHE STRING "The maintainer named in the Debian package and its changelog")
option(QUORVADEL_DEBIAN_DOCS
       "Install the Debian copyright and changelog into the doc directory (the package preset)" OFF)

set(quorvadel_commands quorvadel)
if(TARGET quorvadel-render)
  list(APPEND quorvadel_commands quorvadel-render)
endif()

# Directories the install creates get the usual modes whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS ${quorvadel_commands} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the package) also drops the compilers' .comment notes, as dh_strip does.
foreach(command IN LISTS quorvadel_commands)
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${command}\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")
endforeach()

# The CUPS backend: CUPS runs a backend that only root may run (0700) as root, which it needs
# to hand each PDF to the job's user.
if(TARGET quorvadel-pdf)
  install(TARGETS quorvadel-pdf RUNTIME DESTINATION lib/cups/backend
          PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/cups/backend/quorvadel-pdf\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")
endif()

# `gzip -9n` like Debian's dh_compress: no name or time stamp, so the package is reproducible.
function(quorvadel_gzip source compressed)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND gzip -9n -c ${source} > ${compressed}
    DEPENDS ${source}
    VERBATIM)
endfunction()

set(quorvadel_man_pages)
foreach(command IN LISTS quorvadel_commands)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${command}.1.gz)
  quorvadel_gzip(${CMAKE_CURRENT_SOURCE_DIR}/man/${command}.1 ${page})
  list(APPEND quorvadel_man_pages ${page})
endforeach()
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/man)
install(FILES ${quorvadel_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# bash-completion loads a completion by the command's name; the renderer's is a link to the
# one file that completes both.
set(completions_dir ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES packaging/bash-completion/quorvadel DESTINATION ${completions_dir})
if(TARGET quorvadel-render)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/completions)
  file(CREATE_LINK quorvadel ${CMAKE_CURRENT_BINARY_DIR}/completions/quorvadel-render SYMBOLIC)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/completions/quorvadel-render
          DESTINATION ${completions_dir})
endif()

set(quorvadel_doc_files)
if(QUORVADEL_DEBIAN_DOCS)
  configure_file(packaging/debian/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog @ONLY)
  set(changelog ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.Debian.gz)
  quorvadel_gzip(${CMAKE_CURRENT_BINARY_DIR}/debian/changelog ${changelog})
  list(APPEND quorvadel_doc_files ${changelog})
  install(FILES packaging/debian/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES packaging/debian/lintian-overrides RENAME quorvadel
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)
endif()

add_custom_target(quorvadel_install_files ALL DEPENDS ${quorvadel_man_pages} ${quorvadel_doc_files})

# The Debian package. Its revision counts packagings of one upstream version.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvadel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGE_CONTACT ${QUORVADEL_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUORVADEL_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "menus that set the writing style of an ESC/P dot-matrix printer")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/description)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcups is opened at run time, only for the CUPS and IPP targets, so dpkg-shlibdeps cannot
# see it; the completion needs the helpers of bash-completion, which minimal systems lack.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcups2t64 | libcups2, bash-completion")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
