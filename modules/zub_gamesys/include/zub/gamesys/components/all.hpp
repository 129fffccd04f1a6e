#pragma once
// Every game component that a scene entity record can hold.

#include "zub/gamesys/components/audio.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/components/emitters.hpp"
#include "zub/gamesys/components/entity_data.hpp"
#include "zub/gamesys/components/light.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/gamesys/components/physics.hpp"
#include "zub/gamesys/components/post.hpp"
#include "zub/gamesys/components/rig.hpp"
#include "zub/gamesys/components/script.hpp"
#include "zub/gamesys/components/terrain.hpp"
