# Two changes to the module's script (the runtime Emscripten writes) that keep
# its file system from throwing while the page starts:
#
#   cmake -DSCRIPT=web/vornadeli.js -P runtime.cmake
#
# Before creating a file or a folder, the file system looks its name up and
# takes the error the lookup throws as "the name is free"; it does so for
# every folder, device and file it makes at the start (26 throws), and it
# makes an Error as the prototype of its own errors. A browser that records
# where errors come from (with its developer tools open, or driven through
# their protocol, as the benchmark and the tests drive it) then takes a stack
# trace of every throw and the source positions of the whole script, several
# milliseconds at the start; any browser pays about a millisecond for the
# first throw. A folder of the in-memory file system keeps every name in the
# file system's table, so there the name is looked up in the table without a
# throw; other folders are asked as before. The prototype of the errors is
# made without making an Error. Each text must be found exactly once, so that
# another Emscripten fails the build here instead of going unchanged.

foreach(v SCRIPT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "runtime.cmake needs -D${v}=...")
  endif()
endforeach()

file(READ ${SCRIPT} js)

function(change old new)
  string(FIND "${js}" "${old}" first)
  string(FIND "${js}" "${old}" last REVERSE)
  if(first EQUAL -1 OR NOT first EQUAL last)
    # Removed, so that the next build links again instead of serving it.
    string(REGEX REPLACE "\\.js$" ".wasm" module "${SCRIPT}")
    file(REMOVE ${SCRIPT} ${module})
    message(FATAL_ERROR "${SCRIPT}: the runtime's text is not there exactly once: ${old}")
  endif()
  string(REPLACE "${old}" "${new}" changed "${js}")
  set(js "${changed}" PARENT_SCOPE)
endfunction()

change([[mayCreate:(dir,name)=>{try{var node=FS.lookupNode(dir,name);return 20}catch(e){}return FS.nodePermissions(dir,"wx")}]]
       [[mayCreate:(dir,name)=>{if(MEMFS.ops_table&&dir.node_ops.lookup===MEMFS.ops_table.dir.node.lookup&&!FS.mayLookup(dir)){for(var node=FS.nameTable[FS.hashName(dir.id,name)];node;node=node.name_next){if(node.parent.id===dir.id&&node.name===name)return 20}return FS.nodePermissions(dir,"wx")}try{var node=FS.lookupNode(dir,name);return 20}catch(e){}return FS.nodePermissions(dir,"wx")}]])
change([[FS.ErrnoError.prototype=new Error;]] [[FS.ErrnoError.prototype=Object.create(Error.prototype);]])

file(WRITE ${SCRIPT}.new "${js}")
file(RENAME ${SCRIPT}.new ${SCRIPT})
