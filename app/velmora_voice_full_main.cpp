// The full velmora-voice, every command in one process; the quick program
// hands it the runs of collection and render.
#include <iostream>
#include <string>
#include <vector>

#include "voice_text/voice_tool.h"

int main(int argc, char* argv[])
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    return velmora::runVoiceTool(args, std::cin, std::cout, std::cerr);
}
