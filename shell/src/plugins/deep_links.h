#pragma once
#include <string>
#include <vector>

namespace shell::plugins {

// The page hears of URLs that arrive while it runs through this event, with the list as payload.
inline constexpr const char* kNewUrlEvent = "deep-link:new-url";

// The arguments that are URLs of one of `schemes` (compared without regard to case).
std::vector<std::string> deep_link_urls(const std::vector<std::string>& arguments,
                                        const std::vector<std::string>& schemes);

}  // namespace shell::plugins
