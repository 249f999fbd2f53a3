# The 32-bit and the 64-bit server registered side by side in one 64-bit
# Wine prefix: each is found by the script host of its own architecture
# (system32\cscript.exe and syswow64\cscript.exe), and unregistering either
# leaves the other working, in both orders; once both are unregistered
# nothing of them is left. Then the same per user (regsvr32 /n /i:user):
# unregistering either keeps what the other still needs in the user's hive,
# and nothing of either ever reaches the machine's classes.
#
#   cmake "-DWINE_RUN=runner" -DPREFIX=... -DSERVER64=... -DSERVER32=...
#         -DSCRIPT=side.vbs -DLIBID={...} "-DIIDS={...};{...}" "-DCLSIDS={...};{...}"
#         -P side_by_side.cmake

foreach(variable WINE_RUN PREFIX SERVER64 SERVER32 SCRIPT LIBID IIDS CLSIDS)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "side_by_side.cmake: ${variable} is not set")
  endif()
endforeach()
foreach(server ${SERVER64} ${SERVER32})
  if(NOT EXISTS ${server})
    message(FATAL_ERROR "${server} is missing: build both Windows presets first "
                        "(bash scripts/test-windows.sh does)")
  endif()
endforeach()

# Wine sees the Unix file system as drive Z:.
function(windows_path out path)
  string(REPLACE "/" "\\" path "Z:${path}")
  set(${out} ${path} PARENT_SCOPE)
endfunction()
windows_path(server64 ${SERVER64})
windows_path(server32 ${SERVER32})
windows_path(script ${SCRIPT})

# run(NAME ARCH PROGRAM ARGS...): runs PROGRAM in the prefix with the loader of
# ARCH (64 or 32); its output in NAME_out, its exit status in NAME_status.
function(run name arch)
  set(loader)
  if(arch EQUAL 32)
    set(loader --wow64)
  endif()
  execute_process(COMMAND ${WINE_RUN} ${PREFIX} ${loader} ${ARGN}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  string(REPLACE "\r\n" "\n" out "${out}")
  set(${name}_out "${out}" PARENT_SCOPE)
  set(${name}_err "${err}" PARENT_SCOPE)
  set(${name}_status "${status}" PARENT_SCOPE)
endfunction()

set(hosts64 C:\\windows\\system32)
set(hosts32 C:\\windows\\syswow64)

function(regsvr arch)
  run(reg ${arch} ${hosts${arch}}\\regsvr32.exe /s ${ARGN} ${server${arch}})
  if(NOT reg_status EQUAL 0)
    message(FATAL_ERROR "regsvr32 ${ARGN} of the ${arch}-bit server failed (${reg_status}):\n${reg_err}")
  endif()
endfunction()

# The host of ARCH either uses its server or finds none.
set(works "Side <Side by=\"both\"><child/></Side>\n")
set(missing "CreateObject: 0x1AD\n")
function(expect arch what)
  run(host ${arch} ${hosts${arch}}\\cscript.exe //nologo ${script})
  if(NOT host_out STREQUAL "${${what}}")
    message(FATAL_ERROR "${step}: the ${arch}-bit cscript printed\n${host_out}\ninstead of\n${${what}}"
                        "standard error:\n${host_err}")
  endif()
  message(STATUS "${step}: ${arch}-bit cscript ${what}")
endfunction()

# The remaining server's interface keys (the dual interfaces' marshalling)
# are still there.
function(expect_interfaces arch)
  foreach(iid ${IIDS})
    run(query ${arch} reg query "HKCR\\Interface\\${iid}")
    if(NOT query_status EQUAL 0)
      message(FATAL_ERROR "${step}: Interface\\${iid} is gone (${arch}-bit view)")
    endif()
  endforeach()
endfunction()

# Nothing of either server is left in either view.
function(expect_nothing_left)
  foreach(arch 64 32)
    set(keys "HKCR\\QuorXML.QuorXMLFactory" "HKCR\\QuorXML.QuorElement.1" "HKCR\\TypeLib\\${LIBID}")
    foreach(iid ${IIDS})
      list(APPEND keys "HKCR\\Interface\\${iid}")
    endforeach()
    foreach(key ${keys})
      run(query ${arch} reg query ${key})
      if(query_status EQUAL 0)
        message(FATAL_ERROR "${step}: ${key} is left (${arch}-bit view):\n${query_out}")
      endif()
    endforeach()
  endforeach()
endfunction()

# A fresh prefix of its own, under one server for the whole run (see
# scripts/test-windows.sh for why it is created first under a server of its
# own).
# The server's and the session's streams are detached, or this would wait
# for them to exit.
set(detached INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
file(REMOVE_RECURSE ${PREFIX} ${PREFIX}.lock)
execute_process(COMMAND ${WINE_RUN} ${PREFIX} wineboot ${detached})
set(ENV{WINEPREFIX} ${PREFIX})
execute_process(COMMAND wineserver -w ${detached})
execute_process(COMMAND wineserver -p 60 ${detached})
execute_process(COMMAND ${WINE_RUN} ${PREFIX} wineboot ${detached})

foreach(first 32 64)
  math(EXPR second "96 - ${first}")  # the other architecture
  set(step "both registered")
  regsvr(64)
  regsvr(32)
  expect(64 works)
  expect(32 works)
  set(step "${first}-bit unregistered")
  regsvr(${first} /u)
  expect(${second} works)
  expect(${first} missing)
  expect_interfaces(${second})
  set(step "both unregistered")
  regsvr(${second} /u)
  expect(${second} missing)
  expect_nothing_left()
endforeach()

# The same per user (regsvr32 /n /i:user), where the evidence is the user's
# keys: Wine does not merge HKEY_CURRENT_USER\Software\Classes into
# HKEY_CLASSES_ROOT, so no script host finds the objects. Unlike the
# machine's classes, Wine keeps one class key for both views in the user's
# hive, which the later registration takes over. Unregistering either build
# keeps the ProgIDs, the interface keys and a class key that names the
# other build's server, and removes only its own platform's entry of the
# type library. Nothing of either may reach the machine's classes, in
# either view.
set(user "HKCU\\Software\\Classes")
function(user_key_exists arch key)
  run(query ${arch} reg query "${user}\\${key}")
  set(exists FALSE PARENT_SCOPE)
  if(query_status EQUAL 0)
    set(exists TRUE PARENT_SCOPE)
  endif()
endfunction()

# The user's keys serve the ARCH-bit server (in the registry view of ARCH).
function(expect_user_serves arch)
  foreach(key QuorXML.QuorXMLFactory QuorXML.QuorXMLFactory.1 QuorXML.QuorElement QuorXML.QuorElement.1
              "TypeLib\\${LIBID}\\1.0\\0\\win${arch}")
    user_key_exists(${arch} "${key}")
    if(NOT exists)
      message(FATAL_ERROR "${step}: ${user}\\${key} is gone (${arch}-bit view)")
    endif()
  endforeach()
  foreach(iid ${IIDS})
    user_key_exists(${arch} "Interface\\${iid}")
    if(NOT exists)
      message(FATAL_ERROR "${step}: ${user}\\Interface\\${iid} is gone (${arch}-bit view)")
    endif()
  endforeach()
  foreach(clsid ${CLSIDS})
    run(query ${arch} reg query "${user}\\CLSID\\${clsid}\\InprocServer32" /ve)
    string(FIND "${query_out}" "${server${arch}}" at)
    if(NOT query_status EQUAL 0 OR at EQUAL -1)
      message(FATAL_ERROR "${step}: the user's class ${clsid} does not name the ${arch}-bit server "
                          "(${arch}-bit view):\n${query_out}${query_err}")
    endif()
  endforeach()
  message(STATUS "${step}: the user's keys serve the ${arch}-bit server")
endfunction()

function(expect_user_nothing_left)
  foreach(arch 64 32)
    set(keys QuorXML.QuorXMLFactory QuorXML.QuorXMLFactory.1 QuorXML.QuorElement QuorXML.QuorElement.1
             "TypeLib\\${LIBID}")
    foreach(iid ${IIDS})
      list(APPEND keys "Interface\\${iid}")
    endforeach()
    foreach(clsid ${CLSIDS})
      list(APPEND keys "CLSID\\${clsid}")
    endforeach()
    foreach(key ${keys})
      user_key_exists(${arch} "${key}")
      if(exists)
        message(FATAL_ERROR "${step}: ${user}\\${key} is left (${arch}-bit view)")
      endif()
    endforeach()
  endforeach()
endfunction()

foreach(first 32 64)
  math(EXPR second "96 - ${first}")  # the other architecture
  set(step "both registered for the user")
  regsvr(64 /n /i:user)
  regsvr(32 /n /i:user)
  user_key_exists(64 "TypeLib\\${LIBID}\\1.0\\0\\win32")
  set(both ${exists})
  user_key_exists(64 "TypeLib\\${LIBID}\\1.0\\0\\win64")
  if(NOT both OR NOT exists)
    message(FATAL_ERROR "${step}: the type library is not registered for both platforms")
  endif()
  set(step "${first}-bit unregistered for the user")
  regsvr(${first} /u /n /i:user)
  expect_user_serves(${second})
  user_key_exists(${second} "TypeLib\\${LIBID}\\1.0\\0\\win${first}")
  if(exists)
    message(FATAL_ERROR "${step}: the type library's win${first} entry is left")
  endif()
  set(step "both unregistered for the user")
  regsvr(${second} /u /n /i:user)
  expect_user_nothing_left()
  expect_nothing_left()
endforeach()

execute_process(COMMAND wineserver -k ${detached})
file(REMOVE_RECURSE ${PREFIX} ${PREFIX}.lock)
