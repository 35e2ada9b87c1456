#pragma once
// The connectivity gate in front of every service request. The workstation's
// connected state comes from the Connectivity seam; with the program's own source a
// service on this machine (a loopback host) always counts as reachable.
#include <QString>
#include <cstdint>

namespace myfunc {

// True when the workstation reports a working connection, for the saved service host.
bool InetTrue();
// The same for a given service host (the settings page tests a host not yet saved).
bool InetTrue(const QString& serviceHost);
// Asks the connected state; `flags` is overwritten with the connection kind
// (0x02 connected, 0x20 offline). The result is the state.
bool IsConnectedToInternet(std::uint32_t& flags);

}  // namespace myfunc

namespace tv::service {

// "localhost" or a loopback address (127.0.0.0/8, ::1), brackets allowed.
bool isLoopbackHost(const QString& host);

}  // namespace tv::service
