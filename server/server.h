// The network side of vornadeli-server: HTTP for the page and the lobby,
// one WebSocket for each page at a table, over TCP or TLS.
#pragma once

#include <string>

#include "server/config.h"

namespace server {

// Runs until SIGTERM or SIGINT; the exit status. The listening socket is
// opened (and root dropped) before the tables are loaded.
int RunServer(const Config& config);

}  // namespace server
