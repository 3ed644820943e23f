# Writes OUTPUT, a C++ source that defines builtInEnglishCatalogue() (see
# BuiltInCatalogue.h) as the bytes of the compiled catalogue INPUT:
#
#   cmake -DINPUT=VizodUzizor.mo -DOUTPUT=BuiltInCatalogue.cpp -P EmbedCatalogue.cmake
file(READ "${INPUT}" bytes HEX)
string(REGEX REPLACE "(..)" "0x\\1," bytes "${bytes}")
string(REGEX REPLACE "(([^,]*,){16})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.new" "// Made from the English catalogue by EmbedCatalogue.cmake.
#include \"Uninstall/texts/BuiltInCatalogue.h\"

namespace {
const unsigned char kBytes[] = {
    ${bytes}};
} // namespace

std::string_view builtInEnglishCatalogue() {
    return {reinterpret_cast<const char*>(kBytes), sizeof kBytes};
}
")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
