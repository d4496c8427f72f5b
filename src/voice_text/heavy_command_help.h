#pragma once

#include <string_view>

namespace velmora {

// The --help paragraphs of the commands that need Qt SQL or libsndfile, kept
// apart from them so that the quick velmora-voice prints them without loading either.
std::string_view renderHelp();
std::string_view collectionHelp();
std::string_view setHelp();
std::string_view matchHelp();

}  // namespace velmora
