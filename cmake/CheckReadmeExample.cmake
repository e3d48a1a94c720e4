# cmake -DREADME=<README.md> -DEXAMPLE=<program.cpp> -P CheckReadmeExample.cmake
# Fails unless the README shows the program's main() exactly as the file holds it, so the example a
# user reads is the one CI builds and runs.
file(READ ${EXAMPLE} program)
string(FIND "${program}" "\nint main() {\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${EXAMPLE} has no main()")
endif()
math(EXPR start "${start} + 1")
string(SUBSTRING "${program}" ${start} -1 main)
file(READ ${README} readme)
string(FIND "${readme}" "${main}" found)
if(found EQUAL -1)
  message(FATAL_ERROR "${README} does not show main() of ${EXAMPLE} as it stands; copy it again")
endif()
