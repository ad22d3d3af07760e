# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on its staged copy of the
# installation, before the package is made of it: what Debian asks of a
# package's files that `cmake --install` has no reason to do. The copyright
# file beside the changelog, and the changelog and the manual pages
# compressed as Debian does it (man reads either): gzip -9n, no name or time
# inside, so the same files make the same package.
set(usr "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${usr}/share/doc/${CPACK_PACKAGE_NAME}")
set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# COPY, not INSTALL: cpack's DESTDIR is already part of the staged path.
file(COPY "${CPACK_ORVELLIS_COPYRIGHT}" "${CPACK_ORVELLIS_CHANGELOG}" DESTINATION "${doc}"
     FILE_PERMISSIONS ${readable})
file(GLOB pages "${usr}/share/man/man*/*.[1-9]")
foreach(file IN LISTS pages ITEMS "${doc}/changelog")
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip could not compress ${file}")
  endif()
endforeach()
