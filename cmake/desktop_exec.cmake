# zorvex_desktop_exec(OUT COMMAND): COMMAND as the Exec key of a desktop
# entry holds it. A command with a blank or another character the desktop
# entry spec reserves is put in double quotes, with ", `, $ and \ escaped
# in them; then the value's own escapes: \ doubled, % doubled.
function(zorvex_desktop_exec out command)
  set(value "${command}")
  if(value MATCHES "[] \t\n\"'\\\\><~|&;$*?#()`[]")
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(REPLACE "`" "\\`" value "${value}")
    string(REPLACE "$" "\\$" value "${value}")
    set(value "\"${value}\"")
  endif()
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "%" "%%" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
