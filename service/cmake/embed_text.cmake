# Writes a C++ source that holds a text file as one string constant, so that a
# table of the product (the plan or model catalog) is part of the binary and is
# read from the one place it is kept.
# Arguments: INPUT, OUTPUT, NAME (a C++ identifier in namespace corvix::service::embedded).
file(READ "${INPUT}" _text)
string(FIND "${_text}" ")corvix_embed\"" _clash)
if(NOT _clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter")
endif()
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.\n#include <string_view>\nnamespace corvix::service::embedded {\nextern const std::string_view ${NAME};\nconst std::string_view ${NAME} = R\"corvix_embed(${_text})corvix_embed\";\n}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
