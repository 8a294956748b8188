# Writes OUT, a C++ source holding each file of FILES (comma-separated, in folder DIR) as a string constant
# named kTemplate_ followed by the file's name with its dots and dashes made underscores.
set(source "// Made by integration/Embed.cmake from integration/templates; do not edit.\n")
string(REPLACE "," ";" FILES "${FILES}")
foreach(name ${FILES})
    file(READ "${DIR}/${name}" content)
    string(MAKE_C_IDENTIFIER "${name}" id)
    string(APPEND source "extern const char kTemplate_${id}[];\nconst char kTemplate_${id}[] = R\"TSEMBED(${content})TSEMBED\";\n")
endforeach()
file(WRITE "${OUT}.new" "${source}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
