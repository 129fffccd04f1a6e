#pragma once
// Everything the game-systems module offers other modules, in one include.

#include "zub/gamesys/components/all.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/gamesys/module.hpp"
#include "zub/gamesys/resources.hpp"
#include "zub/gamesys/scenes.hpp"
