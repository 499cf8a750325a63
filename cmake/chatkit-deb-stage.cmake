# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the staged tree of each
# package, before it is packed: what Debian's helpers do to a package,
# so that lintian finds it whole and dpkg-shlibdeps reads lean programs.
#   - ELF programs stripped of what a user never needs (debugging data,
#     .comment, .note), archives of their debugging data, deterministically;
#   - manual pages compressed with gzip -9n (no name or time stored, so a
#     rebuild gives the same bytes);
#   - /usr/share/doc/PACKAGE/copyright and changelog.gz;
#   - modes: nothing writable but by its owner.
# The .so stubs of section 3 are compressed like any page: man-db follows
# ".so man3/chatkit-my.3" to chatkit-my.3.gz.
set(stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
set(strip "${CPACK_CHATKIT_STRIP}")
if(NOT strip)
  find_program(strip strip REQUIRED)
endif()

# The date of the changelog's one entry: SOURCE_DATE_EPOCH when set (a
# reproducible build), else now.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)

function(stage_package dir package)
  file(GLOB_RECURSE files LIST_DIRECTORIES false "${dir}/*")
  foreach(f IN LISTS files)
    if(IS_SYMLINK "${f}")
      continue()
    endif()
    file(READ "${f}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
      execute_process(COMMAND "${strip}" --strip-unneeded
        --remove-section=.comment --remove-section=.note "${f}"
        COMMAND_ERROR_IS_FATAL ANY)
    elseif(f MATCHES "\\.a$")
      execute_process(COMMAND "${strip}" --strip-debug
        --remove-section=.comment --remove-section=.note
        --enable-deterministic-archives "${f}"
        COMMAND_ERROR_IS_FATAL ANY)
    elseif(f MATCHES "/usr/share/man/[^/]+/[^/]+$" AND NOT f MATCHES "\\.gz$")
      execute_process(COMMAND gzip -9nf "${f}" COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endforeach()

  set(doc "${dir}/usr/share/doc/${package}")
  file(MAKE_DIRECTORY "${doc}")
  file(COPY_FILE "${CPACK_CHATKIT_COPYRIGHT}" "${doc}/copyright")
  file(WRITE "${doc}/changelog"
"${package} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * chatkit ${CPACK_PACKAGE_VERSION}.

 -- ${CPACK_PACKAGE_CONTACT}  ${date}
")
  execute_process(COMMAND gzip -9nf "${doc}/changelog" COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND chmod -R u+rwX,go-w,go+rX "${dir}"
    COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# One folder a package, named after its part (programs, dev).
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER "${component}" upper)
  set(package "${CPACK_DEBIAN_${upper}_PACKAGE_NAME}")
  if(NOT package)
    message(FATAL_ERROR "no Debian package name for the part ${component}")
  endif()
  if(IS_DIRECTORY "${stage}/${component}")
    stage_package("${stage}/${component}" "${package}")
  endif()
endforeach()
