#pragma once

#include <string_view>

// The English catalogue as the build compiled it, carried in the program, so
// that the texts follow the language rule when the install folder is not
// there to read (it is gone, or root may not believe it): with no catalogue
// of the user's language, English.
std::string_view builtInEnglishCatalogue();
