// The kind of a network interface, from <sys>/class/net/<name>/type (the
// kernel's ARPHRD number of the link). The traffic readouts need two kinds:
// the loopback link, which is never shown as a network interface, and the
// point-to-point (PPP) link of a dial-up connection. Interface names are
// not enough for either (any link can be renamed), the type is.
//
// The sys root is a parameter, so tests point it at a fixture tree.
#pragma once

#include <string>
#include <string_view>

namespace sorvane {

enum class LinkKind { Other, Loopback, PointToPoint };

// ARPHRD numbers of the kinds above.
inline constexpr int kLinkTypeLoopback = 772;
inline constexpr int kLinkTypePpp = 512;

// Other when the type cannot be read or the name is not a plain file name.
LinkKind NetLinkKind(const std::string& sysRoot, std::string_view name);

} // namespace sorvane
