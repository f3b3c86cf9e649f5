// What the navigation classes keep in Detour. Private to this module.
#pragma once

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include "platform/navigation/nav_mesh.h"
#include "platform/navigation/navigation_server.h"

namespace volley {

struct NavMeshData::Detour {
  dtNavMesh* mesh = nullptr;
  dtNavMeshQuery* query = nullptr;
};

struct NavigationServer::Detour {
  dtCrowd* crowd = nullptr;
};

}  // namespace volley
