/*
 * Decides, before the GUI toolkit starts, whether a window can be shown on Linux or FreeBSD, and
 * returns a message for the user when it cannot. A platform named in QT_QPA_PLATFORM or a Wayland
 * display is accepted unchecked. Otherwise DISPLAY must be set, and a local display must have its
 * X socket file present. Remote displays pass to the toolkit.
 */
#include "display_check.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace velmora {
namespace {

std::string_view environment(const char* name)
{
    const char* value = std::getenv(name);
    // An unset variable reads as empty, so callers test empty() for unset and empty alike.
    return value ? value : "";
}

// A local X display ":N" or ":N.S" listens on /tmp/.X11-unix/XN.
std::optional<std::string> missingLocalXServer(std::string_view display)
{
    if (!display.starts_with(':'))
        return std::nullopt;  // a remote display: let the toolkit try it
    // ":1.0" gives find('.') = 2 and a count of 1, so "1". With no '.', npos - 1 runs past the end
    // and substr stops there, so ":0" gives "0".
    const std::string_view number = display.substr(1, display.find('.') - 1);
    std::string socketName = "X";
    socketName.append(number);
    const std::filesystem::path socket = std::filesystem::path("/tmp/.X11-unix") / socketName;
    std::error_code error;
    // The error_code overload does not throw, and a failed check counts as no socket.
    if (std::filesystem::exists(socket, error))
        return std::nullopt;
    std::string problem = "no display: no X server answers on DISPLAY=";
    problem.append(display);
    problem.append(". Start VELMORA from a desktop session, or under Xvfb.");
    return problem;
}

}  // namespace

std::optional<std::string> missingDisplay()
{
#if defined(__linux__) || defined(__FreeBSD__)
    // Either variable leaves the choice of platform to the toolkit.
    if (!environment("QT_QPA_PLATFORM").empty() || !environment("WAYLAND_DISPLAY").empty())
        return std::nullopt;
    const std::string_view display = environment("DISPLAY");
    if (display.empty())
        return "no display: DISPLAY is not set. Start VELMORA from a desktop session, or under Xvfb.";
    return missingLocalXServer(display);
#else
    return std::nullopt;
#endif
}

}  // namespace velmora
